#pragma once
// The HidHide cloak: keeps the HidHide filter driver's lists in line with the program's wish. With
// cloaking on, the open controllers are on its hidden-device list, this program is on its list of
// allowed applications and hiding is on; with cloaking off the program takes its own entries out
// again and leaves everything it did not add alone.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "engine/cloak_control.h"
#include "platform/device_io.h"

namespace tindrale::cloak {

inline constexpr const char* kDevicePath = R"(\\.\HidHide)";

inline constexpr std::uint32_t kIoctlGetWhitelist = 0x80016000;
inline constexpr std::uint32_t kIoctlSetWhitelist = 0x80016004;
inline constexpr std::uint32_t kIoctlGetBlacklist = 0x80016008;
inline constexpr std::uint32_t kIoctlSetBlacklist = 0x8001600C;
inline constexpr std::uint32_t kIoctlGetActive = 0x80016010;
inline constexpr std::uint32_t kIoctlSetActive = 0x80016014;

// The engine's error type: the window shows its text.
using CloakError = engine::CloakError;

// HidHide's list encoding: UTF-16LE entries, each ended by a zero unit, the list by one more.
// Empty entries are left out; an empty list is two zero units.
std::vector<std::uint8_t> encode_multi_string(const std::vector<std::string>& entries);
// Invalid UTF-16 becomes replacement characters; a last entry without its zero unit is dropped.
std::vector<std::string> decode_multi_string(std::span<const std::uint16_t> units);

// Equal after mapping A-Z to a-z; other bytes compare exactly.
bool equals_ignore_case(std::string_view a, std::string_view b);
bool contains_ignore_case(const std::vector<std::string>& list, std::string_view text);

// Whether the HidHide control device is there (start-up's driver probe).
bool is_installed(platform::DeviceAccess& access = platform::system_device_access());

// The requests on an opened HidHide device.
Result<std::vector<std::string>, CloakError> get_list(platform::ControlDevice& device, std::uint32_t code);
Result<void, CloakError> set_list(platform::ControlDevice& device, std::uint32_t code,
                                  const std::vector<std::string>& entries);
Result<bool, CloakError> get_active(platform::ControlDevice& device);
Result<void, CloakError> set_active(platform::ControlDevice& device, bool active);

// The running executable's full path as UTF-8, and whether it was valid text.
struct ExePath {
    std::string text;
    bool valid = true;
};

// What the cloak uses of the system; tests replace it.
struct CloakSystem {
    platform::DeviceAccess* devices = nullptr;               // null: the system's
    std::function<std::optional<ExePath>()> exe_path;         // empty: the running image
    std::function<bool(std::string_view id)> is_virtual;      // empty: the device-tree ancestry test
};

// The cloak's memory of what it did to HidHide; one per engine. Releasing it takes the program's
// entries out again.
class CloakState {
public:
    explicit CloakState(CloakSystem system = {});
    CloakState(const CloakState&) = delete;
    CloakState& operator=(const CloakState&) = delete;
    ~CloakState();

    // Copies for inspection.
    std::set<std::string> hidden_ids() const;
    bool activated() const;

private:
    friend Result<void, CloakError> apply(CloakState& state, bool enable, const std::vector<std::string>& ids);

    mutable std::mutex mutex_;
    CloakSystem system_;
    std::set<std::string> hidden_ids_;  // exact texts
    bool activated_ = false;
};

// Brings HidHide in line: `enable` with the instance ids of the open controllers, or disable (the
// ids are not used). The whole call, device I/O included, runs under the state's lock.
Result<void, CloakError> apply(CloakState& state, bool enable, const std::vector<std::string>& ids);

// The engine's cloak on the HidHide driver.
class HidHideCloak final : public engine::CloakControl {
public:
    explicit HidHideCloak(CloakSystem system = {}) : state_(std::move(system)) {}
    Result<void, CloakError> apply(bool enable, const std::vector<std::string>& instance_ids) override {
        return cloak::apply(state_, enable, instance_ids);
    }

private:
    CloakState state_;  // its release takes the program's entries out again
};

}  // namespace tindrale::cloak
