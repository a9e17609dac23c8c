#pragma once
// The click actions of the Profiles page. Each addresses a profile by the name its control
// captured when the page was drawn.

#include <cstddef>
#include <string>

#include "config/model.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

void on_new_profile(TindraleView& view, Cx& cx);
void on_duplicate_profile(TindraleView& view, const std::string& name, Cx& cx);
void on_activate_profile(TindraleView& view, const std::string& name, Cx& cx);
// A profile card as drawn: its place in the list and its profile's name.
struct ProfileCardRef {
    std::size_t index = 0;
    std::string name;
};

// Reset and Delete ask twice (ui/pages/confirm_click.h): the first click arms the card's button,
// a second click on it resets the card's profile, or deletes every profile of that name. Only the
// clicked card arms, also when another bears the same name.
void on_reset_profile(TindraleView& view, const ProfileCardRef& card, Cx& cx);
void on_link_profile(TindraleView& view, const std::string& name, const std::string& exe, Cx& cx);
void on_unlink_profile(TindraleView& view, const std::string& name, Cx& cx);
void on_delete_profile(TindraleView& view, const ProfileCardRef& card, Cx& cx);
// What the card's Reset and Delete buttons confirm.
ConfirmTarget reset_target(const ProfileCardRef& card);
ConfirmTarget delete_target(const ProfileCardRef& card);
void on_toggle_auto_switch(TindraleView& view, Cx& cx);

// Clipboard exchange: the import reads the clipboard's text, the copy writes the profile's text.
void on_import_profile(TindraleView& view, Cx& cx);
void on_copy_profile_toml(TindraleView& view, const config::NamedProfile& profile, Cx& cx);

}  // namespace tindrale::ui
