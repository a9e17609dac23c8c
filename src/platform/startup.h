#pragma once
// What the program's start-up asks of the system besides the single instance: waiting for a
// previous process, the application user model id, the HidHide control device and the request
// to end the program.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tindrale::platform {

// First thing in the process: libraries are loaded from the system folder only, so a library
// placed beside the executable is never picked up (nothing to do on Linux).
void harden_library_search();

// Waits until the process ends or the time-out passes; nothing when it cannot be opened.
void wait_for_process_end(std::uint32_t pid, std::chrono::milliseconds timeout);

// Registers the id under HKCU\Software\Classes\AppUserModelId\{id} (DisplayName, and IconUri when
// an icon path is given), renames the shell's generated ids of this executable to the display
// name, and sets the id for the process. The error text of the last step, none on success.
// Linux has no such registry: nothing to do.
std::optional<std::string> register_app_user_model_id(const std::string& id, const std::string& display_name,
                                                      const std::optional<std::filesystem::path>& icon);

// The id the process runs under; none when unset (always none on Linux).
std::optional<std::string> process_app_user_model_id();

// Whether the HidHide control device opens (never on Linux).
bool hidhide_present();

// Holds back the system's requests to end the program (SIGINT and SIGTERM on Linux) for every
// thread started afterwards, so that on_termination_request can take them. Called first thing.
void hold_termination_requests();

// Calls `on_request` once on a thread of its own when the system asks the program to end
// (SIGINT or SIGTERM on Linux; console close or Ctrl+C on Windows). Installed once per process.
void on_termination_request(std::function<void()> on_request);

}  // namespace tindrale::platform
