/*
 * Registers for HID device-interface notifications through CM_Register_Notification, resolved from
 * cfgmgr32 at run time, and passes each event on to a caller-supplied callback together with the
 * caller's context. register_hid_notifications fills a filter for the HID interface class and
 * passes the CmRegistration object as the system's context; trampoline turns that pointer back
 * into the object and forwards to the stored callback. Destroying the returned object unregisters
 * and waits for running callbacks to finish.
 */
#include "platform/hid_notifications.h"

#include <windows.h>
extern "C" {
#include <hidsdi.h>
}

#include <cstring>

namespace tindrale::platform {
namespace {

// The configuration manager's notification records, declared here from their documented layout.
struct NotifyFilter {
    DWORD size;
    DWORD flags;
    DWORD filter_type;  // 0: device interface class
    DWORD reserved;
    GUID class_guid;
    // Pads the record to the documented 416-byte size of its union part.
    BYTE rest_of_union[400 - sizeof(GUID)];
};
static_assert(sizeof(NotifyFilter) == 416);

using NotifyHandle = void*;
using NotifyCallback = DWORD(CALLBACK*)(NotifyHandle, void* context, DWORD action, void* event_data, DWORD size);
using RegisterFn = DWORD(WINAPI*)(NotifyFilter*, void* context, NotifyCallback, NotifyHandle*);
using UnregisterFn = DWORD(WINAPI*)(NotifyHandle);

constexpr DWORD kCrSuccess = 0;
constexpr DWORD kCrCallNotImplemented = 0x34;

// Looked up at run time: Wine 8's cfgmgr32 lacks both, and an import would stop the program from loading.
struct Functions {
    RegisterFn register_notification = nullptr;
    UnregisterFn unregister_notification = nullptr;
};

// Resolved once; the library stays loaded, so both pointers stay usable for the whole process.
const Functions& functions() {
    static const Functions fns = [] {
        Functions f;
        if (const HMODULE cfgmgr = ::LoadLibraryW(L"cfgmgr32.dll")) {
            f.register_notification = reinterpret_cast<RegisterFn>(
                reinterpret_cast<void*>(::GetProcAddress(cfgmgr, "CM_Register_Notification")));
            f.unregister_notification = reinterpret_cast<UnregisterFn>(
                reinterpret_cast<void*>(::GetProcAddress(cfgmgr, "CM_Unregister_Notification")));
        }
        return f;
    }();
    return fns;
}

class CmRegistration final : public HidNotifications {
public:
    CmRegistration(HidNotificationCallback callback, void* context) : callback_(callback), context_(context) {}

    ~CmRegistration() override {
        // Unregistering waits for running callbacks, so the context may be freed afterwards.
        if (handle_ && functions().unregister_notification) functions().unregister_notification(handle_);
    }

    static DWORD CALLBACK trampoline(NotifyHandle handle, void* self, DWORD action, void* data, DWORD size) {
        auto* registration = static_cast<CmRegistration*>(self);
        return registration->callback_(handle, registration->context_, action, data, size);
    }

    // Public so that the registration call can write the handle straight into it.
    NotifyHandle handle_ = nullptr;

private:
    HidNotificationCallback callback_;
    void* context_;
};

}  // namespace

Result<std::unique_ptr<HidNotifications>, HidNotificationError> register_hid_notifications(
    HidNotificationCallback callback, void* context) {
    const Functions& fns = functions();
    // Both functions are required, so that any registration made can also be undone.
    if (!fns.register_notification || !fns.unregister_notification) {
        return err(HidNotificationError{"CM_Register_Notification", kCrCallNotImplemented, true});
    }
    NotifyFilter filter{};
    // filter_type stays 0 from the zero initialisation, which selects the device interface class.
    filter.size = sizeof filter;
    ::HidD_GetHidGuid(&filter.class_guid);
    // Allocated on the heap so that the context pointer held by the system stays the same after
    // the unique_ptr is moved out.
    auto registration = std::make_unique<CmRegistration>(callback, context);
    const DWORD result =
        fns.register_notification(&filter, registration.get(), &CmRegistration::trampoline, &registration->handle_);
    if (result != kCrSuccess) {
        // Cleared so that the destructor does not try to unregister a registration that failed.
        registration->handle_ = nullptr;
        return err(HidNotificationError{"CM_Register_Notification", result, true});
    }
    return std::unique_ptr<HidNotifications>(std::move(registration));
}

}  // namespace tindrale::platform
