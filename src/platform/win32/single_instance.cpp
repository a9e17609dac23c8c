/*
 * Lets only one instance run per session by holding a named mutex in the session-local namespace.
 * The first instance keeps the handle inside an InstanceLock for as long as it needs the claim. A
 * later start sees the mutex already exists and can wake the running instance instead. It posts to
 * the tray window if one is found, else restores the main window.
 */
#include "platform/single_instance.h"

#include <windows.h>

namespace tindrale::platform {
namespace {

constexpr wchar_t kMutexName[] = L"Local\\Tindrale_SingleInstance_v1";
constexpr wchar_t kTrayWindowClass[] = L"TindraleTrayWindow";
constexpr wchar_t kMainWindowTitle[] = L"Tindrale";
// The tray window must handle this message id to show itself.
constexpr UINT kTrayShowMessage = WM_APP + 3;

class NamedMutex final : public InstanceLock {
public:
    explicit NamedMutex(HANDLE handle) : handle_(handle) {}
    ~NamedMutex() override { ::CloseHandle(handle_); }

private:
    HANDLE handle_;
};

}  // namespace

// This platform uses no instance folder.
std::optional<std::filesystem::path> instance_folder() { return std::nullopt; }

InstanceClaim claim_single_instance() {
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kMutexName);
    // Read at once: CreateMutexW returns a valid handle even when the mutex already exists and
    // reports that only through the last error.
    const DWORD error = ::GetLastError();
    // Creation failure returns a default-constructed claim.
    if (!mutex || mutex == INVALID_HANDLE_VALUE) return {};
    if (error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return {InstanceClaim::Outcome::AlreadyRunning, {}};
    }
    return {InstanceClaim::Outcome::First, std::make_unique<NamedMutex>(mutex)};
}

void wake_running_instance() {
    // The tray window is tried first; the titled main window is the fallback.
    if (const HWND tray = ::FindWindowW(kTrayWindowClass, nullptr)) {
        ::PostMessageW(tray, kTrayShowMessage, 0, 0);
        return;
    }
    if (const HWND window = ::FindWindowW(nullptr, kMainWindowTitle)) {
        ::ShowWindow(window, SW_RESTORE);
        ::SetForegroundWindow(window);
    }
}

}  // namespace tindrale::platform
