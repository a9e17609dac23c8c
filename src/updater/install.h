#pragma once
// Download, verification and staging of a release: the checksum list and the archive are
// fetched with curl, the archive is checked with SHA-256 and unpacked with tar, and the new
// executable is checked and left in a temporary folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/os_error.h"
#include "updater/options.h"
#include "updater/release.h"

namespace tindrale::updater {

struct UpdateProgress {
    enum class State : std::uint8_t { Downloading, Verifying, Extracting, Ready, Failed };
    State state = State::Downloading;
    std::string version;                // Ready: the release's version
    std::filesystem::path staged_exe;   // Ready: the verified new executable
    std::string staged_sha256;          // Ready: its verified SHA-256, lower-case hex
    std::string message;                // Failed: what went wrong

    static UpdateProgress downloading() { return {}; }
    static UpdateProgress verifying() { return {State::Verifying}; }
    static UpdateProgress extracting() { return {State::Extracting}; }
    static UpdateProgress ready(std::string version, std::filesystem::path exe, std::string sha256) {
        return {State::Ready, std::move(version), std::move(exe), std::move(sha256), {}};
    }
    static UpdateProgress failed(std::string message) { return {State::Failed, {}, {}, {}, std::move(message)}; }
    bool operator==(const UpdateProgress&) const = default;
};

// The progress of one installation, shared by the window and the worker.
class ProgressCell {
public:
    explicit ProgressCell(UpdateProgress initial = {}) : value_(std::move(initial)) {}
    void set(UpdateProgress value);
    UpdateProgress get() const;

private:
    mutable std::mutex mutex_;
    UpdateProgress value_;
};

UpdateProgress snapshot_progress(const ProgressCell& cell);

inline constexpr std::string_view kInstallThreadName = "kv-update-install";
inline constexpr std::string_view kExeName = "tindrale.exe";
inline constexpr std::string_view kSumsFileName = "SHA256SUMS.txt";
inline constexpr std::uint64_t kMinExeSize = 102400;
inline constexpr std::size_t kHashBufferSize = 65536;

inline constexpr std::string_view kUntrustedUpdateUrl = "Refusing to download update from untrusted URL";
inline constexpr std::string_view kInvalidReleaseTag = "Invalid release tag";
inline constexpr std::string_view kCreateUpdateFolderFailed = "Failed to create temp update folder: {}";
inline constexpr std::string_view kInvalidDownloadPath = "Invalid temporary download path";
inline constexpr std::string_view kDownloadFailedText = "Download failed: {}";
inline constexpr std::string_view kDownloadFailedExit = "Download failed (exit {})";
inline constexpr std::string_view kReadSumsFailed = "Failed to read SHA256SUMS.txt: {}";
inline constexpr std::string_view kNoSumsEntry = "SHA256SUMS.txt has no entry for {}";
inline constexpr std::string_view kNoExeSumsEntry = "SHA256SUMS.txt has no entry for tindrale.exe";
inline constexpr std::string_view kHashOpenFailed = "Failed to hash file: {}";
inline constexpr std::string_view kHashReadFailed = "Failed while hashing file: {}";
inline constexpr std::string_view kArchiveHashMismatch = "Downloaded archive failed SHA-256 verification";
inline constexpr std::string_view kCreateExtractFolderFailed = "Failed to create extract folder: {}";
inline constexpr std::string_view kInvokeTarFailed = "Failed to invoke tar.exe: {}";
inline constexpr std::string_view kExtractionFailedText = "Extraction failed: {}";
inline constexpr std::string_view kExtractionFailedExit = "Extraction failed (exit {})";
inline constexpr std::string_view kExeNotInArchive = "Release archive did not contain tindrale.exe";
inline constexpr std::string_view kStagedUnreadable = "Staged binary unreadable: {}";
inline constexpr std::string_view kStagedTooSmall = "Extracted tindrale.exe is unexpectedly small";
inline constexpr std::string_view kStagedOpenFailed = "Failed to open staged binary: {}";
inline constexpr std::string_view kStagedHeaderFailed = "Failed to read staged binary header: {}";
inline constexpr std::string_view kStagedNotExecutable = "Extracted tindrale.exe is not a valid Windows executable";
inline constexpr std::string_view kExeHashMismatch = "Extracted tindrale.exe failed SHA-256 verification";
inline constexpr std::string_view kInstallThreadFailed = "Failed to start update download: {}";

std::string missing_exe_checksum_error();
std::string extract_dir_error(std::string_view system_text);
std::string exe_not_in_archive_error();
std::string read_sums_error(std::string_view reason);

// options.temp_root, else the user's temporary folder.
Result<std::filesystem::path, platform::OsError> resolve_temp_root(const UpdaterOptions& options);

// The folder of one release: <temp>/Tindrale/updates/<tag>.
std::filesystem::path update_folder(const std::filesystem::path& temp_root, std::string_view sanitized_tag);

std::vector<std::string> download_arguments(std::string_view destination, std::string_view url);

// Runs curl's download of `url` into `destination`, the path as text.
Result<void, std::string> run_curl_download(const std::filesystem::path& curl, std::string_view destination,
                                            std::string_view url);
Result<void, std::string> curl_download(std::string_view url, const std::filesystem::path& destination,
                                        const UpdaterOptions& options = {});
Result<void, std::string> extract_with_tar(const std::filesystem::path& archive,
                                           const std::filesystem::path& destination,
                                           const UpdaterOptions& options = {});

// 64 lower-case hexadecimal digits, reading the file in blocks of kHashBufferSize bytes.
Result<std::string, std::string> sha256_file_hex(const std::filesystem::path& path);

// The lower-cased hash listed for `name` in a checksum list ("<hash>  <name>" or
// "<hash> *<name>"; folders before the name are ignored, the name compares without case).
std::optional<std::string> find_sha256_entry(std::string_view list, std::string_view name);

// tindrale.exe in the folder, else in its subfolder Tindrale.
std::optional<std::filesystem::path> find_extracted_exe(const std::filesystem::path& folder);

Result<void, std::string> check_staged_binary(const std::filesystem::path& path);

// The body of thread kv-update-install: writes Verifying, Extracting and then Ready or Failed.
void download_and_stage(ReleaseInfo info, std::shared_ptr<ProgressCell> cell, const UpdaterOptions& options = {});

// Creates a cell holding Downloading and runs download_and_stage on thread kv-update-install.
// When the thread cannot be started the cell holds that failure at once.
std::shared_ptr<ProgressCell> start_update_install(const ReleaseInfo& info, const UpdaterOptions& options = {});

}  // namespace tindrale::updater
