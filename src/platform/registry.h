#pragma once
// Read-only probes of the system registry (Windows); Linux has none, so every key is missing.

#include <string_view>

namespace tindrale::platform {

// Whether HKEY_LOCAL_MACHINE\`subkey` opens with KEY_READ.
bool local_machine_key_opens(std::string_view subkey);

}  // namespace tindrale::platform
