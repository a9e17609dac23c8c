#include "platform/capture_volume.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/session_thread.h"
#include "test_support/env_guard.h"

#ifndef _WIN32
#include <pulse/def.h>

#include "platform/posix/pulse_capture_mute.h"
#include "platform/tcp_socket.h"
#endif

namespace tindrale::platform {
namespace {

using namespace std::chrono_literals;
using Kind = CaptureMuteAnswer::Kind;

#ifndef _WIN32

// The next answer, waiting at most a few seconds for it (a guard against hanging, not a timing).
std::optional<CaptureMuteAnswer> wait_answer(CaptureMute& mute) {
    for (int i = 0; i < 10000; ++i) {
        if (auto a = mute.next_answer()) return a;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

// The source the PulseAudio runner loads (module-null-source source_name=tindrale_test_mic).
constexpr const char* kTestSource = "tindrale_test_mic";

// The mute as the server's own client tool reports it.
std::string pactl_mute() {
    std::string out;
    FILE* p = ::popen((std::string("pactl get-source-mute ") + kTestSource).c_str(), "r");
    if (p == nullptr) return out;
    char buf[128];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
    return out;
}

bool on_private_pulse() {
    const char* flag = std::getenv("TINDRALE_TEST_PULSE");
    return flag != nullptr && std::string_view(flag) == "1";
}

TEST(PulseCaptureMute, TogglesAndReadsTheDefaultSourceMuteOverOneConnection) {
    if (!on_private_pulse()) GTEST_SKIP() << "needs the private PulseAudio daemon of run_with_pulseaudio.py";
    ASSERT_EQ(pactl_mute(), "Mute: no\n");

    auto mute = open_capture_mute();
    ASSERT_NE(mute, nullptr);
    for (const bool expected : {true, false, true}) {
        mute->request_toggle();
        auto toggled = wait_answer(*mute);
        ASSERT_TRUE(toggled);
        EXPECT_EQ(toggled->kind, Kind::Toggle);
        ASSERT_TRUE(toggled->muted) << toggled->muted.error().to_string();
        EXPECT_EQ(*toggled->muted, expected);
        EXPECT_EQ(pactl_mute(), expected ? "Mute: yes\n" : "Mute: no\n");
        mute->request_read();
        auto read = wait_answer(*mute);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->kind, Kind::Read);
        EXPECT_EQ(read->muted.value_or(!expected), expected);
    }
    // Changed behind our back, seen by the next read.
    ASSERT_EQ(std::system((std::string("pactl set-source-mute ") + kTestSource + " 0").c_str()), 0);
    mute->request_read();
    auto read = wait_answer(*mute);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->muted.value_or(true), false);
}

TEST(PulseCaptureMute, NoServerIsAnErrorAnswer) {
    test_support::EnvGuard server("PULSE_SERVER", "unix:/nonexistent/tindrale/pulse/native");
    auto mute = open_capture_mute();
    ASSERT_NE(mute, nullptr);
    mute->request_toggle();
    auto answer = wait_answer(*mute);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Kind::Toggle);
    ASSERT_FALSE(answer->muted);
    EXPECT_EQ(answer->muted.error().call, "pa_context_connect");
    EXPECT_EQ(mute->next_answer().has_value(), false);
}

// A sound server that takes connections and never says a word: a loopback listener whose
// accepted connections are kept open unread. Connections are counted; the count is final once
// the server is stopped (its own last connection is not counted).
class SilentServer {
public:
    SilentServer() {
        auto listener = TcpListener::bind_loopback(0);
        if (!listener) return;
        port_ = listener->local_port().value_or(0);
        thread_ = std::thread([this, l = std::make_shared<TcpListener>(std::move(*listener))] {
            for (;;) {
                auto stream = l->accept();
                if (!stream || stopping_) return;
                streams_.push_back(std::move(*stream));
                if (!first_.has_value()) continue;
                first_->set_value();
                first_.reset();
            }
        });
    }
    ~SilentServer() { (void)stop(); }

    std::uint16_t port() const { return port_; }
    std::string address() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
    // Waits (a few seconds at most) until the first client is connected.
    bool wait_first() { return first_done_.wait_for(10s) == std::future_status::ready; }
    // Stops the server and returns how many clients connected.
    int stop() {
        if (!thread_.joinable()) return static_cast<int>(streams_.size());
        stopping_ = true;
        (void)TcpStream::connect_loopback(port_, 5s);
        thread_.join();
        return static_cast<int>(streams_.size());
    }

private:
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::optional<std::promise<void>> first_{std::in_place};
    std::future<void> first_done_ = first_->get_future();
    std::vector<TcpStream> streams_;
    std::thread thread_;
};

// Runs `f` on another thread and tells whether it returned within a few seconds; a call that
// hangs is left behind with what it holds.
bool returns(std::function<void()> f) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread t([f = std::move(f), done] {
        f();
        done->set_value();
    });
    if (finished.wait_for(10s) != std::future_status::ready) {
        t.detach();
        return false;
    }
    t.join();
    return true;
}

TEST(PulseCaptureMute, AServerThatNeverAnswersHoldsUpNeitherRequestsNorTheEnd) {
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    test_support::EnvGuard env("PULSE_SERVER", server.address());
    // The helper's wait for the server outlasts the test by far: only cancelling ends it.
    auto mute = std::shared_ptr<CaptureMute>(posix::open_pulse_capture_mute({.call_timeout = 24h}));
    ASSERT_NE(mute, nullptr);
    mute->request_read();
    ASSERT_TRUE(server.wait_first());  // the helper is now waiting on the silent server

    int asked = 0;
    EXPECT_TRUE(returns([&] {
        for (; asked < 1000; ++asked) {
            mute->request_toggle();
            mute->request_read();
        }
    }));
    EXPECT_EQ(asked, 1000);
    EXPECT_FALSE(mute->next_answer());
    EXPECT_TRUE(returns([mute = std::move(mute)]() mutable { mute.reset(); }));
    EXPECT_EQ(server.stop(), 1);
}

TEST(PulseCaptureMute, AFailedConnectionIsTriedAgainOnlyAfterAPause) {
    struct Case {
        std::chrono::milliseconds first_retry;
        int connections;  // made for four reads
    };
    for (const Case c : {Case{24h, 1}, Case{0ms, 4}}) {
        SCOPED_TRACE(c.connections);
        SilentServer server;
        ASSERT_NE(server.port(), 0);
        test_support::EnvGuard env("PULSE_SERVER", server.address());
        auto mute = posix::open_pulse_capture_mute(
            {.call_timeout = 50ms, .first_retry = c.first_retry, .max_retry = c.first_retry});
        ASSERT_NE(mute, nullptr);
        for (int i = 0; i < 4; ++i) {
            mute->request_read();
            auto answer = wait_answer(*mute);
            ASSERT_TRUE(answer);
            ASSERT_FALSE(answer->muted);
            EXPECT_EQ(answer->muted.error(), (CaptureVolumeError{"pa_context_connect", PA_ERR_TIMEOUT}));
        }
        mute.reset();
        EXPECT_EQ(server.stop(), c.connections);
    }
}

#else

// Core Audio in the multithreaded apartment, as the session thread uses it: each answer is ready
// when the request returns. Wine provides the device enumerator; whether it has a capture
// endpoint depends on its audio driver.
TEST(CoreAudioCaptureMute, MuteRoundTripOrTheFailingCallNamed) {
    SessionThreadScope scope;
    auto mute = open_capture_mute();
    ASSERT_NE(mute, nullptr);
    mute->request_read();
    auto before = mute->next_answer();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->kind, Kind::Read);
    if (!before->muted) {
        const std::string& call = before->muted.error().call;
        EXPECT_TRUE(call == "CoCreateInstance(MMDeviceEnumerator)" ||
                    call == "IMMDeviceEnumerator::GetDefaultAudioEndpoint" ||
                    call == "IMMDevice::Activate(IAudioEndpointVolume)")
            << call;
        GTEST_SKIP() << "no capture endpoint: " << before->muted.error().to_string();
    }
    for (const bool expected : {!*before->muted, *before->muted}) {
        mute->request_toggle();
        auto toggled = mute->next_answer();
        ASSERT_TRUE(toggled);
        EXPECT_EQ(toggled->kind, Kind::Toggle);
        ASSERT_TRUE(toggled->muted) << toggled->muted.error().to_string();
        EXPECT_EQ(*toggled->muted, expected);
        mute->request_read();
        auto read = mute->next_answer();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->muted.value_or(!expected), expected);
    }
    EXPECT_FALSE(mute->next_answer());
}

#endif

TEST(CaptureVolumeError, Text) {
    EXPECT_EQ((CaptureVolumeError{"IMMDeviceEnumerator::GetDefaultAudioEndpoint", 0x80070490}).to_string(),
              "Audio call IMMDeviceEnumerator::GetDefaultAudioEndpoint failed with code 0x80070490");
    EXPECT_EQ((CaptureVolumeError{"pa_context_connect", 6}).to_string(),
              "Audio call pa_context_connect failed with code 0x00000006");
}

}  // namespace
}  // namespace tindrale::platform
