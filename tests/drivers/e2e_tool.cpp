// Runs one ViGEmBus installer job with the production curl: e2e_tool API_ORIGIN WEB_ORIGIN TEMP_ROOT.
// The signature check passes and the "start" reads the held file, so the line printed names the
// SHA-256 of the bytes that would have run.
#include <iostream>

#include "drivers/installer.h"
#include "platform/fs.h"
#include "platform/sha256.h"

using namespace tindrale;

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    drivers::InstallerOptions options;
    options.api_origin = argv[1];
    options.web_origin = argv[2];
    options.temp_root = std::filesystem::path(argv[3]);
    options.can_run_installers = true;  // what the Windows build does, with the Linux tools
    options.verify_signature = [](const platform::HeldFile&) -> Result<void, platform::OsError> { return {}; };
    std::string started;
    options.open_and_wait = [&](const platform::HeldFile& file) -> Result<void, platform::OsError> {
        started = platform::sha256_hex(platform::read_file(file.launch_path()).value_or("")).value_or("");
        return {};
    };
    auto job = std::make_shared<drivers::DriverInstallJob>();
    drivers::download_and_run_installer(job, drivers::DriverKind::ViGEmBus, options);
    const drivers::DriverInstallState state = job->read();
    if (state.kind == drivers::DriverInstallState::Kind::Finished) {
        std::cout << "driver: started " << started << "\n";
    } else {
        std::cout << "driver: failed " << state.message() << "\n";
    }
    return 0;
}
