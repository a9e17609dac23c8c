#pragma once
// The title bar's message pill and the update banner.

#include <cstddef>
#include <optional>
#include <string>

#include "ui/shell/view.h"

namespace tindrale::ui {

enum class MessageTone : std::uint8_t { Red, Amber };

struct BannerMessage {
    std::string text;
    MessageTone tone = MessageTone::Amber;
    bool operator==(const BannerMessage&) const = default;
};

// More of a message than the widest title bar shows is never laid out.
inline constexpr std::size_t kMostMessageCharacters = 512;

// The engine's start error, else the toast, else the selected controller's low-battery notice,
// on one line of at most kMostMessageCharacters characters.
std::optional<BannerMessage> title_message(const TindraleView& view);
gui::Element message_pill(const BannerMessage& message);

// The progress pill's text for an installation's progress.
const char* install_progress_text(const updater::UpdateProgress& progress);

// Listeners of the update banner.
void on_open_release_notes(TindraleView& view, const std::string& url, Cx& cx);
void on_install_update(TindraleView& view, Cx& cx);

}  // namespace tindrale::ui
