/*
 * Lists the HID device interfaces present on the system and reads facts about each: vendor and
 * product ids, top-level usage, report lengths, serial number, owning device instance and that
 * device's chain of parents. interface_paths gets device paths from SetupAPI; query opens one path
 * with no read or write access to read its attributes and capabilities; instance_id maps a path to
 * its device instance through a cfgmgr32 function found at run time; ancestor_ids walks the device
 * tree upward from that instance. Only the enumeration itself returns an error; a failure on one
 * device gives an empty or absent value instead.
 */
#include "platform/hid_device_tree.h"

#include <windows.h>
// The SDK headers after windows.h; MinGW's HID headers carry no C linkage of their own.
#include <cfgmgr32.h>
#include <devpropdef.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <cwchar>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace tindrale::platform {

namespace {

// UTF-16 up to the first NUL or `max` units, whichever comes first.
std::string text_until_nul(const wchar_t* units, std::size_t max) {
    // wcsnlen keeps the scan inside the buffer even when no terminator is there.
    return win32::from_wide(std::wstring_view(units, ::wcsnlen(units, max)));
}

// DEVPKEY_Device_InstanceId: {78C34FC8-104A-4ACA-9EA4-524D52996E57}, 256.
constexpr DEVPROPKEY kInstanceIdKey{{0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}},
                                    256};

// Looked up at run time: older systems (and Wine) lack it, and the program must still start.
using GetInterfacePropertyFn = CONFIGRET(WINAPI*)(LPCWSTR, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, PULONG, ULONG);

GetInterfacePropertyFn interface_property_function() {
    // Resolved once on the first call; the library is never freed, so the pointer stays usable for
    // the rest of the process.
    static const auto fn = [] {
        const HMODULE cfgmgr = ::LoadLibraryW(L"cfgmgr32.dll");
        return cfgmgr ? reinterpret_cast<GetInterfacePropertyFn>(
                            reinterpret_cast<void*>(::GetProcAddress(cfgmgr, "CM_Get_Device_Interface_PropertyW")))
                      : nullptr;
    }();
    return fn;
}

// Destroys the device information set when it leaves scope, so every return from interface_paths
// releases it.
class SetupDiList {
public:
    explicit SetupDiList(HDEVINFO set) : set_(set) {}
    SetupDiList(const SetupDiList&) = delete;
    SetupDiList& operator=(const SetupDiList&) = delete;
    ~SetupDiList() { ::SetupDiDestroyDeviceInfoList(set_); }
    HDEVINFO get() const { return set_; }

private:
    HDEVINFO set_;
};

class Win32HidDeviceTree final : public HidDeviceTree {
public:
    Result<std::vector<std::string>, OsError> interface_paths() override {
        GUID hid_guid{};
        ::HidD_GetHidGuid(&hid_guid);
        const HDEVINFO set = ::SetupDiGetClassDevsW(&hid_guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) return err(last_os_error("SetupDiGetClassDevsW"));
        const SetupDiList list(set);
        std::vector<std::string> paths;
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        // The loop ends at the first failed enumeration, normally after the last interface.
        for (DWORD i = 0; ::SetupDiEnumDeviceInterfaces(set, nullptr, &hid_guid, i, &data); ++i) {
            DWORD size = 0;
            ::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
            if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
            std::vector<std::uint8_t> storage(size, 0);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
            // cbSize must be the fixed record size, not the buffer size.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) continue;
            // The room for the path is everything after DevicePath in the buffer, counted in wide
            // characters.
            const std::size_t units = (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
            paths.push_back(text_until_nul(detail->DevicePath, units));
        }
        return paths;
    }

    std::optional<HidInterfaceFacts> query(const std::string& path) override {
        // Access 0: attribute queries only, so devices opened exclusively elsewhere still answer.
        const win32::OwnedHandle h(::CreateFileW(win32::to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid()) return std::nullopt;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        if (!::HidD_GetAttributes(h.get(), &attributes)) return std::nullopt;
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!::HidD_GetPreparsedData(h.get(), &preparsed)) return std::nullopt;
        HIDP_CAPS caps{};
        const NTSTATUS status = ::HidP_GetCaps(preparsed, &caps);
        ::HidD_FreePreparsedData(preparsed);
        // A negative NTSTATUS is an error code.
        if (status < 0) return std::nullopt;

        HidInterfaceFacts facts;
        facts.vendor_id = attributes.VendorID;
        facts.product_id = attributes.ProductID;
        facts.usage_page = caps.UsagePage;
        facts.usage = caps.Usage;
        facts.input_report_len = caps.InputReportByteLength;
        facts.output_report_len = caps.OutputReportByteLength;
        facts.feature_report_len = caps.FeatureReportByteLength;
        wchar_t serial[128]{};
        // The size argument is in bytes, 256 here; an empty serial leaves serial_number unset.
        if (::HidD_GetSerialNumberString(h.get(), serial, sizeof serial)) {
            std::string text = text_until_nul(serial, std::size(serial));
            if (!text.empty()) facts.serial_number = std::move(text);
        }
        return facts;
    }

    std::string instance_id(const std::string& path) override {
        const auto get = interface_property_function();
        if (!get) return {};
        const std::wstring wide = win32::to_wide(path);
        DEVPROPTYPE type = 0;
        ULONG size = 0;
        // The first call, with no buffer, only reports the size in bytes.
        const CONFIGRET sized = get(wide.c_str(), &kInstanceIdKey, &type, nullptr, &size, 0);
        if ((sized != CR_BUFFER_SMALL && sized != CR_SUCCESS) || size == 0) return {};
        // Rounds bytes up to whole wide characters; for example 75 bytes need 38 units.
        std::vector<wchar_t> buffer((size + sizeof(wchar_t) - 1) / sizeof(wchar_t), L'\0');
        if (get(wide.c_str(), &kInstanceIdKey, &type, reinterpret_cast<PBYTE>(buffer.data()), &size, 0) != CR_SUCCESS) {
            return {};
        }
        return text_until_nul(buffer.data(), buffer.size());
    }

    // Gives at most max_levels ids, nearest parent first; a parent whose id cannot be read stays
    // as nullopt, so each position still matches its depth. The walk stops at the root or when a
    // parent cannot be found.
    std::vector<std::optional<std::string>> ancestor_ids(const std::string& instance_id,
                                                         std::size_t max_levels) override {
        std::vector<std::optional<std::string>> ids;
        std::wstring wide = win32::to_wide(instance_id);
        DEVINST node = 0;
        // An instance id that does not name a present device gives an empty list.
        if (::CM_Locate_DevNodeW(&node, wide.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return ids;
        while (ids.size() < max_levels) {
            DEVINST parent = 0;
            if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS || parent == 0) break;
            wchar_t id[512]{};
            if (::CM_Get_Device_IDW(parent, id, static_cast<ULONG>(std::size(id)), 0) == CR_SUCCESS) {
                ids.push_back(text_until_nul(id, std::size(id)));
            } else {
                ids.push_back(std::nullopt);
            }
            node = parent;
        }
        return ids;
    }
};

}  // namespace

std::unique_ptr<HidDeviceTree> system_hid_device_tree() { return std::make_unique<Win32HidDeviceTree>(); }

}  // namespace tindrale::platform
