#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/posix/unique_fd.h"

extern char** environ;

namespace tindrale::platform {
namespace {

using posix::UniqueFd;

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<void, OsError> make_pipe(Pipe& p) {
    int fds[2];
    // Close-on-exec, so a process started concurrently on another thread never holds our ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) return err(last_os_error("pipe2"));
    p.read.reset(fds[0]);
    p.write.reset(fds[1]);
    return {};
}

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&fa_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&fa_); }
    posix_spawn_file_actions_t* get() { return &fa_; }

private:
    posix_spawn_file_actions_t fa_;
};

std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return exit_code_of(status);
}

// A child that closed its outputs may still run: it gets what is left of the time limit, checked
// every few milliseconds, and is ended when that runs out.
int wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline, bool& timed_out) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return exit_code_of(status);
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            timed_out = true;
            ::kill(pid, SIGKILL);
            return wait_for(pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// What is left of the time limit for one poll, in whole milliseconds rounded up; -1 without a limit.
int poll_timeout(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1'000'000));
}

}  // namespace

Result<ProcessOutput, OsError> run_process_streaming(const std::filesystem::path& program,
                                                     const std::vector<std::string>& arguments, const OutputSink& sink,
                                                     std::optional<std::chrono::milliseconds> time_limit) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (time_limit) deadline = std::chrono::steady_clock::now() + *time_limit;
    Pipe out, errp;
    TINDRALE_TRY(make_pipe(out));
    TINDRALE_TRY(make_pipe(errp));

    FileActions fa;
    ::posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(fa.get(), out.write.get(), 1);
    ::posix_spawn_file_actions_adddup2(fa.get(), errp.write.get(), 2);

    const std::string path = program.string();
    std::vector<char*> argv = make_argv(path, arguments);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), fa.get(), nullptr, argv.data(), environ);
    if (rc != 0) return err(OsError{"posix_spawn", static_cast<std::uint32_t>(rc)});
    out.write.reset();
    errp.write.reset();

    ProcessOutput result;
    // Standard error is read to its end even beyond what is kept, so the child never blocks on it.
    StandardErrorCapture error_text;
    pollfd fds[2] = {{out.read.get(), POLLIN, 0}, {errp.read.get(), POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0 && !result.output_limit_hit) {
        const int ready = ::poll(fds, 2, poll_timeout(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Checked on every round, so that a program writing without pause is ended in time too.
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                const std::string_view piece(buffer, static_cast<std::size_t>(n));
                if (i == 1) {
                    error_text.append(piece);
                } else if (!sink(piece)) {
                    result.output_limit_hit = true;
                    ::kill(pid, SIGKILL);
                    break;
                }
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open_count;
            }
        }
    }
    result.exit_code = deadline && !result.timed_out ? wait_until(pid, *deadline, result.timed_out) : wait_for(pid);
    result.standard_error = error_text.take();
    return result;
}

Result<void, OsError> start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const std::string path = program.string();
    std::vector<char*> argv = make_argv(path, arguments);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return err(OsError{"posix_spawn", static_cast<std::uint32_t>(rc)});
    // Reap the child whenever it ends so it never lingers as a zombie.
    std::thread([pid] { wait_for(pid); }).detach();
    return {};
}

}  // namespace tindrale::platform
