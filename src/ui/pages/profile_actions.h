#pragma once
// The click actions of the Profiles page. Each addresses a profile by the name its control
// captured when the page was drawn.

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
// Delete asks twice (ui/pages/confirm_click.h): the first click arms the button, a second
// click on it deletes the profile.
void on_delete_profile(TindraleView& view, const std::string& name, Cx& cx);
// What the Delete button of the profile `name` confirms.
ConfirmTarget delete_target(const std::string& name);
void on_toggle_auto_switch(TindraleView& view, Cx& cx);

// Clipboard exchange: the import reads the clipboard's text, the copy writes the profile's text.
void on_import_profile(TindraleView& view, Cx& cx);
void on_copy_profile_toml(TindraleView& view, const config::NamedProfile& profile, Cx& cx);

}  // namespace tindrale::ui
