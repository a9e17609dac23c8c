#pragma once
// The failures of the release check, the staging of an update and its installation. Each kind
// has one display text; `detail` fills its placeholder (a system or tool text, a name, a number).

#include <cstdint>
#include <string>
#include <string_view>

namespace tindrale::updater {

struct UpdateError {
    enum class Kind : std::uint8_t {
        // release check
        InvokeCurl,               // system text
        CheckFailed,              // curl's error text
        CheckFailedExit,          // exit code
        InvalidUtf8FromApi,       // decoder text
        ExpectedJsonString,
        UnterminatedJsonString,
        UnterminatedJsonEscape,
        InvalidUtf8InJsonString,  // decoder text
        DraftOrPrerelease,
        MissingTagName,
        UnsupportedVersionTag,    // the tag
        MissingZipAsset,
        MissingSumsAsset,
        ResponseTooLarge,         // the limit in bytes
        CheckThreadFailed,        // system text
        UntrustedReleaseUrl,
        OpenReleaseNotesFailed,
        // download, verification and staging
        InstallNotSupported,
        UntrustedUpdateUrl,
        InvalidReleaseTag,
        CreateUpdateFolderFailed,  // system text
        InvalidDownloadPath,
        DownloadFailed,            // curl's error text
        DownloadFailedExit,        // exit code
        DownloadTooLarge,          // the limit in bytes
        WriteDownloadFailed,       // system text
        ReadSumsFailed,            // reason
        NoSumsEntry,               // the archive's name
        NoExeSumsEntry,
        HashOpenFailed,            // system text
        HashReadFailed,            // system text
        ArchiveHashMismatch,
        InvokeTar,                 // system text
        ExtractionFailed,          // tar's error text
        ExtractionFailedExit,      // exit code
        ExtractionTooLarge,        // the limit in bytes
        ExeNotInArchive,
        StagedTooSmall,
        StagedNotExecutable,
        ExeHashMismatch,
        WriteStagedFailed,         // system text
        InstallThreadFailed,       // system text
        Unexpected,                // what was thrown
        // installation
        ResolveExeFailed,          // system text
        ReadStagedFailed,          // system text
        RemoveBackupFailed,        // system text
        MoveAsideFailed,           // system text
        CopyIntoPlaceFailed,       // system text
        RelaunchFailed,            // system text
        ElevationFailed,           // the error with its HRESULT
        ElevatedStepFailed,        // exit code
    };

    Kind kind = Kind::Unexpected;
    std::string detail;

    static UpdateError of(Kind kind, std::string detail = {}) { return {kind, std::move(detail)}; }

    std::string to_string() const;
    bool operator==(const UpdateError&) const = default;
};

}  // namespace tindrale::updater
