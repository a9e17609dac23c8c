// Arbitrary bytes as a settings file and as clipboard profile text. Whatever reads must write,
// and what is written must read back to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/reader.h"
#include "config/store.h"

using namespace tindrale::config;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto cfg = read_app_config_text(text);
    if (cfg) {
        normalize(cfg.value());
        auto written = settings_to_toml(cfg.value());
        if (!written) std::abort();
        auto back = read_app_config_text(written.value());
        if (!back) std::abort();
        auto again = settings_to_toml(back.value());
        if (!again || again.value() != written.value()) std::abort();
    }

    const std::vector<NamedProfile> existing{{"Default", std::nullopt, {}}, {"Imported", std::nullopt, {}}};
    auto imported = profile_from_toml(text, existing);
    if (imported) {
        for (const auto& p : existing)
            if (p.name == imported->name) std::abort();
        auto exported = profile_to_toml(imported.value());
        if (!exported) std::abort();
        // Escapes can make the written text longer than the import takes.
        if (exported->size() > kMaxProfileTextSize) return 0;
        auto reimported = profile_from_toml(exported.value(), {});
        if (!reimported || reimported->name != imported->name) std::abort();
        auto re_exported = profile_to_toml(reimported.value());
        if (!re_exported || re_exported.value() != exported.value()) std::abort();
    }
    return 0;
}
