// The configuration the engine and the settings file last took, and the size check that keeps
// every edit within what the loader reads back.

#include <utility>

#include <fmt/format.h>

#include "config/store.h"
#include "ui/shell/actions.h"

namespace tindrale::ui {

namespace {

// A live edit rewrites a few numbers and flags of one profile: far less than this, so a
// configuration this far below the limit needs no layout to know that the edit fits.
constexpr std::size_t kLiveEditMargin = std::size_t{64} << 10;

}  // namespace

void TindraleView::accept_config() {
    // The copy is made with room for one more profile and kept as the working configuration, so
    // that a new profile the file then has no room for does not first move every other one.
    config::AppConfig working;
    working.profiles.reserve(config.profiles.size() + 1);
    working = config;
    accepted_config = std::exchange(config, std::move(working));
    accepted_text_size.reset();
    engine_has_live_edit = false;
}

void TindraleView::refuse_oversized_edit() {
    config = accepted_config;
    // A drag may have handed the engine part of the refused edit already. Otherwise the engine
    // holds the accepted configuration: handing it every profile again would cost as much as
    // copying them all.
    if (engine && engine_has_live_edit) engine->apply_config(config);
    engine_has_live_edit = false;
    dragging_slider = kNone8;
    picker_dragging = false;
    sync_lightbar_hsv();
    show_error(texts::kSettingsTooLarge);
}

bool TindraleView::write_accepted(const Result<std::string, config::SaveError>& text) {
    accepted_config = config;
    accepted_text_size = text ? std::optional<std::size_t>(text.value().size()) : std::nullopt;
    engine_has_live_edit = false;
    auto saved = text ? services->save_config(config, text.value()) : Result<void, config::SaveError>(err(text.error()));
    if (!saved) show_error(fmt::format(fmt::runtime(texts::kSaveFailed), saved.error().to_string()));
    return saved.ok();
}

bool TindraleView::apply_live_edit() {
    if (!accepted_text_size) {
        auto text = config::settings_file_text(accepted_config);
        accepted_text_size = text ? text.value().size() : config::kMaxSettingsFileSize;
    }
    if (*accepted_text_size > config::kMaxSettingsFileSize - kLiveEditMargin) {
        if (auto text = config::settings_file_text(config); !text && text.error().too_large()) {
            refuse_oversized_edit();
            return false;
        }
    }
    if (engine) {
        engine->apply_config(config);
        engine_has_live_edit = true;
    }
    return true;
}

}  // namespace tindrale::ui
