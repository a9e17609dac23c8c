// Profile edits on a configuration and the texts of a profile card.

#include "ui/pages/profile_ops.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "config/store.h"

namespace tindrale::ui::profiles {

namespace {

using config::AppConfig;
using config::NamedProfile;

// Returns the first profile bearing the name, or null; later profiles of the same name are never
// reached.
NamedProfile* find(AppConfig& config, const std::string& name) {
    auto it = std::find_if(config.profiles.begin(), config.profiles.end(),
                           [&](const NamedProfile& p) { return p.name == name; });
    return it == config.profiles.end() ? nullptr : &*it;
}

// Lowers only A-Z and leaves every other byte unchanged, so non-ASCII bytes must match exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Followup is {sync_lightbar, save}: kSave only saves, kSyncAndSave also has the view recompute
// the lightbar colour.
constexpr Followup kSave{false, true};
constexpr Followup kSyncAndSave{true, true};

}  // namespace

std::string new_profile_name(const std::vector<NamedProfile>& profiles) {
    return fmt::format("Profile {}", config::first_free_number(profiles, "Profile ", ""));
}

Followup create_profile(AppConfig& config) {
    std::string name = new_profile_name(config.profiles);
    // The new profile copies the active profile's settings, or takes defaults when none is active,
    // and becomes active with a save but no lightbar sync.
    const NamedProfile* source = config.active_named_profile();
    config::ControllerProfile settings = source ? source->settings : config::ControllerProfile{};
    // The name is copied into the new profile here, so it can be moved into active_profile
    // afterwards.
    config.profiles.push_back(NamedProfile{name, std::nullopt, std::move(settings)});
    config.active_profile = std::move(name);
    return kSave;
}

Followup duplicate_profile(AppConfig& config, const std::string& name) {
    const NamedProfile* source = find(config, name);
    // An unknown name changes nothing and asks for neither sync nor save.
    if (!source) return {};
    // The source bears `name`, so the rule never hands back the bare name.
    std::string copy_name = config::unique_profile_name(source->name, config.profiles);
    NamedProfile copy{copy_name, std::nullopt, source->settings};
    // source points into the list and push_back may reallocate it, so every read of source comes
    // before this call.
    config.profiles.push_back(std::move(copy));
    config.active_profile = std::move(copy_name);
    return kSyncAndSave;
}

Followup activate_profile(AppConfig& config, const std::string& name) {
    config.active_profile = name;
    return kSyncAndSave;
}

Followup reset_profile(AppConfig& config, const std::string& name) {
    if (NamedProfile* p = find(config, name)) p->settings = config::ControllerProfile{};
    return kSyncAndSave;
}

Followup reset_profile_card(AppConfig& config, std::size_t index, const std::string& name) {
    // A list that changed since the card was drawn can leave a stale index or a different name
    // there; then the first profile of that name is reset instead.
    if (index < config.profiles.size() && config.profiles[index].name == name) {
        config.profiles[index].settings = config::ControllerProfile{};
        return kSyncAndSave;
    }
    return reset_profile(config, name);
}

Followup link_profile(AppConfig& config, const std::string& name, const std::string& exe) {
    // Only the first profile of that name is linked, and the save is requested even when none
    // matched.
    if (NamedProfile* p = find(config, name)) p->linked_exe = exe;
    return kSave;
}

Followup unlink_profile(AppConfig& config, const std::string& name) {
    if (NamedProfile* p = find(config, name)) p->linked_exe.reset();
    return kSave;
}

Followup delete_profile(AppConfig& config, const std::string& name) {
    auto& list = config.profiles;
    // With fewer than two profiles the delete is refused: nothing changes, nothing is saved.
    if (list.size() < 2) return {};
    // With A, B, B and name B, remaining is 1, both B profiles are erased, and if B was active A
    // becomes active.
    const auto remaining = std::count_if(list.begin(), list.end(), [&](const NamedProfile& p) { return p.name != name; });
    if (remaining == 0) return {};
    std::erase_if(list, [&](const NamedProfile& p) { return p.name == name; });
    // The list is not empty here, since remaining was at least one.
    if (config.active_profile == name) config.active_profile = list.front().name;
    return kSyncAndSave;
}

Followup toggle_auto_switch(AppConfig& config) {
    config.auto_switch_profiles = !config.auto_switch_profiles;
    return kSave;
}

Followup add_imported_profile(AppConfig& config, NamedProfile profile) {
    // The name is read before the profile is moved into the list.
    config.active_profile = profile.name;
    config.profiles.push_back(std::move(profile));
    return kSyncAndSave;
}

bool offers_link(const std::optional<std::string>& foreground, const std::optional<std::string>& linked) {
    if (!foreground) return false;
    // A card with no link, or a link of a different length, always offers; linked "Game.exe" with
    // foreground "game.EXE" does not.
    if (!linked || linked->size() != foreground->size()) return true;
    return !std::equal(linked->begin(), linked->end(), foreground->begin(),
                       [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

std::size_t remap_count(const config::ButtonMap& map) {
    // Slot i is unchanged when it holds i + 1, so swapping two buttons counts 2.
    std::size_t count = 0;
    for (std::size_t i = 0; i < config::kButtonCount; ++i)
        if (static_cast<std::size_t>(map[i]) != i + 1) ++count;
    return count;
}

std::string remap_tag(const config::ButtonMap& map) {
    const std::size_t n = remap_count(map);
    return n == 0 ? std::string("Default buttons") : fmt::format("{} remapped", n);
}

std::string_view emulation_label(config::EmulationMode mode) {
    switch (mode) {
        case config::EmulationMode::None: return "Passthrough";
        case config::EmulationMode::Xbox360: return "Xbox 360";
        case config::EmulationMode::DualShock4: return "DualShock 4";
        case config::EmulationMode::DualSense: return "DualSense";
    }
    // Only a value outside the listed enumerators reaches this, and it reads as Passthrough.
    return "Passthrough";
}

std::string_view curve_label(config::ResponseCurve curve) {
    switch (curve) {
        case config::ResponseCurve::Linear: return "Linear";
        case config::ResponseCurve::Quadratic: return "Quadratic";
        case config::ResponseCurve::Cubic: return "Cubic";
        case config::ResponseCurve::Aggressive: return "Aggressive";
    }
    return "Linear";
}

}  // namespace tindrale::ui::profiles
