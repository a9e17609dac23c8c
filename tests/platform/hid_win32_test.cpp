// The Win32 HID transport and device tree as far as a machine without controllers (and Wine)
// can run them: the overlapped read and write code over a message-mode named pipe standing in
// for the device.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/hid_device_tree.h"
#include "platform/hid_transport.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace tindrale::platform {
namespace {

using namespace std::chrono_literals;
using S = HidReadResult::Status;

// Runs against the machine's real HID class: enumeration must succeed even when it finds nothing,
// and made-up paths and ids must give empty answers (no facts, an empty instance id, no
// ancestors), not errors.
TEST(Win32HidDeviceTree, AnswersWithoutControllers) {
    const auto tree = system_hid_device_tree();
    const auto paths = tree->interface_paths();
    ASSERT_TRUE(paths.ok()) << paths.error().to_string();
    const std::string missing = "\\\\?\\hid#vid_054c&pid_0ce6#nothing#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    EXPECT_FALSE(tree->query(missing).has_value());
    EXPECT_EQ(tree->instance_id(missing), "");
    EXPECT_TRUE(tree->ancestor_ids("USB\\VID_054C&PID_0CE6\\NO-SUCH-DEVICE", 8).empty());
}

// A message-mode pipe: each write is one report, as on a HID handle.
struct PipeDevice {
    PipeDevice() {
        // The process id together with the static counter makes each pipe name unique, so test
        // processes running side by side and successive fixtures in one process do not collide.
        name = "\\\\.\\pipe\\tindrale-hid-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
        // The server end has to exist before open_hid_transport opens the name as a client,
        // because opening a pipe name that nobody serves fails. One instance and 4096-byte buffers
        // both ways are enough for one client.
        server = win32::OwnedHandle(::CreateNamedPipeW(win32::to_wide(name).c_str(),
                                                       PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096,
                                                       4096, 0, nullptr));
        EXPECT_TRUE(server.valid());
        stop = *StopEvent::create();
        auto opened = open_hid_transport(name, HidAccess::ReadWrite, stop);
        EXPECT_TRUE(opened.ok());
        // If the open failed, transport stays null, and the test asserts on that before using it.
        if (opened) transport = std::move(*opened);
    }
    void send(const std::vector<std::uint8_t>& bytes) const {
        const DWORD n = transfer([&](OVERLAPPED* ov, DWORD* done) {
            return ::WriteFile(server.get(), bytes.data(), static_cast<DWORD>(bytes.size()), done, ov);
        });
        EXPECT_EQ(n, bytes.size());
    }
    std::vector<std::uint8_t> receive() const {
        std::vector<std::uint8_t> bytes(4096);
        // The buffer of 4096 bytes is shrunk to the count transferred; in message mode one read
        // returns exactly one write, so the result is one whole report.
        bytes.resize(transfer([&](OVERLAPPED* ov, DWORD* done) {
            return ::ReadFile(server.get(), bytes.data(), static_cast<DWORD>(bytes.size()), done, ov);
        }));
        return bytes;
    }
    // Starts one overlapped request on the server end and waits for it; the bytes moved.
    template <class Start>
    DWORD transfer(Start start) const {
        OVERLAPPED ov{};
        ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD n = 0;
        if (!start(&ov, &n)) {
            EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
            EXPECT_TRUE(::GetOverlappedResult(server.get(), &ov, &n, TRUE));
        }
        ::CloseHandle(ov.hEvent);
        return n;
    }

    static inline int count = 0;
    std::string name;
    win32::OwnedHandle server;
    std::shared_ptr<StopEvent> stop;
    std::unique_ptr<HidTransport> transport;
};

TEST(Win32HidTransport, OverlappedReadsAndWrites) {
    PipeDevice d;
    ASSERT_TRUE(d.transport);
    std::vector<std::uint8_t> buffer(64, 0xEE);

    // Nothing has been sent yet, so a 5 ms read must end in Timeout, not in an error.
    EXPECT_EQ(d.transport->read(buffer, 5ms).status, S::Timeout);
    d.send({0x01, 0x80, 0x7F});
    auto r = d.transport->read(buffer, 1000ms);
    ASSERT_EQ(r.status, S::Data);
    ASSERT_EQ(r.length, 3u);
    // Only the first three bytes come from the message; the rest of the buffer keeps its 0xEE
    // filling.
    EXPECT_EQ(buffer[1], 0x80);

    const std::vector<std::uint8_t> report{0x02, 0x03, 0x00, 0x00, 200};
    EXPECT_EQ(d.transport->write(report, 1000ms).status, HidWriteResult::Status::Written);
    EXPECT_EQ(d.receive(), report);

    std::vector<std::uint8_t> feature(64, 0);
    feature[0] = 0x05;
    // A pipe cannot answer a feature request, so this fails, and the error names HidD_GetFeature.
    const auto f = d.transport->get_feature(feature);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error().call, "HidD_GetFeature");

    // The stop event ends a waiting read.
    HidReadResult stopped;
    // The signal may come before the read even begins; because the event stays signalled, as the
    // StopEvent test shows, the read ends as Stopped in either order.
    std::thread reader([&] { stopped = d.transport->read(buffer, std::chrono::milliseconds(60'000)); });
    d.stop->signal();
    reader.join();
    EXPECT_EQ(stopped.status, S::Stopped);
}

TEST(Win32HidTransport, OpenOfAMissingPathNamesTheCall) {
    // A null stop event is accepted here, and the error names CreateFileW with a nonzero code.
    const auto r = open_hid_transport("\\\\?\\hid#nothing-here", HidAccess::ReadWrite, nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().call, "CreateFileW");
    EXPECT_NE(r.error().code, 0u);
}

TEST(StopEvent, StaysSignalled) {
    const auto stop = *StopEvent::create();
    EXPECT_FALSE(stop->is_signalled());
    stop->signal();
    // Waiting does not clear the event: is_signalled is still true after a successful wait.
    EXPECT_TRUE(stop->wait(0ms));
    EXPECT_TRUE(stop->is_signalled());
}

}  // namespace
}  // namespace tindrale::platform
