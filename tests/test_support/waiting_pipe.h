#pragma once
// Something at a path that is no regular file and whose reader waits: a FIFO nobody writes to
// (Linux) or a named pipe whose server never answers (Windows, where such paths lie under
// \\.\pipe\). A test that meets a reader waiting on it releases the pipe, so it fails instead of
// hanging.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tindrale::test_support {

class WaitingPipe {
public:
    // Linux: a FIFO at folder/name. Windows: the pipe \\.\pipe\tindrale-test-<pid>-<n>-<name>.
    WaitingPipe([[maybe_unused]] const std::filesystem::path& folder, const std::string& name) {
#ifdef _WIN32
        static int counter = 0;
        path_ = L"\\\\.\\pipe\\tindrale-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter) + L"-" + std::filesystem::path(name).wstring();
        server_ = ::CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                     nullptr);
        made_ = server_ != INVALID_HANDLE_VALUE;
#else
        path_ = folder / name;
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
#endif
    }
    WaitingPipe(const WaitingPipe&) = delete;
    WaitingPipe& operator=(const WaitingPipe&) = delete;
    ~WaitingPipe() {
#ifdef _WIN32
        if (made_) ::CloseHandle(server_);
#endif
    }

    bool made() const { return made_; }
    const std::filesystem::path& path() const { return path_; }

    // Ends the wait of a reader that opened the pipe or waits in opening it: it sees the end of
    // the data.
    void release() {
#ifdef _WIN32
        ::DisconnectNamedPipe(server_);
#else
        // Opening both ends never waits; the reader is woken by a writer that comes and goes.
        const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
#endif
    }

private:
    std::filesystem::path path_;
    bool made_ = false;
#ifdef _WIN32
    HANDLE server_ = INVALID_HANDLE_VALUE;
#endif
};

// Runs `work` on a thread of its own. True when it returns within `bound`; otherwise `release`
// (of a WaitingPipe it may wait on) runs until the thread ends, and false.
inline bool returns_within(std::chrono::milliseconds bound, const std::function<void()>& work,
                           const std::function<void()>& release) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    const bool in_time = finished.wait_for(bound) == std::future_status::ready;
    while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) release();
    worker.join();
    return in_time;
}

}  // namespace tindrale::test_support
