#include "config/model.h"

#include <cassert>

namespace tindrale::config {

namespace {

template <class E, std::size_t N>
std::string_view name_of(E v, const std::array<std::string_view, N>& names) {
    const auto i = static_cast<std::size_t>(v);
    return i < N ? names[i] : std::string_view{};
}

constexpr std::array<PadButton ButtonMap::*, kButtonCount> kButtonMapFields{
    &ButtonMap::cross,    &ButtonMap::circle,   &ButtonMap::square,  &ButtonMap::triangle,  &ButtonMap::l1,
    &ButtonMap::r1,       &ButtonMap::l2,       &ButtonMap::r2,      &ButtonMap::l3,        &ButtonMap::r3,
    &ButtonMap::options,  &ButtonMap::create,   &ButtonMap::touchpad, &ButtonMap::mic_mute, &ButtonMap::dpad_up,
    &ButtonMap::dpad_down, &ButtonMap::dpad_left, &ButtonMap::dpad_right};

constexpr std::array<ButtonAction ActionMap::*, kButtonCount> kActionMapFields{
    &ActionMap::cross,    &ActionMap::circle,   &ActionMap::square,  &ActionMap::triangle,  &ActionMap::l1,
    &ActionMap::r1,       &ActionMap::l2,       &ActionMap::r2,      &ActionMap::l3,        &ActionMap::r3,
    &ActionMap::options,  &ActionMap::create,   &ActionMap::touchpad, &ActionMap::mic_mute, &ActionMap::dpad_up,
    &ActionMap::dpad_down, &ActionMap::dpad_left, &ActionMap::dpad_right};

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

PadButton& ButtonMap::operator[](std::size_t index) {
    assert(index < kButtonCount);
    return this->*kButtonMapFields[index];
}

PadButton ButtonMap::operator[](std::size_t index) const {
    assert(index < kButtonCount);
    return this->*kButtonMapFields[index];
}

ButtonAction& ActionMap::operator[](std::size_t index) {
    assert(index < kButtonCount);
    return this->*kActionMapFields[index];
}

const ButtonAction& ActionMap::operator[](std::size_t index) const {
    assert(index < kButtonCount);
    return this->*kActionMapFields[index];
}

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

const NamedProfile* AppConfig::active_named_profile() const {
    if (profiles.empty()) return nullptr;
    for (const auto& p : profiles) {
        if (p.name == active_profile) return &p;
    }
    return &profiles.front();
}

}  // namespace tindrale::config
