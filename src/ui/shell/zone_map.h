#pragma once
// The controller zone map: the live illustration with its six hotspots and the readout.

#include <array>
#include <string>

#include "ui/shell/view.h"
#include "ui/widgets/illustration.h"

namespace tindrale::ui {

struct ZoneHotspot {
    const char* id;
    float left, top, width, height;  // percent of the zone box
    Page opens;                      // its title is the tooltip
};

inline constexpr std::array<ZoneHotspot, 6> kZoneHotspots{{
    {"zone-l2", 22.5f, 3.5f, 11.0f, 14.5f, Page::Triggers},
    {"zone-r2", 66.5f, 3.5f, 11.0f, 14.5f, Page::Triggers},
    {"zone-lightbar", 34.0f, 11.5f, 32.0f, 29.0f, Page::Lighting},
    {"zone-sticks", 32.8f, 41.8f, 34.4f, 19.5f, Page::Sticks},
    {"zone-dpad", 21.8f, 23.0f, 11.2f, 21.0f, Page::Motion},
    {"zone-face", 65.0f, 20.0f, 14.8f, 26.5f, Page::Motion},
}};

// The zone box's height and width for the two sizes.
float zone_box_height(bool compact);
float zone_box_width(bool compact);

widgets::IllustrationState illustration_state(const TindraleView& view);
// "LS {},{} · RS {},{} · L2 {}% · R2 {}%" of a snapshot, raw or processed sticks.
std::string zone_readout(const engine::ControllerSnapshot& snapshot, bool raw);
// A trigger byte as a percentage, halves away from zero.
unsigned trigger_percent(std::uint8_t value);

}  // namespace tindrale::ui
