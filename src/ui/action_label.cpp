/*
 * Builds the short display text of a button action by visiting the action's variant with one
 * lambda per alternative. Key actions and one-step macros take their text from the keyboard
 * module's hotkey text. Media keys index a fixed label table, and an out-of-range value gets the
 * first label.
 */
#include "ui/action_label.h"

#include <algorithm>
#include <array>
#include <variant>

#include <fmt/format.h>

#include "engine/session/keyboard.h"

namespace tindrale::ui {

namespace {
// Indexed by the MediaKey value, so the order of these labels must follow the order of the
// enumeration.
constexpr std::array<std::string_view, 6> kMediaLabels{"Vol +", "Vol -", "Mute", "Play/Pause", "Next", "Prev"};

// Inherits every lambda's call operator, so std::visit can pick the lambda that matches each
// variant alternative.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduction guide, so Overloaded{...} can be built from lambdas without naming their types.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

std::string_view media_key_label(config::MediaKey key) {
    const auto index = static_cast<std::size_t>(key);
    // A value outside the enumeration cannot come from the settings reader; show the first label
    // rather than read past the table.
    return index < kMediaLabels.size() ? kMediaLabels[index] : kMediaLabels[0];
}

std::string action_label(const config::ButtonAction& action) {
    using A = config::ButtonAction;
    return std::visit(Overloaded{
                          [](const A::None&) { return std::string("None"); },
                          [](const A::Key& key) {
                              std::string text = engine::keyboard::hotkey_text(key.vk, key.modifiers);
                              // The hold flag only appends a suffix; the key and modifier text
                              // stays the same.
                              if (key.hold) text += " (Hold)";
                              return text;
                          },
                          [](const A::Media& media) { return std::string(media_key_label(media.key)); },
                          [](const A::Macro& macro) {
                              if (macro.len == 0) return std::string("Macro (empty)");
                              // A single step shows that step's key. A macro with more steps shows
                              // only a count, capped at kMacroSlots, so a len above the slot count
                              // reads as the slot count.
                              if (macro.len == 1) {
                                  const config::MacroStep& first = macro.steps[0];
                                  return fmt::format("Macro: {}", engine::keyboard::hotkey_text(first.vk, first.modifiers));
                              }
                              return fmt::format("Macro ({} steps)",
                                                 std::min<std::size_t>(macro.len, config::kMacroSlots));
                          },
                      },
                      action.value);
}

}  // namespace tindrale::ui
