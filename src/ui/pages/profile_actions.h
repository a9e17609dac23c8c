#pragma once
// The click actions of the Profiles page. Each addresses a profile by the name its control
// captured when the page was drawn.

#include <chrono>
#include <string>

#include "config/model.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

void on_new_profile(TindraleView& view, Cx& cx);
void on_duplicate_profile(TindraleView& view, const std::string& name, Cx& cx);
void on_activate_profile(TindraleView& view, const std::string& name, Cx& cx);
void on_reset_profile(TindraleView& view, const std::string& name, Cx& cx);
void on_link_profile(TindraleView& view, const std::string& name, const std::string& exe, Cx& cx);
void on_unlink_profile(TindraleView& view, const std::string& name, Cx& cx);
// Delete asks twice: the first click arms the button, a second click on it within
// kDeleteConfirmWindow deletes the profile.
inline constexpr std::chrono::seconds kDeleteConfirmWindow{4};
void on_delete_profile(TindraleView& view, const std::string& name, Cx& cx);
// Whether the Delete button of `name` waits for its second click.
bool delete_armed_for(const TindraleView& view, const std::string& name);
void on_toggle_auto_switch(TindraleView& view, Cx& cx);

// Clipboard exchange: the import reads the clipboard's text, the copy writes the profile's text.
void on_import_profile(TindraleView& view, Cx& cx);
void on_copy_profile_toml(TindraleView& view, const config::NamedProfile& profile, Cx& cx);

}  // namespace tindrale::ui
