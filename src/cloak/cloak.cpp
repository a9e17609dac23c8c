/*
 * Talks to HidHide's control device with requests that read and write its lists, in a UTF-16
 * multi-string encoding, and read and set its active flag. apply is the one path that changes
 * HidHide. Under the state's lock it opens the device and, when enabling, adds this program to the
 * allowed list. It then rebuilds the hidden list from what the driver holds and what the state
 * remembers, and switches hiding on or off. CloakState records the ids it added and whether it
 * turned hiding on, so a later disable, including the one its destructor runs, takes back only its
 * own work.
 */
#include "cloak/cloak.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/utf.h"
#include "hid/virtual_ids.h"
#include "platform/shell.h"
#include "platform/system_paths.h"

namespace tindrale::cloak {

namespace {

// The Win32 error the size query may report when no output buffer is given; get_list accepts it.
constexpr std::uint32_t kErrorInsufficientBuffer = 122;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// A linear scan, because the set's ordering is case-sensitive and cannot find variants that differ
// only in case.
bool set_contains_ignore_case(const std::set<std::string>& set, std::string_view text) {
    return std::any_of(set.begin(), set.end(), [&](const std::string& e) { return equals_ignore_case(e, text); });
}

// When strict conversion fails, the lossy text is kept for the error message and marked invalid,
// so translated_exe_path rejects it.
std::optional<ExePath> running_image_path() {
    auto path = platform::current_exe_path();
    if (!path) return std::nullopt;
    if (auto strict = common::path_to_utf8_strict(*path)) return ExePath{*strict, true};
    return ExePath{common::path_to_utf8(*path), false};
}

// The executable's path as HidHide matches it: the drive letter's device name, then the rest.
Result<std::optional<std::string>, CloakError> translated_exe_path(const CloakSystem& system,
                                                                   platform::DeviceAccess& devices) {
    // The test hook comes first. No path at all means there is nothing to allow, not an error.
    const std::optional<ExePath> exe = system.exe_path ? system.exe_path() : running_image_path();
    if (!exe) return std::optional<std::string>{};
    const std::string& p = exe->text;
    if (!exe->valid) return err(CloakError::invalid_exe_path(p));
    // Only drive-letter paths qualify; UNC and relative paths are rejected. Example:
    // "C:\Apps\t.exe", with C: naming \Device\HarddiskVolume3, becomes
    // "\Device\HarddiskVolume3\Apps\t.exe".
    if (p.size() <= 2 || p[1] != ':' || (p[2] != '\\' && p[2] != '/')) return err(CloakError::invalid_exe_path(p));
    auto device_name = devices.dos_device_name(p[0]);
    if (!device_name) return err(CloakError::os("QueryDosDeviceW", device_name.error().code));
    std::string rest = p.substr(2);
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return std::optional<std::string>(*device_name + rest);
}

Result<void, CloakError> allow_this_program(const CloakSystem& system, platform::DeviceAccess& devices,
                                            platform::ControlDevice& device) {
    TINDRALE_TRY_ASSIGN(auto path, translated_exe_path(system, devices));
    // With no executable path there is nothing to add, and the call succeeds.
    if (!path) return {};
    TINDRALE_TRY_ASSIGN(auto allowed, get_list(device, kIoctlGetWhitelist));
    // If the path is already allowed in any letter case, the list is not rewritten.
    if (contains_ignore_case(allowed, *path)) return {};
    allowed.push_back(std::move(*path));
    return set_list(device, kIoctlSetWhitelist, allowed);
}

// Ids of the virtual Xbox 360 pad's vendor and the virtual DualShock 4's product.
bool is_virtual_pad_id(std::string_view id) {
    // A substring match on the uppercased id, so an id containing either value anywhere, in any
    // case, counts as a virtual pad.
    const std::string upper = ascii_upper(id);
    return upper.find("VID_045E") != std::string::npos || upper.find("PID_05C4") != std::string::npos;
}

}  // namespace

bool is_installed(platform::DeviceAccess& access) { return access.exists(kDevicePath); }

// Empty entries are skipped because a zero unit right after another would end the list early.
// Example: {"ab"} gives units a, b, 0, 0 and bytes 61 00 62 00 00 00 00 00; {} gives 0, 0.
std::vector<std::uint8_t> encode_multi_string(const std::vector<std::string>& entries) {
    std::u16string units;
    for (const std::string& e : entries) {
        if (e.empty()) continue;
        units += common::utf8_to_utf16(e);
        units.push_back(0);
    }
    if (units.empty()) units.push_back(0);
    units.push_back(0);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t u : units) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

// Entries are cut at each zero unit, and units after the last zero are ignored. Example: a, 0, b,
// 0, 0, c gives {"a", "b"}; the second zero in a row stops the loop.
std::vector<std::string> decode_multi_string(std::span<const std::uint16_t> units) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] != 0) continue;
        if (i == start) break;  // the empty entry ends the list
        std::u16string entry(units.begin() + static_cast<std::ptrdiff_t>(start), units.begin() + static_cast<std::ptrdiff_t>(i));
        entries.push_back(common::utf16_to_utf8(entry));
        start = i + 1;
    }
    return entries;
}

// Non-ASCII bytes compare exactly, so non-ASCII letters that differ only in case compare unequal.
bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool contains_ignore_case(const std::vector<std::string>& list, std::string_view text) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return equals_ignore_case(e, text); });
}

Result<std::vector<std::string>, CloakError> get_list(platform::ControlDevice& device, std::uint32_t code) {
    const platform::ControlReply size = device.control(code, {}, {});
    // The first call passes no buffer in order to learn the size. It counts as failed only when
    // the request failed with an error other than insufficient buffer and also reported no bytes.
    if (!size.ok && size.error != kErrorInsufficientBuffer && size.bytes == 0) {
        return err(CloakError::os("DeviceIoControl(get size)", size.error));
    }
    // Zero bytes means an empty list, and no second request is made.
    if (size.bytes == 0) return std::vector<std::string>{};
    // Rounded up to whole units: 7 bytes gives 4 units, the last padded with zero.
    std::vector<std::uint16_t> units((size.bytes + 1) / 2, 0);
    const platform::ControlReply reply =
        device.control(code, {}, {reinterpret_cast<std::uint8_t*>(units.data()), units.size() * 2});
    if (!reply.ok) return err(CloakError::win32("DeviceIoControl(get list)", platform::hresult_from_code(reply.error)));
    // Clamped, so a reply claiming more bytes than the buffer holds never reads past it.
    const std::size_t used = std::min(reply.bytes / 2, units.size());
    // The driver's bytes are little-endian; so is every machine this runs on.
    return decode_multi_string(std::span<const std::uint16_t>(units.data(), used));
}

Result<void, CloakError> set_list(platform::ControlDevice& device, std::uint32_t code,
                                  const std::vector<std::string>& entries) {
    const std::vector<std::uint8_t> bytes = encode_multi_string(entries);
    const platform::ControlReply reply = device.control(code, bytes, {});
    if (!reply.ok) return err(CloakError::win32("DeviceIoControl(set list)", platform::hresult_from_code(reply.error)));
    return {};
}

Result<bool, CloakError> get_active(platform::ControlDevice& device) {
    std::uint8_t value = 0;
    // One byte is read back, and any nonzero value counts as active.
    const platform::ControlReply reply = device.control(kIoctlGetActive, {}, {&value, 1});
    if (!reply.ok) return err(CloakError::win32("DeviceIoControl(get bool)", platform::hresult_from_code(reply.error)));
    return value != 0;
}

Result<void, CloakError> set_active(platform::ControlDevice& device, bool active) {
    const std::uint8_t value = active ? 1 : 0;
    const platform::ControlReply reply = device.control(kIoctlSetActive, {&value, 1}, {});
    if (!reply.ok) return err(CloakError::win32("DeviceIoControl(set bool)", platform::hresult_from_code(reply.error)));
    return {};
}

CloakState::CloakState(CloakSystem system) : system_(std::move(system)) {}

// Disables on release and ignores any error. apply's early return skips all device I/O when
// nothing was ever done.
CloakState::~CloakState() { (void)apply(*this, false, {}); }

std::set<std::string> CloakState::hidden_ids() const {
    std::lock_guard lock(mutex_);
    return hidden_ids_;
}

bool CloakState::activated() const {
    std::lock_guard lock(mutex_);
    return activated_;
}

Result<void, CloakError> apply(CloakState& state, bool enable, const std::vector<std::string>& ids) {
    std::lock_guard lock(state.mutex_);
    const CloakSystem& system = state.system_;
    // Each empty test hook falls back to the system device access or the ancestry test.
    platform::DeviceAccess& devices = system.devices ? *system.devices : platform::system_device_access();
    const auto is_virtual = [&](std::string_view id) {
        return system.is_virtual ? system.is_virtual(id) : hid::enumerate::is_virtual_by_ancestry(id);
    };
    // When disabling with nothing recorded, the call returns before opening the device, so a
    // missing driver is no error in that case.
    if (!enable && state.hidden_ids_.empty() && !state.activated_) return {};

    auto opened = devices.open(kDevicePath, false);
    // Any failure to open is reported as not installed.
    if (!opened) return err(CloakError::not_installed());
    platform::ControlDevice& device = **opened;

    if (enable) {
        // Done before the hidden list is read or written; if it fails, the hidden list and the
        // state are left as they were.
        TINDRALE_TRY(allow_this_program(system, devices, device));
    }
    TINDRALE_TRY_ASSIGN(const auto hidden, get_list(device, kIoctlGetBlacklist));

    std::set<std::string> wanted;
    if (enable) {
        for (const std::string& id : ids) {
            // Empty ids, virtual pad ids and virtual devices are never put on the hidden list.
            if (id.empty() || is_virtual_pad_id(id) || is_virtual(id)) continue;
            wanted.insert(id);
        }
    }
    std::vector<std::string> kept;
    // An entry is kept unless this state added it earlier and it is no longer wanted; virtual
    // devices are dropped whoever added them. Example: the driver holds {A, B}, the state
    // remembers {B} and wanted is {C}; kept becomes {A}, then C is appended, giving {A, C}.
    for (const std::string& entry : hidden) {
        if (is_virtual(entry)) continue;
        if (!set_contains_ignore_case(state.hidden_ids_, entry) || set_contains_ignore_case(wanted, entry)) kept.push_back(entry);
    }
    for (const std::string& id : wanted) {
        // The case-insensitive check stops a wanted id from being added twice when the driver
        // already holds it in another case.
        if (!contains_ignore_case(kept, id)) kept.push_back(id);
    }
    TINDRALE_TRY(set_list(device, kIoctlSetBlacklist, kept));
    // The record changes only after the write succeeds. On disable, wanted is empty, so the record
    // is cleared.
    state.hidden_ids_ = std::move(wanted);

    // Hiding is switched off only if this state turned it on and the list is now empty. A failure
    // to switch it off is ignored, and activated_ clears anyway.
    if (!enable) {
        // Another program's entries keep hiding on.
        if (state.activated_ && kept.empty()) (void)set_active(device, false);
        state.activated_ = false;
        return {};
    }
    TINDRALE_TRY_ASSIGN(const bool active, get_active(device));
    // If hiding is already on, activated_ stays as it was, so a later disable does not switch off
    // hiding this state did not enable.
    if (active) return {};
    TINDRALE_TRY(set_active(device, true));
    state.activated_ = true;
    return {};
}

}  // namespace tindrale::cloak
