#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/command_line.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace tindrale::platform {
namespace {

using win32::OwnedHandle;

// The program stays in its native form; only the arguments travel as UTF-8.
std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return L"\"" + program.native() + L"\"" + win32::to_wide(windows_argument_list(arguments));
}

// Reads until the pipe ends; false when the sink refused a piece (the rest is left unread).
bool read_all(HANDLE pipe, const OutputSink& sink) {
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) || n == 0) return true;
        if (!sink(std::string_view(buffer, n))) return false;
    }
}

// Limits inheritance to the given handles, so a process started on another thread at the same
// moment never picks up this child's pipe ends.
class HandleList {
public:
    bool init(HANDLE* handles, std::size_t count) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<char[]>(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return false;
        }
        return ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                           count * sizeof(HANDLE), nullptr, nullptr) != 0;
    }
    ~HandleList() {
        if (list_) ::DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::unique_ptr<char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

Result<ProcessOutput, OsError> run_process_streaming(const std::filesystem::path& program,
                                                     const std::vector<std::string>& arguments, const OutputSink& sink,
                                                     std::optional<std::chrono::milliseconds> time_limit) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE raw_read = nullptr, raw_write = nullptr;
    if (!::CreatePipe(&raw_read, &raw_write, &inherit, 0)) return err(last_os_error("CreatePipe"));
    OwnedHandle out_read(raw_read), out_write(raw_write);
    if (!::CreatePipe(&raw_read, &raw_write, &inherit, 0)) return err(last_os_error("CreatePipe"));
    OwnedHandle err_read(raw_read), err_write(raw_write);
    ::SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
    OwnedHandle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!input.valid()) return err(last_os_error("CreateFileW"));

    HANDLE inherited[3] = {input.get(), out_write.get(), err_write.get()};
    HandleList handles;
    if (!handles.init(inherited, 3)) return err(last_os_error("UpdateProcThreadAttribute"));

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = input.get();
    si.StartupInfo.hStdOutput = out_write.get();
    si.StartupInfo.hStdError = err_write.get();
    si.lpAttributeList = handles.get();

    std::wstring line = command_line(program, arguments);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                          nullptr, &si.StartupInfo, &pi)) {
        return err(last_os_error("CreateProcessW"));
    }
    OwnedHandle process(pi.hProcess), thread(pi.hThread);
    // Our copies of the write ends must go, or the reads never see the end of the pipes.
    out_write.reset();
    err_write.reset();
    input.reset();

    ProcessOutput result;
    // Standard error is read to its end even beyond what is kept, so the child never blocks on it.
    StandardErrorCapture error_text;
    std::thread err_reader([&error_text, pipe = err_read.get()] {
        read_all(pipe, [&error_text](std::string_view piece) {
            error_text.append(piece);
            return true;
        });
    });
    // Both outputs are read on threads, so that this one can watch the time limit.
    std::thread out_reader([&] {
        if (!read_all(out_read.get(), sink)) {
            result.output_limit_hit = true;
            ::TerminateProcess(process.get(), 1);
        }
    });
    const DWORD limit_ms =
        time_limit ? static_cast<DWORD>(std::clamp<std::int64_t>(time_limit->count(), 0, INFINITE - 1)) : INFINITE;
    if (::WaitForSingleObject(process.get(), limit_ms) == WAIT_TIMEOUT) {
        result.timed_out = true;
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), INFINITE);
    }
    // The pipes end when the process has gone (and no child of it holds them).
    out_reader.join();
    err_reader.join();
    result.standard_error = error_text.take();
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    result.exit_code = static_cast<std::int32_t>(code);
    return result;
}

Result<void, OsError> start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::wstring line = command_line(program, arguments);
    // The child gets inheritable copies of our standard handles and no other handle of ours.
    const HANDLE self = ::GetCurrentProcess();
    OwnedHandle copies[3];
    HANDLE inherited[3];
    std::size_t inherited_count = 0;
    const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        const HANDLE h = ::GetStdHandle(ids[i]);
        HANDLE copy = nullptr;
        if (h != nullptr && h != INVALID_HANDLE_VALUE &&
            ::DuplicateHandle(self, h, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            copies[i] = OwnedHandle(copy);
            inherited[inherited_count++] = copy;
        }
    }
    HandleList handles;
    const bool inherit = inherited_count > 0 && handles.init(inherited, inherited_count);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    DWORD flags = 0;
    if (inherit) {
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = copies[0].get();
        si.StartupInfo.hStdOutput = copies[1].get();
        si.StartupInfo.hStdError = copies[2].get();
        si.lpAttributeList = handles.get();
        flags = EXTENDED_STARTUPINFO_PRESENT;
    } else {
        si.StartupInfo.cb = sizeof si.StartupInfo;
    }
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherit ? TRUE : FALSE, flags, nullptr,
                          nullptr, &si.StartupInfo, &pi)) {
        return err(last_os_error("CreateProcessW"));
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return {};
}

}  // namespace tindrale::platform
