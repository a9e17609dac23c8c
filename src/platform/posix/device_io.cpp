/*
 * Answers every device request with nothing found: no interface path, no control device that
 * opens, no existing path and no drive name. One function-local static instance is handed to each
 * caller.
 */
#include "platform/device_io.h"

#include <cerrno>

namespace tindrale::platform {

namespace {

// Linux has none of the Windows drivers reached through control devices.
class NoDrivers final : public DeviceAccess {
public:
    Result<std::optional<std::string>, std::uint32_t> first_interface_path(const InterfaceClassId&) override {
        return std::optional<std::string>{};
    }
    Result<std::shared_ptr<ControlDevice>, std::uint32_t> open(std::string_view, bool) override {
        // Open failures carry ENOENT, the POSIX code for a missing file.
        return err(static_cast<std::uint32_t>(ENOENT));
    }
    bool exists(std::string_view) override { return false; }
    Result<std::string, OsError> dos_device_name(char) override {
        return err(OsError{"QueryDosDeviceW", static_cast<std::uint32_t>(ENOENT)});
    }
};

}  // namespace

DeviceAccess& system_device_access() {
    static NoDrivers access;
    return access;
}

}  // namespace tindrale::platform
