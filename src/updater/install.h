#pragma once
// Download, verification and staging of a release: the checksum list and the archive are
// fetched with curl into a private folder of this job, the archive is checked with SHA-256, the
// executable alone is unpacked with tar into memory, checked, and written into that folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/locked.h"
#include "common/result.h"
#include "platform/os_error.h"
#include "updater/error.h"
#include "updater/options.h"
#include "updater/release.h"

namespace tindrale::updater {

struct UpdateProgress {
    enum class State : std::uint8_t { Downloading, Verifying, Extracting, Ready, Failed };
    State state = State::Downloading;
    std::string version;                // Ready: the release's version
    std::filesystem::path staged_exe;   // Ready: the verified new executable
    std::string staged_sha256;          // Ready: its verified SHA-256, lower-case hex
    std::optional<UpdateError> error;   // Failed: what went wrong

    static UpdateProgress downloading() { return {}; }
    static UpdateProgress verifying() { return {State::Verifying}; }
    static UpdateProgress extracting() { return {State::Extracting}; }
    static UpdateProgress ready(std::string version, std::filesystem::path exe, std::string sha256) {
        return {State::Ready, std::move(version), std::move(exe), std::move(sha256), {}};
    }
    static UpdateProgress failed(UpdateError error) { return {State::Failed, {}, {}, {}, std::move(error)}; }
    // The failure's display text; empty unless Failed.
    std::string message() const { return error ? error->to_string() : std::string(); }
    bool operator==(const UpdateProgress&) const = default;
};

// The progress of one installation, shared by the window and the worker.
using ProgressCell = common::Locked<UpdateProgress>;

// A job's private folder, removed with everything in it when released unless the job hands it on.
class JobFolder {
public:
    explicit JobFolder(std::filesystem::path path) : path_(std::move(path)) {}
    JobFolder(const JobFolder&) = delete;
    JobFolder& operator=(const JobFolder&) = delete;
    ~JobFolder();
    const std::filesystem::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

// The kinds of job that get a folder of their own.
inline constexpr std::string_view kUpdateJob = "update";
inline constexpr std::string_view kInstallerJob = "installer";

// A new private folder for one job of this run under the staging root, named
// "<kind>-<run>-<label>-<random>" ("<kind>-<run>-<random>" without a label), where <run> names
// this run of the program. The job folders earlier runs left there (a job ended with the
// program, an update staged and never applied) are removed on the way; this run's job folders,
// anything not named like a job folder, files and links are left alone.
Result<std::filesystem::path, platform::OsError> create_job_folder(const UpdaterOptions& options, std::string_view kind,
                                                                   std::string_view label = {});

inline constexpr std::string_view kInstallThreadName = "kv-update-install";
inline constexpr std::string_view kExeName = "tindrale.exe";
inline constexpr std::string_view kSumsFileName = "SHA256SUMS.txt";
inline constexpr std::uint64_t kMinExeSize = 102400;
inline constexpr std::size_t kHashBufferSize = 65536;

// curl's arguments for downloading `url` to standard output, at most `max_bytes`.
std::vector<std::string> download_arguments(std::string_view url, std::uint64_t max_bytes);

// Downloads `url` with curl into `destination`, which must not exist yet, through the program's
// own reader: at `max_bytes` curl is ended. On any failure nothing is left at `destination`.
Result<void, UpdateError> curl_download(std::string_view url, const std::filesystem::path& destination,
                                        std::uint64_t max_bytes, const UpdaterOptions& options = {});

// The archive's member names, one per line of tar's listing.
Result<std::vector<std::string>, UpdateError> list_archive(const std::filesystem::path& archive,
                                                           const UpdaterOptions& options = {});

// One member's bytes, unpacked to standard output; at most kMaxExeSize.
Result<std::string, UpdateError> extract_member(const std::filesystem::path& archive, std::string_view member,
                                                const UpdaterOptions& options = {});

// The executable among the member names: tindrale.exe at the top, else in the folder Tindrale
// (letter case aside).
std::optional<std::string> find_exe_member(const std::vector<std::string>& members);

// 64 lower-case hexadecimal digits, reading the file in blocks of kHashBufferSize bytes.
Result<std::string, UpdateError> sha256_file_hex(const std::filesystem::path& path);

// The lower-cased hash listed for `name` in a checksum list ("<hash>  <name>" or
// "<hash> *<name>"; folders before the name are ignored, the name compares without case).
std::optional<std::string> find_sha256_entry(std::string_view list, std::string_view name);

// At least kMinExeSize bytes beginning with "MZ".
Result<void, UpdateError> check_staged_binary(std::string_view bytes);

// The body of thread kv-update-install: writes Verifying, Extracting and then Ready or Failed.
// A build that cannot install the published release fails at once and touches nothing.
void download_and_stage(ReleaseInfo info, std::shared_ptr<ProgressCell> cell, const UpdaterOptions& options = {});

// Creates a cell holding Downloading and runs download_and_stage on thread kv-update-install.
// When the thread cannot be started the cell holds that failure at once.
std::shared_ptr<ProgressCell> start_update_install(const ReleaseInfo& info, const UpdaterOptions& options = {});

}  // namespace tindrale::updater
