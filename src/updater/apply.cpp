/*
 * Installs a staged executable over the running one and restarts the program. apply_staged_update
 * reads and hashes the staged bytes, then hands them to the replace hook, which is
 * replace_in_place by default. When that hook reports ElevationNeeded, it fills
 * kElevatedScriptTemplate with quoted paths, encodes the script as Base64 of UTF-16LE and runs it
 * as administrator. Only after the file is replaced are the services stopped, the staging folder
 * removed and the new executable started.
 */
#include "updater/apply.h"

#include "common/utf.h"
#include "platform/file_ops.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "updater/install.h"
#include "updater/options.h"
#include "updater/text.h"

namespace tindrale::updater {
namespace {

using ErrorKind = UpdateError::Kind;

ReplaceOutcome failure(const platform::OsError& error, ErrorKind kind) {
    // Access denied is not reported as a failure: it becomes ElevationNeeded with no error, so the
    // caller retries through the elevated script.
    if (platform::is_access_denied(error)) return {ReplaceOutcome::Kind::ElevationNeeded, {}};
    return {ReplaceOutcome::Kind::Failed, UpdateError::of(kind, error.system_message())};
}

// The elevated step: its exit code as an outcome.
std::optional<UpdateError> run_elevated_step(const std::filesystem::path& exe, const std::filesystem::path& staged,
                                             std::string_view staged_sha256, const ApplyOptions& options) {
    auto powershell = tool_path(options.powershell, platform::SystemProgram::PowerShell);
    if (!powershell) return UpdateError::of(ErrorKind::ElevationFailed, platform::describe_os_error(powershell.error()));
    const std::string script = elevated_script(backup_path(exe), exe, staged, staged_sha256);
    auto exit_code = options.run_elevated(*powershell, elevated_parameters(script));
    if (!exit_code) return UpdateError::of(ErrorKind::ElevationFailed, platform::describe_os_error(exit_code.error()));
    // Exit 0 means replaced; kElevatedHashMismatch maps to ExeHashMismatch; any other code, such
    // as 1 or 3, becomes ElevatedStepFailed with the number as its detail.
    if (*exit_code == 0) return std::nullopt;
    if (*exit_code == kElevatedHashMismatch) return UpdateError::of(ErrorKind::ExeHashMismatch);
    return UpdateError::of(ErrorKind::ElevatedStepFailed, std::to_string(*exit_code));
}

}  // namespace

std::filesystem::path backup_path(const std::filesystem::path& path) {
    // The suffix is appended to the whole name, so "tindrale.exe" becomes "tindrale.exe.old"
    // rather than having its extension replaced.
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
        // The curly quotes are multi-byte UTF-8, so each is matched as a whole sequence at pos and
        // written twice, as in "it's" becoming "it''s"; every other byte is copied one at a time.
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

ReplaceOutcome replace_in_place(const std::filesystem::path& exe, std::string_view bytes) {
    const std::filesystem::path old = backup_path(exe);
    if (platform::file_info(old)) {
        if (auto r = platform::remove_file(old); !r) return failure(r.error(), ErrorKind::RemoveBackupFailed);
    }
    if (auto r = platform::rename_file(exe, old); !r) return failure(r.error(), ErrorKind::MoveAsideFailed);
    if (auto r = platform::replace_file_atomically(exe, bytes, old); !r) {
        (void)platform::rename_file(old, exe);
        return failure(r.error(), ErrorKind::CopyIntoPlaceFailed);
    }
    return {};
}

std::string elevated_script(const std::filesystem::path& old, const std::filesystem::path& exe,
                            const std::filesystem::path& staged, std::string_view staged_sha256) {
    // Placeholders are replaced in one pass so text inside a path is never taken for one.
    const std::string values[] = {powershell_quote(old), powershell_quote(exe), powershell_quote(staged),
                                  powershell_quote_text(staged_sha256)};
    std::string out;
    const std::string_view pattern = kElevatedScriptTemplate;
    for (std::size_t pos = 0; pos < pattern.size();) {
        // A placeholder is exactly '{', a digit 0 to 3 and '}', so '{2}' in the template becomes
        // the quoted staged path; any other brace is copied unchanged.
        if (pattern[pos] == '{' && pos + 2 < pattern.size() && pattern[pos + 2] == '}' && pattern[pos + 1] >= '0' &&
            pattern[pos + 1] <= '3') {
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
    // Each UTF-16 code unit is written low byte first, which is the form -EncodedCommand takes;
    // "A" gives the bytes 41 00.
    const std::u16string units = common::utf8_to_utf16(script);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Every three bytes make four characters, and a short final group is zero-filled and gets n+1
    // characters and then '='. The bytes 41 00 form block 0x410000, which gives "QQA=".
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

std::optional<UpdateError> apply_staged_update(const std::filesystem::path& staged, std::string_view staged_sha256,
                                               const ApplyHooks& hooks, const ApplyOptions& options) {
    auto exe = options.current_exe();
    if (!exe) return UpdateError::of(ErrorKind::ResolveExeFailed, exe.error().system_message());
    // The bytes installed are the bytes checked here, whatever happens to the file afterwards.
    auto bytes = platform::read_file(staged, kMaxExeSize);
    if (!bytes) return UpdateError::of(ErrorKind::ReadStagedFailed, bytes.error().system_message());
    auto digest = platform::sha256_hex(*bytes);
    if (!digest) return UpdateError::of(ErrorKind::ReadStagedFailed, digest.error().system_message());
    if (*digest != staged_sha256) return UpdateError::of(ErrorKind::ExeHashMismatch);

    // The in-place path gets the verified bytes from memory, while the elevated script reads the
    // staged file itself and rechecks staged_sha256. That is why the staging folder is removed
    // only after this step.
    const ReplaceOutcome outcome = options.replace(*exe, *bytes);
    if (outcome.kind == ReplaceOutcome::Kind::Failed) return outcome.error;
    if (outcome.kind == ReplaceOutcome::Kind::ElevationNeeded) {
        if (auto failed = run_elevated_step(*exe, staged, staged_sha256, options)) return failed;
    }
    if (hooks.stop_services) hooks.stop_services();
    (void)platform::remove_folder_tree(staged.parent_path());
    // The new process gets --wait-pid with options.pid, and quit runs only after it has started.
    auto started = platform::start_process(*exe, {std::string(kWaitPidArgument), std::to_string(options.pid)});
    if (!started) return UpdateError::of(ErrorKind::RelaunchFailed, started.error().system_message());
    if (hooks.quit) hooks.quit();
    return std::nullopt;
}

}  // namespace tindrale::updater
