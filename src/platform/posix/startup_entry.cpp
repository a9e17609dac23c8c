// The XDG autostart entry.

#include "platform/startup_entry.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/env.h"
#include "platform/system_paths.h"

namespace tindrale::platform {

namespace {

// XDG_CONFIG_HOME wins when it is set and non-empty; otherwise ~/.config is used, and without
// either there is no entry path.
std::optional<std::filesystem::path> entry_path() {
    if (auto config = get_env("XDG_CONFIG_HOME"); config && !config->empty())
        return std::filesystem::path(*config) / "autostart" / "tindrale.desktop";
    if (auto home = get_env("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".config" / "autostart" / "tindrale.desktop";
    return std::nullopt;
}

// A desktop entry's Exec value: the path quoted, with the characters the format escapes.
std::string exec_value(const std::string& path) {
    // Backslash escapes are written doubled because the desktop entry format unescapes string
    // values once before Exec quoting is read; for example, /a$b becomes "/a\\$b" in the file. A
    // percent sign is doubled because a single one starts a field code.
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
        if (c == '%') {
            out += "%%";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

Result<void, StartupEntryError> set_startup_entry(bool on) {
    const auto path = entry_path();
    if (!path) return err(StartupEntryError::no_config_folder());
    std::error_code ec;
    if (!on) {
        // Removing an entry that does not exist reports no error, so turning the entry off twice
        // succeeds.
        std::filesystem::remove(*path, ec);
        if (ec) return err(StartupEntryError::file_error(ec));
        return {};
    }
    auto exe = current_exe_path();
    if (!exe) return err(StartupEntryError::os_error(std::move(exe).error()));
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) return err(StartupEntryError::file_error(ec));
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=Tindrale\nExec=" << exec_value(exe.value().string())
        << "\nX-GNOME-Autostart-enabled=true\n";
    out.close();
    // Checked after close so that a failed flush also counts as not written.
    if (!out) return err(StartupEntryError::not_written(*path));
    return {};
}

bool startup_entry_present() {
    const auto path = entry_path();
    std::error_code ec;
    // file_size returns a huge value with ec set when the file is missing, so !ec is what rejects
    // that case; an empty file counts as absent.
    return path && std::filesystem::file_size(*path, ec) > 0 && !ec;
}

}  // namespace tindrale::platform
