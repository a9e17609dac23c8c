/*
 * Downloads, verifies and stages an update on a worker thread, and manages the temporary job
 * folders it uses. start_update_install shares a ProgressCell with download_and_stage, which runs
 * stage. stage checks the URLs, creates a job folder, fetches SHA256SUMS.txt and the zip with
 * curl, and checks the archive hash. It then lists the archive and extracts only the executable
 * with tar into memory, checks it and writes it out. Progress and the result go through the cell,
 * and on failure JobFolder's destructor deletes the folder.
 */
#include "updater/install.h"

#include <cstdio>
#include <random>

#include "common/utf.h"
#include "platform/file_ops.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "updater/text.h"

namespace tindrale::updater {
namespace {

using Kind = UpdateError::Kind;

std::filesystem::path child(const std::filesystem::path& folder, std::string_view name) {
    return folder / common::path_from_utf8(name);
}

// Names this run of the program in its job folders, so that those of earlier runs can be told
// apart from the ones still in use.
const std::string& run_id() {
    // Computed once per process: two 32-bit draws from random_device printed as 16 lowercase hex
    // digits.
    static const std::string id = [] {
        std::random_device random;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
        return std::string(hex);
    }();
    return id;
}

std::string job_prefix(std::string_view kind) { return std::string(kind) + "-"; }

// A job folder of an earlier run: named like a job folder, but not with this run's name.
bool is_earlier_job_folder(const std::filesystem::path& name) {
    const std::string text = common::path_to_utf8(name);
    for (const std::string_view kind : {kUpdateJob, kInstallerJob}) {
        const std::string prefix = job_prefix(kind);
        // A name with a job kind's prefix counts as earlier only if the id after the prefix is not
        // this run's. The first matching kind decides, and names of neither kind are never
        // touched.
        if (text.starts_with(prefix)) return !text.starts_with(prefix + run_id() + "-");
    }
    return false;
}

// Best effort: a folder that cannot be listed or removed now is tried again at the next job.
void remove_earlier_job_folders(const std::filesystem::path& root) {
    auto names = platform::list_real_subfolders(root);
    if (!names) return;
    for (const std::filesystem::path& name : *names) {
        // Each removal failure is ignored, so one folder that cannot be removed does not stop the
        // others.
        if (is_earlier_job_folder(name)) (void)platform::remove_folder_tree(root / name);
    }
}

UpdateError tool_failure(const platform::ProcessOutput& run, Kind with_text, Kind with_exit) {
    std::string text = tool_error_text(run.standard_error);
    // The tool's own standard-error text is preferred; only when it is empty is the exit code
    // reported, under with_exit.
    if (text.empty()) return UpdateError::of(with_exit, std::to_string(run.exit_code));
    return UpdateError::of(with_text, std::move(text));
}

// tar's standard output, at most `max_output` bytes.
Result<std::string, UpdateError> run_tar(const std::vector<std::string>& arguments, std::uint64_t max_output,
                                         const UpdaterOptions& options) {
    auto tar = tool_path(options.tar, platform::SystemProgram::Tar);
    if (!tar) return err(UpdateError::of(Kind::InvokeTar, tar.error().system_message()));
    auto run = platform::run_process(*tar, arguments, max_output);
    if (!run) return err(UpdateError::of(Kind::InvokeTar, run.error().system_message()));
    // Overflow is checked before the exit code and reported as ExtractionTooLarge with the limit.
    // This holds both for listing, bounded by kMaxListingSize, and for extraction, bounded by
    // kMaxExeSize.
    if (run->output_limit_hit) return err(UpdateError::of(Kind::ExtractionTooLarge, std::to_string(max_output)));
    if (run->exit_code != 0) return err(tool_failure(*run, Kind::ExtractionFailed, Kind::ExtractionFailedExit));
    return std::move(run->standard_output);
}

Result<UpdateProgress, UpdateError> stage(const ReleaseInfo& info, ProgressCell& cell, const UpdaterOptions& options) {
    if (!options.can_install) return err(UpdateError::of(Kind::InstallNotSupported));
    for (const std::string* url : {&info.zip_url, &info.sums_url}) {
        // Both URLs must pass is_trusted_update_url for this tag and origin before anything is
        // created or downloaded.
        if (!is_trusted_update_url(*url, info.tag, options.web_origin)) return err(UpdateError::of(Kind::UntrustedUpdateUrl));
    }
    // The zip name must equal the sanitized last path segment of the zip URL, so
    // ".../v1.2.0/tindrale-x64.zip" gives "tindrale-x64.zip". With no '/' at all, npos+1 wraps to
    // 0 and the whole URL is the segment.
    const std::string_view zip_segment = std::string_view(info.zip_url).substr(info.zip_url.rfind('/') + 1);
    if (info.zip_name.empty() || info.zip_name != sanitize_file_name(zip_segment)) {
        return err(UpdateError::of(Kind::UntrustedUpdateUrl));
    }
    const std::string tag = sanitize_file_name(info.tag);
    // The sanitized tag labels the job folder's name, so it must not become empty.
    if (tag.empty()) return err(UpdateError::of(Kind::InvalidReleaseTag));

    auto made = create_job_folder(options, kUpdateJob, tag);
    if (!made) return err(UpdateError::of(Kind::CreateUpdateFolderFailed, made.error().system_message()));
    // From here every early return deletes the folder through JobFolder's destructor, until keep()
    // is called.
    JobFolder work(*made);

    const std::filesystem::path sums_path = child(work.path(), kSumsFileName);
    const std::filesystem::path archive = child(work.path(), info.zip_name);
    TINDRALE_TRY(curl_download(info.sums_url, sums_path, kMaxSumsSize, options));
    TINDRALE_TRY(curl_download(info.zip_url, archive, kMaxArchiveSize, options));

    cell.set(UpdateProgress::verifying());
    auto sums = platform::read_file(sums_path, kMaxSumsSize);
    if (!sums) return err(UpdateError::of(Kind::ReadSumsFailed, sums.error().system_message()));
    // The sums file must be valid UTF-8 as a whole; the conversion only validates it, and its
    // result is discarded.
    if (auto utf8 = common::utf8_to_utf16_strict(*sums); !utf8) {
        return err(UpdateError::of(Kind::ReadSumsFailed, utf8.error().to_string()));
    }
    const auto zip_hash = find_sha256_entry(*sums, info.zip_name);
    if (!zip_hash) return err(UpdateError::of(Kind::NoSumsEntry, info.zip_name));
    const auto exe_hash = find_sha256_entry(*sums, kExeName);
    if (!exe_hash) return err(UpdateError::of(Kind::NoExeSumsEntry));
    TINDRALE_TRY_ASSIGN(const auto archive_hash, sha256_file_hex(archive));
    if (archive_hash != *zip_hash) return err(UpdateError::of(Kind::ArchiveHashMismatch));

    cell.set(UpdateProgress::extracting());
    // Only the executable is unpacked, into memory and bounded; whatever else the archive holds
    // (links, deep trees, huge members) never reaches the disk.
    TINDRALE_TRY_ASSIGN(const auto members, list_archive(archive, options));
    const auto member = find_exe_member(members);
    if (!member) return err(UpdateError::of(Kind::ExeNotInArchive));
    TINDRALE_TRY_ASSIGN(const auto exe, extract_member(archive, *member, options));
    TINDRALE_TRY(check_staged_binary(exe));
    auto exe_digest = platform::sha256_hex(exe);
    if (!exe_digest) return err(UpdateError::of(Kind::HashReadFailed, exe_digest.error().system_message()));
    // The extracted bytes must match the sums entry for tindrale.exe, so both the zip and the
    // executable inside it are pinned to the sums file.
    if (*exe_digest != *exe_hash) return err(UpdateError::of(Kind::ExeHashMismatch));

    const std::filesystem::path staged = child(work.path(), kExeName);
    // The staged file is written from the same bytes that were hashed. Its digest travels in the
    // ready state so that apply_staged_update can check the file again.
    if (auto written = platform::replace_file_atomically(staged, exe); !written) {
        return err(UpdateError::of(Kind::WriteStagedFailed, written.error().system_message()));
    }
    (void)platform::remove_file(archive);
    work.keep();
    return UpdateProgress::ready(info.version, staged, *exe_digest);
}

}  // namespace

Result<std::filesystem::path, platform::OsError> create_job_folder(const UpdaterOptions& options, std::string_view kind,
                                                                   std::string_view label) {
    // The prefix joins kind, run id and an optional label with '-', so the run id stays in a fixed
    // place for is_earlier_job_folder.
    TINDRALE_TRY_ASSIGN(const auto temp_root, resolve_temp_root(options));
    const std::filesystem::path root = staging_root(temp_root);
    std::string prefix = job_prefix(kind) + run_id() + "-";
    if (!label.empty()) prefix += std::string(label) + "-";
    // Made first: it checks that the root is the user's own real folder before anything in it is
    // removed.
    TINDRALE_TRY_ASSIGN(auto folder, platform::create_private_folder(root, prefix));
    // The new folder carries this run's id, so it and the other jobs of this run are never
    // selected for removal.
    remove_earlier_job_folders(root);
    return folder;
}

JobFolder::~JobFolder() {
    // Unless keep() was called, the whole tree is removed and any failure is ignored.
    if (!kept_) (void)platform::remove_folder_tree(path_);
}

std::vector<std::string> download_arguments(std::string_view url, std::uint64_t max_bytes) {
    std::vector<std::string> args = hardened_curl_arguments(max_bytes);
    // The body goes to standard output, which cannot be rewound: a retry after part of it was
    // written would append a second copy. curl retries only after a time-out or before any body
    // arrives, and a time-out during the body comes after --max-time, so retries stop there.
    args.insert(args.end(), {"-fsSL", "--retry", "2", "--retry-max-time", "180", "--connect-timeout", "15",
                             "--max-time", "180", "-H", "User-Agent: Tindrale", std::string(url)});
    return args;
}

Result<void, UpdateError> curl_download(std::string_view url, const std::filesystem::path& destination,
                                        std::uint64_t max_bytes, const UpdaterOptions& options) {
    if (!common::path_to_utf8_strict(destination)) return err(UpdateError::of(Kind::InvalidDownloadPath));
    auto curl = tool_path(options.curl, platform::SystemProgram::Curl);
    if (!curl) return err(UpdateError::of(Kind::InvokeCurl, curl.error().system_message()));
    auto file = platform::FileWriter::create_new(destination);
    if (!file) return err(UpdateError::of(Kind::WriteDownloadFailed, file.error().system_message()));

    // The limit holds while the bytes arrive, whether or not the server stated a size.
    std::uint64_t received = 0;
    std::optional<platform::OsError> write_error;
    auto run = platform::run_process_streaming(*curl, download_arguments(url, max_bytes), [&](std::string_view piece) {
        // received never exceeds max_bytes, so the subtraction cannot wrap. With a limit of 100
        // and 90 bytes received, a 20-byte piece is refused because 20 > 10, and none of it is
        // written.
        if (piece.size() > max_bytes - received) return false;
        received += piece.size();
        if (auto written = file->write(piece); !written) {
            write_error = std::move(written).error();
            return false;
        }
        return true;
    });
    // Every failure after the file was created closes it and deletes the partial download.
    auto fail = [&](UpdateError error) -> Result<void, UpdateError> {
        (void)file->finish();
        (void)platform::remove_file(destination);
        return err(std::move(error));
    };
    if (!run) return fail(UpdateError::of(Kind::InvokeCurl, run.error().system_message()));
    // A write error is reported ahead of the limit and curl's exit code, so the recorded cause is
    // the local one.
    if (write_error) return fail(UpdateError::of(Kind::WriteDownloadFailed, write_error->system_message()));
    if (run->output_limit_hit) return fail(UpdateError::of(Kind::DownloadTooLarge, std::to_string(max_bytes)));
    if (run->exit_code != 0) return fail(tool_failure(*run, Kind::DownloadFailed, Kind::DownloadFailedExit));
    if (auto closed = file->finish(); !closed) {
        return fail(UpdateError::of(Kind::WriteDownloadFailed, closed.error().system_message()));
    }
    return {};
}

Result<std::vector<std::string>, UpdateError> list_archive(const std::filesystem::path& archive,
                                                           const UpdaterOptions& options) {
    // Lines are split on '\n', a trailing '\r' is removed and empty lines are skipped, so
    // "a\r\nb\n" gives ["a", "b"].
    return run_tar({"-tf", common::path_to_utf8(archive)}, kMaxListingSize, options).transform([](std::string text) {
        std::vector<std::string> names;
        std::string_view rest = text;
        while (!rest.empty()) {
            const std::size_t newline = rest.find('\n');
            std::string_view line = rest.substr(0, newline);
            rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (!line.empty()) names.emplace_back(line);
        }
        return names;
    });
}

Result<std::string, UpdateError> extract_member(const std::filesystem::path& archive, std::string_view member,
                                                const UpdaterOptions& options) {
    // -xOf writes the single member to standard output, so it comes back as a string bounded by
    // kMaxExeSize and is never written under the archive's path.
    return run_tar({"-xOf", common::path_to_utf8(archive), std::string(member)}, kMaxExeSize, options);
}

std::optional<std::string> find_exe_member(const std::vector<std::string>& members) {
    // A root-level tindrale.exe is preferred over tindrale/tindrale.exe whatever the listing
    // order. Matching ignores ASCII case, and the name is returned as listed so tar gets the exact
    // member name.
    for (const std::string_view wanted : {"tindrale.exe", "tindrale/tindrale.exe"}) {
        for (const std::string& name : members) {
            if (ascii_lower(name) == wanted) return name;
        }
    }
    return std::nullopt;
}

Result<std::string, UpdateError> sha256_file_hex(const std::filesystem::path& path) {
    auto file = platform::FileReader::open(path);
    if (!file) return err(UpdateError::of(Kind::HashOpenFailed, file.error().system_message()));
    auto hasher = platform::Sha256::create();
    if (!hasher) return err(UpdateError::of(Kind::HashReadFailed, hasher.error().system_message()));
    // The file is hashed in kHashBufferSize chunks until read returns 0, so memory use does not
    // grow with its size.
    std::vector<char> buffer(kHashBufferSize);
    for (;;) {
        auto n = file->read(buffer.data(), buffer.size());
        if (!n) return err(UpdateError::of(Kind::HashReadFailed, n.error().system_message()));
        if (*n == 0) break;
        if (auto u = hasher->update(buffer.data(), *n); !u) {
            return err(UpdateError::of(Kind::HashReadFailed, u.error().system_message()));
        }
    }
    return hasher->finish()
        .transform([](const platform::Sha256Digest& digest) { return platform::to_hex(digest); })
        .map_error([](const platform::OsError& e) { return UpdateError::of(Kind::HashReadFailed, e.system_message()); });
}

std::optional<std::string> find_sha256_entry(std::string_view list, std::string_view name) {
    if (list.starts_with("\xEF\xBB\xBF")) list.remove_prefix(3);
    const std::string wanted = ascii_lower(name);
    while (!list.empty()) {
        const std::size_t newline = list.find('\n');
        std::string_view line = list.substr(0, newline);
        list = newline == std::string_view::npos ? std::string_view() : list.substr(newline + 1);
        line = common::trim_unicode_white_space(line);
        if (line.empty()) continue;
        const auto split = find_white_space(line);
        // Each line must be a hash, white space and then a name. Lines with a malformed hash are
        // skipped.
        if (!split) return std::nullopt;  // a line that is a single word ends the search
        const std::string_view hash = common::trim_unicode_white_space(line.substr(0, split->offset));
        if (hash.size() != 64) continue;
        bool hex = true;
        for (const char c : hash) hex = hex && hex_digit_value(c) >= 0;
        if (!hex) continue;
        std::string_view file = common::trim_unicode_white_space(line.substr(split->offset + split->length));
        // The name loses a binary-mode '*', a leading "./" and any directory part, so "<hash>
        // *./dist/Tindrale.exe" matches tindrale.exe. The first match wins, and its hash is
        // returned in lowercase.
        if (file.starts_with("*")) file.remove_prefix(1);
        if (file.starts_with("./")) file.remove_prefix(2);
        const std::size_t slash = file.find_last_of("/\\");
        if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
        if (ascii_lower(file) != wanted) continue;
        return ascii_lower(hash);
    }
    return std::nullopt;
}

Result<void, UpdateError> check_staged_binary(std::string_view bytes) {
    // Only a minimum size and the two-byte "MZ" header are checked here; the bytes themselves are
    // tied to the release by the sums hash.
    if (bytes.size() < kMinExeSize) return err(UpdateError::of(Kind::StagedTooSmall));
    if (!bytes.starts_with("MZ")) return err(UpdateError::of(Kind::StagedNotExecutable));
    return {};
}

void download_and_stage(ReleaseInfo info, std::shared_ptr<ProgressCell> cell, const UpdaterOptions& options) {
    // run_guarded turns anything thrown into Unexpected with its message, so the last value this
    // call sets is either the staged result or a failure.
    cell->set(run_guarded(
        [&] {
            auto staged = stage(info, *cell, options);
            return staged ? std::move(staged).value() : UpdateProgress::failed(std::move(staged).error());
        },
        [](std::string what) { return UpdateProgress::failed(UpdateError::of(Kind::Unexpected, std::move(what))); }));
    cell.reset();
}

std::shared_ptr<ProgressCell> start_update_install(const ReleaseInfo& info, const UpdaterOptions& options) {
    // The cell starts out downloading and is returned even if the worker cannot start, in which
    // case it already holds InstallThreadFailed. The worker captures its own copies of info,
    // options and the cell pointer.
    auto cell = std::make_shared<ProgressCell>(UpdateProgress::downloading());
    auto started = options.launch_worker(std::string(kInstallThreadName),
                                         [info, cell, options] { download_and_stage(info, cell, options); });
    if (!started) {
        cell->set(UpdateProgress::failed(UpdateError::of(Kind::InstallThreadFailed, started.error().to_string())));
    }
    return cell;
}

}  // namespace tindrale::updater
