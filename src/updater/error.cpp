/*
 * Maps each UpdateError kind to its display text. kTexts is indexed by the enumerator's numeric
 * value, so its entries must keep exactly the order of UpdateError::Kind. Its size is taken from
 * the last enumerator, ElevatedStepFailed, so a new kind needs its text at the matching position
 * and the array bound checked.
 */
#include "updater/error.h"

#include <array>

#include "updater/text.h"

namespace tindrale::updater {
namespace {

using Kind = UpdateError::Kind;

// One display text per kind, in the order of the enumeration; "{}" takes the detail.
constexpr std::array<std::string_view, static_cast<std::size_t>(Kind::ElevatedStepFailed) + 1> kTexts = {
    "Failed to invoke curl.exe: {}",
    "Update check failed: {}",
    "Update check failed (exit {})",
    "Invalid UTF-8 from GitHub API: {}",
    "Expected JSON string",
    "Unterminated JSON string",
    "Unterminated JSON escape",
    "Invalid UTF-8 in JSON string: {}",
    "Latest release is marked as draft or prerelease",
    "Release response missing tag_name",
    "Unsupported release version tag: {}",
    "Release is missing the Windows x64 zip asset",
    "Release is missing SHA256SUMS.txt",
    "Update check failed: response larger than {} bytes",
    "Failed to start update check: {}",
    "Refusing to open untrusted release URL",
    "Failed to open release notes in browser",
    "Updates are installed by the Windows build only",
    "Refusing to download update from untrusted URL",
    "Invalid release tag",
    "Failed to create temp update folder: {}",
    "Invalid temporary download path",
    "Download failed: {}",
    "Download failed (exit {})",
    "Download failed: file larger than {} bytes",
    "Failed to write download: {}",
    "Failed to read SHA256SUMS.txt: {}",
    "SHA256SUMS.txt has no entry for {}",
    "SHA256SUMS.txt has no entry for tindrale.exe",
    "Failed to hash file: {}",
    "Failed while hashing file: {}",
    "Downloaded archive failed SHA-256 verification",
    "Failed to invoke tar.exe: {}",
    "Extraction failed: {}",
    "Extraction failed (exit {})",
    "Extraction failed: output larger than {} bytes",
    "Release archive did not contain tindrale.exe",
    "Extracted tindrale.exe is unexpectedly small",
    "Extracted tindrale.exe is not a valid Windows executable",
    "Extracted tindrale.exe failed SHA-256 verification",
    "Failed to write staged binary: {}",
    "Failed to start update download: {}",
    "Unexpected failure: {}",
    "Unable to resolve current exe path: {}",
    "Failed to read staged binary: {}",
    "Failed to remove previous backup binary: {}",
    "Failed to move running executable aside: {}",
    "Failed to copy updated executable into place: {}",
    "Updated binary installed, but failed to relaunch: {}",
    "Administrator permission was canceled or failed ({})",
    "Elevated update step failed (exit {})",
};

}  // namespace

std::string UpdateError::to_string() const {
    // Looks up the kind's text and passes it with detail to format_message, which fills the "{}"
    // placeholder. For example, kind CheckFailedExit with detail "22" gives "Update check failed
    // (exit 22)". Any kind that is a declared enumerator lies inside the array.
    return format_message(kTexts[static_cast<std::size_t>(kind)], detail);
}

}  // namespace tindrale::updater
