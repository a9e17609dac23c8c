#pragma once
// The entry that starts the program when the user signs in: the value "Tindrale" under the
// current user's Software\Microsoft\Windows\CurrentVersion\Run holding the executable's quoted
// path; on Linux an XDG autostart entry ($XDG_CONFIG_HOME or ~/.config, autostart/tindrale.desktop).

#include <string>

#include "common/result.h"

namespace tindrale::platform {

// Writes the entry for the running executable (on) or removes it (off; an absent entry is no
// error). The error text names the failing call.
Result<void, std::string> set_startup_entry(bool on);

// Whether the entry exists and is not empty.
bool startup_entry_present();

}  // namespace tindrale::platform
