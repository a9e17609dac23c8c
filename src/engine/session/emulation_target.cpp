/*
 * Picks and builds a session's virtual pad for an emulation mode: Xbox 360 and DualShock 4 pads
 * come from the ViGEm bus, and a virtual DualSense comes from its backend with an identity derived
 * from the physical pad. Every failure is logged and reported as the None mode with no target, so
 * the returned mode always matches what was built.
 */
#include "engine/session/emulation_target.h"

#include <fmt/format.h>

#include "common/log.h"

namespace tindrale::engine::session {

namespace {

constexpr const char* kLog = "tindrale::engine::session";
constexpr std::uint32_t kFnvOffset = 0x811C9DC5u;
constexpr std::uint32_t kFnvPrime = 0x01000193u;

// Hashes the text xor-then-multiply per byte in the FNV-1a manner, folding ASCII lower case to
// upper first so ids differing only in letter case get the same id. The 32-bit hash is folded to
// 16 bits by xoring its halves, e.g. 0x12345678 gives 0x5678 ^ 0x1234 = 0x444C; a result of 0
// becomes 1, so the id is never zero.
std::uint16_t folded_id(std::string_view text) {
    std::uint32_t h = kFnvOffset;
    for (const char c : text) {
        auto b = static_cast<std::uint8_t>(c);
        if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 'a' + 'A');
        h = (h ^ b) * kFnvPrime;
    }
    const auto id = static_cast<std::uint16_t>((h ^ (h >> 16)) & 0xFFFFu);
    return id == 0 ? 1 : id;
}

config::EmulationMode plug_vigem(config::EmulationMode mode, VigemConnection* bus, std::unique_ptr<VirtualTarget>& target) {
    const bool x360 = mode == config::EmulationMode::Xbox360;
    if (bus == nullptr) {
        log::warn(kLog, x360 ? kXbox360NoBus : kDualShock4NoBus);
        return config::EmulationMode::None;
    }
    auto plugged = bus->plug_in(x360 ? VigemKind::Xbox360 : VigemKind::DualShock4);
    if (!plugged) {
        log::warn(kLog, x360 ? kXbox360PlugFailed : kDualShock4PlugFailed, {{"error", plugged.error().to_string()}});
        return config::EmulationMode::None;
    }
    target = std::move(*plugged);
    return mode;
}

}  // namespace

VirtualDualSenseIdentity virtual_dualsense_identity(const hid::DeviceInfo& device) {
    VirtualDualSenseIdentity identity;
    identity.id = folded_id(device.instance_id.empty() ? device.path : device.instance_id);
    identity.serial = fmt::format("{}-{:04X}", "TINDRALE-VDS", identity.id);
    // The last two bytes are the id, high byte first, so id 0x444C ends in 44:4C; the first four
    // bytes are fixed.
    identity.mac = {0x02, 0x4B, 0x56, 0x58, static_cast<std::uint8_t>(identity.id >> 8),
                    static_cast<std::uint8_t>(identity.id & 0xFF)};
    return identity;
}

config::EmulationMode apply_emulation_target(config::EmulationMode mode, const EmulationBackends& backends,
                                             const hid::DeviceInfo& device,
                                             const std::optional<std::array<std::uint8_t, 41>>& calibration,
                                             std::shared_ptr<BtAudioShared> audio,
                                             std::unique_ptr<VirtualTarget>& target) {
    // The old pad goes before anything of the new one is built, also for the same kind.
    target.reset();
    switch (mode) {
        case config::EmulationMode::None: return config::EmulationMode::None;
        case config::EmulationMode::Xbox360:
        case config::EmulationMode::DualShock4: return plug_vigem(mode, backends.vigem.get(), target);
        case config::EmulationMode::DualSense: {
            const VirtualDualSenseIdentity identity = virtual_dualsense_identity(device);
            // Without a backend an error result is built, so a missing backend takes the same
            // log-and-None path as a failed build.
            auto built = backends.dualsense
                             ? backends.dualsense->build(identity, calibration, std::move(audio))
                             : Result<std::unique_ptr<VirtualTarget>, VirtualTargetError>(
                                   err(VirtualTargetError::backend(kDualSenseUnavailable)));
            if (!built) {
                log::warn(kLog, kDualSensePlugFailed, {{"error", built.error().to_string()}});
                return config::EmulationMode::None;
            }
            target = std::move(*built);
            return mode;
        }
    }
    return config::EmulationMode::None;
}

}  // namespace tindrale::engine::session
