#include "updater/apply.h"

#include "common/utf.h"
#include "platform/file_ops.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "updater/release.h"
#include "updater/text.h"

namespace tindrale::updater {
namespace {

ReplaceOutcome failure(const platform::OsError& error, std::string_view pattern) {
    if (platform::is_access_denied(error)) return {ReplaceOutcome::Kind::ElevationNeeded, {}};
    return {ReplaceOutcome::Kind::Failed, format_message(pattern, error.system_message())};
}

}  // namespace

std::filesystem::path backup_path(const std::filesystem::path& path) {
    std::filesystem::path out = path;
    out += ".old";
    return out;
}

std::string powershell_quote_text(std::string_view text) {
    static constexpr std::string_view kQuotes[] = {"'", "\u2018", "\u2019", "\u201A", "\u201B"};
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        bool quoted = false;
        for (const std::string_view q : kQuotes) {
            if (text.substr(pos, q.size()) == q) {
                out += q;
                out += q;
                pos += q.size();
                quoted = true;
                break;
            }
        }
        if (!quoted) out.push_back(text[pos++]);
    }
    return out;
}

std::string powershell_quote(const std::filesystem::path& path) { return powershell_quote_text(common::path_to_utf8(path)); }

ReplaceOutcome replace_in_place(const std::filesystem::path& exe, const std::filesystem::path& staged) {
    const std::filesystem::path old = backup_path(exe);
    if (platform::file_info(old)) {
        if (auto r = platform::remove_file(old); !r) return failure(r.error(), kRemoveBackupFailed);
    }
    if (auto r = platform::rename_file(exe, old); !r) return failure(r.error(), kMoveAsideFailed);
    if (auto r = platform::copy_file_replacing(staged, exe); !r) {
        (void)platform::rename_file(old, exe);
        return failure(r.error(), kCopyIntoPlaceFailed);
    }
    return {};
}

std::string elevated_script(std::uint32_t pid, const std::filesystem::path& old, const std::filesystem::path& exe,
                            const std::filesystem::path& staged, std::string_view staged_sha256) {
    // Placeholders are replaced in one pass so text inside a path is never taken for one.
    const std::string values[] = {std::to_string(pid), powershell_quote(old), powershell_quote(exe),
                                  powershell_quote(staged), powershell_quote_text(staged_sha256)};
    std::string out;
    const std::string_view pattern = kElevatedScriptTemplate;
    for (std::size_t pos = 0; pos < pattern.size();) {
        if (pattern[pos] == '{' && pos + 2 < pattern.size() && pattern[pos + 2] == '}' && pattern[pos + 1] >= '0' &&
            pattern[pos + 1] <= '4') {
            out += values[pattern[pos + 1] - '0'];
            pos += 3;
        } else {
            out.push_back(pattern[pos++]);
        }
    }
    return out;
}

std::string encode_powershell_command(std::string_view script) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::u16string units = common::utf8_to_utf16(script);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t block = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            block = (block << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out.push_back(k <= n ? kAlphabet[(block >> (18 - 6 * k)) & 0x3F] : '=');
        }
    }
    return out;
}

std::string elevated_parameters(std::string_view script) {
    return "-NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand " + encode_powershell_command(script);
}

std::optional<std::string> apply_staged_update(const std::filesystem::path& staged, std::string_view staged_sha256,
                                               const ApplyHooks& hooks, const ApplyOptions& options) {
    auto exe = options.current_exe();
    if (!exe) return format_message(kResolveExeFailed, exe.error().system_message());
    const std::filesystem::path old = backup_path(*exe);
    const ReplaceOutcome outcome = replace_in_place(*exe, staged);
    switch (outcome.kind) {
        case ReplaceOutcome::Kind::Failed: return outcome.message;
        case ReplaceOutcome::Kind::Replaced: {
            if (hooks.stop_services) hooks.stop_services();
            auto started =
                platform::start_process(*exe, {std::string(kWaitPidArgument), std::to_string(options.pid)});
            if (!started) return format_message(kRelaunchFailed, started.error().system_message());
            if (hooks.quit) hooks.quit();
            return std::nullopt;
        }
        case ReplaceOutcome::Kind::ElevationNeeded: {
            const std::string script = elevated_script(options.pid, old, *exe, staged, staged_sha256);
            auto elevated = options.run_elevated(options.powershell, elevated_parameters(script));
            if (!elevated) return format_message(kElevationFailed, platform::describe_os_error(elevated.error()));
            if (hooks.stop_services) hooks.stop_services();
            if (hooks.quit) hooks.quit();
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace tindrale::updater
