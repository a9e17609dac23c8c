#include "updater/install.h"

#include "common/utf.h"
#include "platform/file_ops.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/system_paths.h"
#include "updater/text.h"

namespace tindrale::updater {
namespace {

constexpr std::string_view kProductFolder = "Tindrale";
constexpr std::string_view kUpdatesFolder = "updates";
constexpr std::string_view kExtractedFolder = "extracted";
constexpr std::string_view kUnexpectedEnd = "unexpected end of file";

std::filesystem::path child(const std::filesystem::path& folder, std::string_view name) {
    return folder / common::path_from_utf8(name);
}

}  // namespace

void ProgressCell::set(UpdateProgress value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
}

UpdateProgress ProgressCell::get() const {
    std::lock_guard lock(mutex_);
    return value_;
}

UpdateProgress snapshot_progress(const ProgressCell& cell) { return cell.get(); }

std::string missing_exe_checksum_error() { return std::string(kNoExeSumsEntry); }
std::string extract_dir_error(std::string_view system_text) {
    return format_message(kCreateExtractFolderFailed, system_text);
}
std::string exe_not_in_archive_error() { return std::string(kExeNotInArchive); }
std::string read_sums_error(std::string_view reason) { return format_message(kReadSumsFailed, reason); }

Result<std::filesystem::path, platform::OsError> resolve_temp_root(const UpdaterOptions& options) {
    if (options.temp_root) return *options.temp_root;
    return platform::temp_folder();
}

std::filesystem::path update_folder(const std::filesystem::path& temp_root, std::string_view sanitized_tag) {
    return child(child(child(temp_root, kProductFolder), kUpdatesFolder), sanitized_tag);
}

std::vector<std::string> download_arguments(std::string_view destination, std::string_view url) {
    return {"-fsSL", "--retry", "2", "--connect-timeout", "15", "--max-time", "180", "-H", "User-Agent: Tindrale",
            "-o", std::string(destination), std::string(url)};
}

Result<void, std::string> run_curl_download(const std::filesystem::path& curl, std::string_view destination,
                                            std::string_view url) {
    auto run = platform::run_process(curl, download_arguments(destination, url));
    if (!run) return err(format_message(kInvokeCurlFailed, run.error().system_message()));
    if (run->exit_code != 0) {
        return err(tool_failure_text(run->standard_error, run->exit_code, kDownloadFailedText, kDownloadFailedExit));
    }
    return {};
}

Result<void, std::string> curl_download(std::string_view url, const std::filesystem::path& destination,
                                        const UpdaterOptions& options) {
    const auto path = common::path_to_utf8_strict(destination);
    if (!path) return err(std::string(kInvalidDownloadPath));
    return run_curl_download(options.curl, *path, url);
}

Result<void, std::string> extract_with_tar(const std::filesystem::path& archive,
                                           const std::filesystem::path& destination, const UpdaterOptions& options) {
    auto run = platform::run_process(options.tar, {"-xf", common::path_to_utf8(archive), "-C", common::path_to_utf8(destination)});
    if (!run) return err(format_message(kInvokeTarFailed, run.error().system_message()));
    if (run->exit_code != 0) {
        return err(tool_failure_text(run->standard_error, run->exit_code, kExtractionFailedText, kExtractionFailedExit));
    }
    return {};
}

Result<std::string, std::string> sha256_file_hex(const std::filesystem::path& path) {
    auto file = platform::FileReader::open(path);
    if (!file) return err(format_message(kHashOpenFailed, file.error().system_message()));
    auto hasher = platform::Sha256::create();
    if (!hasher) return err(format_message(kHashReadFailed, hasher.error().system_message()));
    std::vector<char> buffer(kHashBufferSize);
    for (;;) {
        auto n = file->read(buffer.data(), buffer.size());
        if (!n) return err(format_message(kHashReadFailed, n.error().system_message()));
        if (*n == 0) break;
        if (auto u = hasher->update(buffer.data(), *n); !u) {
            return err(format_message(kHashReadFailed, u.error().system_message()));
        }
    }
    auto digest = hasher->finish();
    if (!digest) return err(format_message(kHashReadFailed, digest.error().system_message()));
    return platform::to_hex(*digest);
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
        if (!split) return std::nullopt;  // a line that is a single word ends the search
        const std::string_view hash = common::trim_unicode_white_space(line.substr(0, split->offset));
        if (hash.size() != 64) continue;
        bool hex = true;
        for (const char c : hash) hex = hex && hex_digit_value(c) >= 0;
        if (!hex) continue;
        std::string_view file = common::trim_unicode_white_space(line.substr(split->offset + split->length));
        if (file.starts_with("*")) file.remove_prefix(1);
        if (file.starts_with("./")) file.remove_prefix(2);
        const std::size_t slash = file.find_last_of("/\\");
        if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
        if (ascii_lower(file) != wanted) continue;
        return ascii_lower(hash);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_extracted_exe(const std::filesystem::path& folder) {
    const std::filesystem::path direct = child(folder, kExeName);
    if (platform::is_existing_file(direct)) return direct;
    const std::filesystem::path nested = child(child(folder, kProductFolder), kExeName);
    if (platform::is_existing_file(nested)) return nested;
    return std::nullopt;
}

Result<void, std::string> check_staged_binary(const std::filesystem::path& path) {
    auto info = platform::file_info(path);
    if (!info) return err(format_message(kStagedUnreadable, info.error().system_message()));
    if (info->size < kMinExeSize) return err(std::string(kStagedTooSmall));
    auto file = platform::FileReader::open(path);
    if (!file) return err(format_message(kStagedOpenFailed, file.error().system_message()));
    char header[2];
    std::size_t have = 0;
    while (have < sizeof header) {
        auto n = file->read(header + have, sizeof header - have);
        if (!n) return err(format_message(kStagedHeaderFailed, n.error().system_message()));
        if (*n == 0) return err(format_message(kStagedHeaderFailed, kUnexpectedEnd));
        have += *n;
    }
    if (header[0] != 'M' || header[1] != 'Z') return err(std::string(kStagedNotExecutable));
    return {};
}

void download_and_stage(ReleaseInfo info, std::shared_ptr<ProgressCell> cell, const UpdaterOptions& options) {
    const UpdateProgress outcome = [&]() -> UpdateProgress {
        const std::string download_prefix = trusted_download_prefix(options.web_origin);
        for (const std::string* url : {&info.zip_url, &info.sums_url}) {
            if (!url->starts_with(download_prefix) || !is_safe_url(*url)) {
                return UpdateProgress::failed(std::string(kUntrustedUpdateUrl));
            }
        }
        const std::string tag = sanitize_file_name(info.tag);
        if (tag.empty()) return UpdateProgress::failed(std::string(kInvalidReleaseTag));

        auto temp_root = resolve_temp_root(options);
        if (!temp_root) {
            return UpdateProgress::failed(format_message(kCreateUpdateFolderFailed, temp_root.error().system_message()));
        }
        const std::filesystem::path work = update_folder(*temp_root, tag);
        (void)platform::remove_folder_tree(work);
        if (auto made = platform::create_folders(work); !made) {
            return UpdateProgress::failed(format_message(kCreateUpdateFolderFailed, made.error().system_message()));
        }
        const std::filesystem::path sums_path = child(work, kSumsFileName);
        const std::filesystem::path archive = child(work, info.zip_name);
        if (auto d = curl_download(info.sums_url, sums_path, options); !d) return UpdateProgress::failed(d.error());
        if (auto d = curl_download(info.zip_url, archive, options); !d) return UpdateProgress::failed(d.error());

        cell->set(UpdateProgress::verifying());
        auto sums = platform::read_file(sums_path);
        if (!sums) return UpdateProgress::failed(read_sums_error(sums.error().system_message()));
        if (auto utf8 = common::utf8_to_utf16_strict(*sums); !utf8) {
            return UpdateProgress::failed(read_sums_error(utf8.error().to_string()));
        }
        const auto zip_hash = find_sha256_entry(*sums, info.zip_name);
        if (!zip_hash) return UpdateProgress::failed(format_message(kNoSumsEntry, info.zip_name));
        const auto exe_hash = find_sha256_entry(*sums, kExeName);
        if (!exe_hash) return UpdateProgress::failed(missing_exe_checksum_error());

        auto archive_hash = sha256_file_hex(archive);
        if (!archive_hash) return UpdateProgress::failed(archive_hash.error());
        if (*archive_hash != *zip_hash) {
            (void)platform::remove_folder_tree(work);
            return UpdateProgress::failed(std::string(kArchiveHashMismatch));
        }

        cell->set(UpdateProgress::extracting());
        const std::filesystem::path extracted = child(work, kExtractedFolder);
        if (auto made = platform::create_folders(extracted); !made) {
            return UpdateProgress::failed(extract_dir_error(made.error().system_message()));
        }
        if (auto x = extract_with_tar(archive, extracted, options); !x) return UpdateProgress::failed(x.error());
        const auto exe = find_extracted_exe(extracted);
        if (!exe) return UpdateProgress::failed(exe_not_in_archive_error());
        if (auto c = check_staged_binary(*exe); !c) return UpdateProgress::failed(c.error());
        auto staged_hash = sha256_file_hex(*exe);
        if (!staged_hash) return UpdateProgress::failed(staged_hash.error());
        if (*staged_hash != *exe_hash) {
            (void)platform::remove_folder_tree(work);
            return UpdateProgress::failed(std::string(kExeHashMismatch));
        }
        (void)platform::remove_file(archive);
        return UpdateProgress::ready(info.version, *exe, *staged_hash);
    }();
    cell->set(outcome);
    cell.reset();
}

std::shared_ptr<ProgressCell> start_update_install(const ReleaseInfo& info, const UpdaterOptions& options) {
    auto cell = std::make_shared<ProgressCell>(UpdateProgress::downloading());
    auto started = options.launch_worker(std::string(kInstallThreadName),
                                         [info, cell, options] { download_and_stage(info, cell, options); });
    if (!started) cell->set(UpdateProgress::failed(format_message(kInstallThreadFailed, started.error())));
    return cell;
}

}  // namespace tindrale::updater
