#pragma once
// Whether this build can install the program's published release over itself.

namespace tindrale::platform {

// The published release is the Windows x64 build: true on Windows; false on Linux, where that
// archive holds no program that could replace this one.
bool can_install_published_release();

// The drivers' installers are Windows programs: true on Windows; false on Linux, where none of
// them could run.
bool can_run_driver_installers();

}  // namespace tindrale::platform
