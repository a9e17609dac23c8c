#include "config/store.h"

#include <fmt/format.h>

#include "common/log.h"
#include "common/utf.h"
#include "config/reader.h"
#include "config/serialize.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace tindrale::config {

namespace {

std::string os_failure_text(const platform::OsError& e) {
    return fmt::format("{} (os error {})", e.system_message(), e.code);
}

std::filesystem::path bad_copy_path(const std::filesystem::path& file) {
    auto p = file;
    p += std::string(kBadCopySuffix);
    return p;
}

// Keeps the bytes of a settings file that could not be used, so the first save does not destroy
// what the user may still want back.
bool copy_aside(const std::filesystem::path& file, std::string_view reason) {
    const auto target = bad_copy_path(file);
    log::warn(kLogTarget, kLogLoadFailed, {{"path", common::path_to_utf8(file)}, {"error", reason}});
    auto r = platform::copy_file_replacing(file, target);
    if (!r) {
        log::warn(kLogTarget, kLogBadCopyFailed, {{"path", common::path_to_utf8(target)}, {"error", r.error().to_string()}});
        return false;
    }
    log::warn(kLogTarget, kLogBadCopyKept, {{"path", common::path_to_utf8(target)}});
    return true;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `i`; sets `len` to its byte count (1 for a stray byte).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            len = 1;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    len = n;
    return cp;
}

}  // namespace

std::optional<std::filesystem::path> config_path() {
    auto base = platform::app_data_folder();
    if (!base) return std::nullopt;
    return *base / std::string(kSettingsFolderName) / std::string(kSettingsFileName);
}

Result<std::filesystem::path, std::string> settings_folder() {
    const auto path = config_path();
    if (!path) return err(std::string(kAppDataNotSet));
    if (!path->has_parent_path()) return err(std::string(kInvalidConfigDirectory));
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
    auto bytes = platform::read_file(*path);
    if (!bytes) return out;  // missing, locked or not readable: nothing to keep
    const std::string& text = bytes.value();
    if (auto utf = common::utf8_to_utf16_strict(text); !utf) {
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

Result<std::string, WriteError> settings_to_toml(const AppConfig& config) { return render_toml(app_config_tree(config)); }

Result<void, SaveError> save_to(const std::optional<std::filesystem::path>& path, const AppConfig& config) {
    if (!path) return err(SaveError{std::string(kAppDataNotSet)});
    if (auto made = platform::create_folders(path->parent_path()); !made) {
        return err(SaveError{os_failure_text(made.error())});
    }
    auto text = settings_to_toml(config);
    if (!text) return err(SaveError{text.error().text});
    // Written beside and renamed over, so a failed write never leaves a truncated file.
    if (auto w = platform::replace_file_atomically(*path, text.value()); !w) {
        return err(SaveError{os_failure_text(w.error())});
    }
    return {};
}

AppConfig AppConfig::load() { return load_from(config_path()).config; }

Result<void, SaveError> AppConfig::save() const { return save_to(config_path(), *this); }

Result<std::string, WriteError> profile_to_toml(const NamedProfile& profile) {
    return render_toml(named_profile_tree(profile));
}

std::string trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = 1;
        if (!is_white_space(decode_at(text, begin, len))) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t len = 1;
        const char32_t cp = decode_at(text, start, len);
        if (start + len != end || !is_white_space(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string unique_profile_name(const std::string& base, const std::vector<NamedProfile>& existing) {
    auto taken = [&](const std::string& n) {
        for (const auto& p : existing)
            if (p.name == n) return true;
        return false;
    };
    std::string name = base;
    for (std::uint64_t counter = 2; taken(name); ++counter) name = fmt::format("{} ({})", base, counter);
    return name;
}

Result<NamedProfile, ProfileImportError> profile_from_toml(std::string_view text, const std::vector<NamedProfile>& existing) {
    auto read = read_profile_exchange_text(text);
    if (!read) return err(ProfileImportError{});
    NamedProfile p = std::move(read).value();
    std::string base = trim_unicode_whitespace(p.name);
    if (base.empty()) base = std::string(kImportedProfileName);
    p.name = unique_profile_name(base, existing);
    return p;
}

}  // namespace tindrale::config
