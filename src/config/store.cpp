#include "config/store.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "common/utf.h"
#include "config/reader.h"
#include "config/serialize.h"
#include "platform/env.h"
#include "platform/file_ops.h"
#include "platform/fs.h"

namespace tindrale::config {

namespace {

std::string os_failure_text(const platform::OsError& e) {
    return fmt::format("{} (os error {})", e.system_message(), e.code);
}

// The n-th copy: "<file>.bad", then "<file>.bad.2", "<file>.bad.3" and so on.
std::filesystem::path bad_copy_path(const std::filesystem::path& file, int n) {
    auto p = file;
    p += std::string(kBadCopySuffix);
    if (n > 1) {
        p += ".";
        p += std::to_string(n);
    }
    return p;
}

// Whether two files hold the same bytes, compared a piece at a time: the file may be too large
// to hold in memory.
bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto info_a = platform::file_info(a);
    const auto info_b = platform::file_info(b);
    if (!info_a || !info_b || info_a->is_directory || info_b->is_directory || info_a->size != info_b->size) return false;
    auto reader_a = platform::FileReader::open(a);
    auto reader_b = platform::FileReader::open(b);
    if (!reader_a || !reader_b) return false;
    std::vector<char> piece_a(64 * 1024), piece_b(64 * 1024);
    for (;;) {
        const auto n_a = reader_a->read_full(piece_a.data(), piece_a.size());
        const auto n_b = reader_b->read_full(piece_b.data(), piece_b.size());
        if (!n_a || !n_b || *n_a != *n_b || std::memcmp(piece_a.data(), piece_b.data(), *n_a) != 0) return false;
        if (*n_a < piece_a.size()) return true;
    }
}

void log_load_failed(const std::filesystem::path& file, std::string_view reason) {
    log::warn(kLogTarget, kLogLoadFailed, {{"path", common::path_to_utf8(file)}, {"error", reason}});
}

// Keeps a settings file that could not be used, so the first save does not destroy what the
// user may still want back. An earlier copy is never replaced; one with the same bytes is kept
// as it is.
bool copy_aside(const std::filesystem::path& file, std::string_view reason) {
    log_load_failed(file, reason);
    for (int n = 1; n <= kMaxBadCopies; ++n) {
        const auto target = bad_copy_path(file, n);
        if (same_contents(file, target)) return true;
        auto r = platform::copy_file_new(file, target);
        if (r) {
            log::warn(kLogTarget, kLogBadCopyKept, {{"path", common::path_to_utf8(target)}});
            return true;
        }
        if (platform::file_info(target)) continue;  // an earlier, different copy: try the next name
        log::warn(kLogTarget, kLogBadCopyFailed, {{"path", common::path_to_utf8(target)}, {"error", r.error().to_string()}});
        return false;
    }
    log::warn(kLogTarget, kLogBadCopyFailed, {{"path", common::path_to_utf8(bad_copy_path(file, kMaxBadCopies))}});
    return false;
}

}  // namespace

std::optional<std::filesystem::path> config_path() {
    auto base = platform::app_data_folder();
    if (!base) return std::nullopt;
    return *base / std::string(kSettingsFolderName) / std::string(kSettingsFileName);
}

Result<std::filesystem::path, SettingsFolderError> settings_folder() {
    const auto path = config_path();
    if (!path) return err(SettingsFolderError{SettingsFolderError::Kind::AppDataNotSet});
    if (!path->has_parent_path()) return err(SettingsFolderError{SettingsFolderError::Kind::InvalidDirectory});
    return path->parent_path();
}

void normalize(AppConfig& config) {
    if (!config.profiles.empty()) {
        for (auto& p : config.profiles) {
            auto& s = p.settings;
            if (s.virtual_audio_device && !s.virtual_speaker_device && !s.virtual_mic_device) {
                s.virtual_speaker_device = true;
                s.virtual_mic_device = true;
            }
        }
    } else {
        config.profiles.push_back(NamedProfile{std::string(kDefaultProfileName), std::nullopt, ControllerProfile::defaults()});
    }
    for (const auto& p : config.profiles)
        if (p.name == config.active_profile) return;
    config.active_profile = config.profiles.front().name;
}

LoadOutcome load_from(const std::optional<std::filesystem::path>& path) {
    LoadOutcome out;
    if (!path) return out;
    auto bytes = platform::read_file(*path, kMaxSettingsFileSize);
    if (!bytes) {
        // Too large is unusable, not absent: it is kept like any other unusable file.
        if (bytes.error() == platform::file_too_large_error("read")) out.copied_aside = copy_aside(*path, kSettingsFileTooLarge);
        if (bytes.error() == platform::not_regular_file_error()) log_load_failed(*path, kSettingsFileNotRegular);
        return out;  // missing, locked, not readable or no file at all: nothing to keep
    }
    const std::string& text = bytes.value();
    if (!common::is_valid_utf8(text)) {
        out.copied_aside = copy_aside(*path, "not valid UTF-8");
        return out;
    }
    auto read = read_app_config_text(text);
    if (!read) {
        out.copied_aside = copy_aside(*path, read.error().to_string());
        return out;
    }
    out.config = std::move(read).value();
    normalize(out.config);
    out.from_file = true;
    return out;
}

namespace {

// Room for the whole settings text, judged by its first profile, up to what the file may hold
// and one profile more: a text left to grow copies itself into fresh memory at every doubling,
// and a text found too large passes the limit by no more than its last profile.
std::size_t text_room(std::size_t root, std::size_t first_profile, std::size_t profiles) {
    const std::size_t most = kMaxSettingsFileSize + first_profile;
    if (root >= most) return 0;
    return profiles > (most - root) / first_profile ? most : root + first_profile * profiles;
}

// The settings text laid out one profile at a time; nullopt once it is longer than `limit`. The
// profiles after that point are neither built nor laid out, so a refusal costs what the limit
// allows, whatever the number of profiles.
Result<std::optional<std::string>, WriteError> settings_text_within(const AppConfig& config, std::size_t limit) {
    TomlLayout layout;
    TINDRALE_TRY(layout.add_root(app_config_root_tree(config)));
    const std::size_t root = layout.size();
    for (std::size_t i = 0; i < config.profiles.size(); ++i) {
        if (layout.size() > limit) return std::optional<std::string>();
        TINDRALE_TRY(layout.add_root_array_element(kProfileListKey, named_profile_tree(config.profiles[i])));
        if (i == 0) layout.reserve(text_room(root, layout.size() - root, config.profiles.size()));
    }
    if (layout.size() > limit) return std::optional<std::string>();
    return std::optional<std::string>(std::move(layout).take());
}

// A settings text the loader would refuse: never written.
SaveError too_large_to_load() { return SaveError{std::string(kSettingsTextTooLarge), SaveError::Kind::TooLarge}; }

}  // namespace

Result<std::string, WriteError> settings_to_toml(const AppConfig& config) {
    // Without a limit the layout never stops early.
    auto text = settings_text_within(config, std::numeric_limits<std::size_t>::max());
    if (!text) return err(text.error());
    return std::move(text.value()).value_or(std::string());
}

Result<std::string, SaveError> settings_file_text(const AppConfig& config) {
    auto text = settings_text_within(config, kMaxSettingsFileSize);
    if (!text) return err(SaveError{text.error().text});
    if (!text.value()) return err(too_large_to_load());
    return std::move(*text.value());
}

Result<void, SaveError> save_text_to(const std::optional<std::filesystem::path>& path, std::string_view text) {
    if (text.size() > kMaxSettingsFileSize) return err(too_large_to_load());
    if (!path) return err(SaveError{std::string(kAppDataNotSet)});
    if (auto made = platform::create_folders(path->parent_path()); !made) {
        return err(SaveError{os_failure_text(made.error())});
    }
    // A user who keeps the file elsewhere through a link keeps the link.
    auto file = platform::final_path(*path);
    if (!file) return err(SaveError{os_failure_text(file.error())});
    // Written beside and renamed over, so a failed write never leaves a truncated file.
    if (auto w = platform::replace_file_atomically(*file, text); !w) {
        if (w.error() == platform::not_regular_file_error()) {
            return err(SaveError{fmt::format(fmt::runtime(kSaveTargetNotRegular), common::path_to_utf8(*file))});
        }
        return err(SaveError{os_failure_text(w.error())});
    }
    return {};
}

Result<void, SaveError> save_to(const std::optional<std::filesystem::path>& path, const AppConfig& config) {
    if (!path) return err(SaveError{std::string(kAppDataNotSet)});
    auto text = settings_file_text(config);
    if (!text) return err(text.error());
    return save_text_to(path, text.value());
}

AppConfig AppConfig::load() { return load_from(config_path()).config; }

Result<void, SaveError> AppConfig::save() const { return save_to(config_path(), *this); }

Result<std::string, WriteError> profile_to_toml(const NamedProfile& profile) {
    return render_toml(named_profile_tree(profile));
}

namespace {

// The number n when `name` is `prefix`, n in decimal as fmt writes it (no sign, no leading zero),
// then `suffix`; nullopt otherwise or when n is above `most`.
std::optional<std::uint64_t> numbered(std::string_view name, std::string_view prefix, std::string_view suffix,
                                      std::uint64_t most) {
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.front() == '0') return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > most) return std::nullopt;
    }
    return n;
}

}  // namespace

std::uint64_t first_free_number(const std::vector<NamedProfile>& profiles, std::string_view prefix, std::string_view suffix) {
    // The profiles can take no more numbers than there are of them: one of 2 to size + 2 is free.
    std::vector<bool> taken(profiles.size() + 3);
    for (const auto& p : profiles) {
        if (auto n = numbered(p.name, prefix, suffix, taken.size() - 1)) taken[*n] = true;
    }
    std::uint64_t n = 2;
    while (taken[n]) ++n;
    return n;
}

std::string unique_profile_name(const std::string& base, const std::vector<NamedProfile>& existing) {
    const bool base_taken =
        std::any_of(existing.begin(), existing.end(), [&](const NamedProfile& p) { return p.name == base; });
    if (!base_taken) return base;
    return fmt::format("{} ({})", base, first_free_number(existing, base + " (", ")"));
}

Result<NamedProfile, ProfileImportError> profile_from_toml(std::string_view text, const std::vector<NamedProfile>& existing) {
    if (text.size() > kMaxProfileTextSize) return err(ProfileImportError{ProfileImportError::Kind::TooLarge});
    auto read = read_profile_exchange_text(text);
    if (!read) return err(ProfileImportError{});
    NamedProfile p = std::move(read).value();
    std::string base(common::trim_invisible(p.name));
    if (base.empty()) base = std::string(kImportedProfileName);
    p.name = unique_profile_name(base, existing);
    return p;
}

}  // namespace tindrale::config
