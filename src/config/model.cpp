/*
 * Maps enum values to their names, gives the two button maps run-time indexing through the
 * descriptor tables, and finds the active profile by name.
 */
#include "config/model.h"

#include <cassert>

#include "config/fields.h"

namespace tindrale::config {

namespace {

// An index past the array, such as from an integer cast to the enum, gives an empty view instead
// of indexing out of bounds.
template <class E, std::size_t N>
std::string_view name_of(E v, const std::array<std::string_view, N>& names) {
    const auto i = static_cast<std::size_t>(v);
    return i < N ? names[i] : std::string_view{};
}

}  // namespace

std::string_view variant_name(EmulationMode v) { return name_of(v, kEmulationModeNames); }
std::string_view variant_name(LightbarMode v) { return name_of(v, kLightbarModeNames); }
std::string_view variant_name(PlayerLedBrightness v) { return name_of(v, kPlayerLedBrightnessNames); }
std::string_view variant_name(MicMuteLedMode v) { return name_of(v, kMicMuteLedModeNames); }
std::string_view variant_name(TriggerPreset v) { return name_of(v, kTriggerPresetNames); }
std::string_view variant_name(CustomTriggerMode v) { return name_of(v, kCustomTriggerModeNames); }
std::string_view variant_name(DeadzoneShape v) { return name_of(v, kDeadzoneShapeNames); }
std::string_view variant_name(ResponseCurve v) { return name_of(v, kResponseCurveNames); }
std::string_view variant_name(PadButton v) { return name_of(v, kPadButtonNames); }
std::string_view variant_name(MediaKey v) { return name_of(v, kMediaKeyNames); }
std::string_view variant_name(GyroActivation v) { return name_of(v, kGyroActivationNames); }
std::string_view variant_name(GyroOutput v) { return name_of(v, kGyroOutputNames); }
std::string_view variant_name(BtAudioRoute v) { return name_of(v, kBtAudioRouteNames); }
std::string_view variant_name(BtMicRoute v) { return name_of(v, kBtMicRouteNames); }

// index must be below kButtonCount; the table entry's member pointer picks the member, so index 0
// is cross.
PadButton& ButtonMap::operator[](std::size_t index) {
    assert(index < kButtonCount);
    return this->*RecordFields<ButtonMap>::kFields[index].member;
}

PadButton ButtonMap::operator[](std::size_t index) const {
    assert(index < kButtonCount);
    return this->*RecordFields<ButtonMap>::kFields[index].member;
}

ButtonAction& ActionMap::operator[](std::size_t index) {
    assert(index < kButtonCount);
    return this->*RecordFields<ActionMap>::kFields[index].member;
}

const ButtonAction& ActionMap::operator[](std::size_t index) const {
    assert(index < kButtonCount);
    return this->*RecordFields<ActionMap>::kFields[index].member;
}

// With no profiles it adds the default one and makes it active, so later calls find it. Otherwise
// the first profile with the active name wins, and if none matches, the first profile is used
// without changing active_profile.
ControllerProfile& AppConfig::active_profile_mut() {
    if (profiles.empty()) {
        profiles.push_back(NamedProfile{std::string(kDefaultProfileName), std::nullopt, ControllerProfile::defaults()});
        active_profile = std::string(kDefaultProfileName);
        return profiles.back().settings;
    }
    for (auto& p : profiles) {
        if (p.name == active_profile) return p.settings;
    }
    return profiles.front().settings;
}

// Unlike active_profile_mut it never adds a profile, so callers must handle nullptr for an empty
// list; the fallback to the first entry is the same.
const NamedProfile* AppConfig::active_named_profile() const {
    if (profiles.empty()) return nullptr;
    for (const auto& p : profiles) {
        if (p.name == active_profile) return &p;
    }
    return &profiles.front();
}

}  // namespace tindrale::config
