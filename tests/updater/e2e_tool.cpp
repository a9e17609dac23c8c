// Runs the release check and, when it finds a release, the download, verification and staging
// with the production tools: e2e_tool API_ORIGIN WEB_ORIGIN TEMP_ROOT. One result line each.
#include <iostream>

#include "updater/install.h"
#include "updater/release.h"

using namespace tindrale::updater;

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    UpdaterOptions options;
    options.api_origin = argv[1];
    options.web_origin = argv[2];
    options.temp_root = std::filesystem::path(argv[3]);
    options.can_install = true;  // what the Windows build does, with the Linux tools
    auto slot = std::make_shared<CheckSlot>();
    check_latest_release(slot, options);
    auto result = slot->take();
    if (!result) return 3;
    if (!result->ok()) {
        std::cout << "check: error " << result->error().to_string() << "\n";
        return 0;
    }
    if (!result->value()) {
        std::cout << "check: uptodate\n";
        return 0;
    }
    const ReleaseInfo info = *result->value();
    std::cout << "check: release " << info.version << " " << info.zip_name << "\n";
    auto cell = std::make_shared<ProgressCell>();
    download_and_stage(info, cell, options);
    const UpdateProgress p = cell->read();
    if (p.state == UpdateProgress::State::Ready) {
        std::cout << "stage: ready " << p.staged_exe.string() << " " << p.staged_sha256 << "\n";
    } else {
        std::cout << "stage: failed " << p.message() << "\n";
    }
    return 0;
}
