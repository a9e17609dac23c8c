/*
 * Reads environment variables and derives the folder for application data from them.
 */
#include "platform/env.h"

#include <unistd.h>

#include <cstdlib>

namespace tindrale::platform {

std::optional<std::string> get_env(std::string_view name) {
    // The name is copied into a std::string because getenv needs a null-terminated string, which a
    // string_view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> app_data_folder() {
    for (const char* name : {"APPDATA", "XDG_CONFIG_HOME"}) {
        // APPDATA comes first, then XDG_CONFIG_HOME, then HOME/.config. A variable that is set but
        // empty counts as unset, so with all three empty the result is nullopt.
        if (auto v = get_env(name); v && !v->empty()) return std::filesystem::path(*v);
    }
    if (auto home = get_env("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".config";
    }
    return std::nullopt;
}

bool has_standard_output() { return true; }

}  // namespace tindrale::platform
