#pragma once
// The test clipboard owner (x_clipboard_owner.cpp) as a child process: started with its mode, it
// holds the X clipboard until stopped, and counts the requests and pieces it served.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace tindrale::gui::test {

class ClipboardOwner {
public:
    // Null when the owner did not start or did not take the clipboard within 5 s.
    static std::unique_ptr<ClipboardOwner> start(const std::string& program, std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            return nullptr;
        }
        std::unique_ptr<ClipboardOwner> owner(new ClipboardOwner(pid, out[0]));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (owner->count("ready") == 0 && !owner->ended_ && std::chrono::steady_clock::now() < give_up) {
            owner->read(50);
        }
        if (owner->count("ready") == 0) return nullptr;
        return owner;
    }

    ~ClipboardOwner() { stop(); }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Ends the owner and takes the rest of what it printed.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            while (read(1000)) {
            }
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // How many lines `line` it printed so far.
    int count(const std::string& line) {
        while (fd_ >= 0 && read(0)) {
        }
        int n = 0;
        std::size_t at = 0;
        const std::string wanted = line + "\n";
        while ((at = output_.find(wanted, at)) != std::string::npos) {
            if (at == 0 || output_[at - 1] == '\n') ++n;
            at += wanted.size();
        }
        return n;
    }

private:
    ClipboardOwner(pid_t pid, int fd) : pid_(pid), fd_(fd) {}

    // Takes what is there within `wait_ms`; false when nothing came or the output ended.
    bool read(int wait_ms) {
        pollfd p{fd_, POLLIN, 0};
        if (ended_ || ::poll(&p, 1, wait_ms) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_;
    int fd_;
    bool ended_ = false;
    std::string output_;
};

}  // namespace tindrale::gui::test
