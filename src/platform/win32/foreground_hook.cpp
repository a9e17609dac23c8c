/*
 * Reports the full image path of the process that owns each new foreground window. run installs an
 * out-of-context WinEvent hook for foreground changes on its own thread and pumps that thread's
 * messages until quit posts WM_QUIT. The event callback takes no context, so run passes on_change
 * to it through a thread-local pointer that is set only while the hook is live. quit may be called
 * before, during or after run's start-up: the atomic flag and thread id between them make the loop
 * end in each case.
 */
#include "platform/foreground_hook.h"

#include <windows.h>

#include <atomic>

#include "platform/win32/wide.h"

namespace tindrale::platform {
namespace {

constexpr DWORD kImageNameUnits = 512;

// A window-event callback has no context argument; it runs on the thread that installed the
// hook, inside that thread's message loop.
thread_local const std::function<void(const std::string&)>* t_on_change = nullptr;

// A window whose process id cannot be read, whose process cannot be opened or whose path query
// fails is skipped, and on_change is not called.
void CALLBACK on_foreground_event(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
    if (!window || !t_on_change) return;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == 0) return;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return;
    wchar_t buffer[kImageNameUnits] = {};
    DWORD size = kImageNameUnits;
    // size goes in as the capacity in wide characters and comes back as the path length without
    // the terminator, so the view below covers just the path; a path that does not fit makes the
    // query fail and is dropped.
    const BOOL ok = ::QueryFullProcessImageNameW(process, 0, buffer, &size);
    ::CloseHandle(process);
    if (!ok || size == 0) return;
    (*t_on_change)(win32::from_wide(std::wstring_view(buffer, size)));
}

class WinEventForegroundHook final : public ForegroundHook {
public:
    void run(const std::function<void()>& ready,
             const std::function<void(const std::string&)>& on_change) override {
        MSG msg;
        // Gives the thread its message queue before anyone may post the quit message to it.
        ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        thread_id_.store(::GetCurrentThreadId());
        // A quit that arrived before the thread id was stored found no thread to post to, so the
        // flag is checked here instead.
        if (quit_.load()) {
            ready();
            return;
        }
        // Set before the hook exists because events are delivered from the first message pumped;
        // on_change outlives the loop since run only returns after it.
        t_on_change = &on_change;
        const HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                                     &on_foreground_event, 0, 0, WINEVENT_OUTOFCONTEXT);
        // ready runs even when SetWinEventHook failed; the loop then sees no events and still ends
        // on quit.
        ready();
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (hook) ::UnhookWinEvent(hook);
        // Cleared after unhooking, so no pointer to on_change is left on the thread once run
        // returns.
        t_on_change = nullptr;
    }

    void quit() override {
        quit_.store(true);
        // thread_id_ is still 0 if run has not yet stored it; run then sees quit_ itself and
        // returns.
        if (const DWORD id = thread_id_.load()) ::PostThreadMessageW(id, WM_QUIT, 0, 0);
    }

private:
    std::atomic<bool> quit_{false};
    std::atomic<DWORD> thread_id_{0};
};

}  // namespace

std::unique_ptr<ForegroundHook> make_foreground_hook() { return std::make_unique<WinEventForegroundHook>(); }

}  // namespace tindrale::platform
