#pragma once
// One row per page: everything the shell decides by the page shown, read by the rail, the
// sidebar's navigation, the page column and the zone map.

#include <array>
#include <cstddef>
#include <cstdint>

#include "ui/shell/view.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/illustration.h"

namespace tindrale::ui {

enum class ZoneMap : std::uint8_t { None, Full, Compact };
using widgets::IllustrationZone;

struct PageFacts {
    Page page;                       // the row's own page (rows are indexed by it)
    const char* nav_id;              // the sidebar's entry; null for the pages the rail opens
    const char* title;               // the entry's label, also the zone hotspots' tooltip
    widgets::IconPainter icon;       // the entry's icon; null: the info icon
    bool sidebar;                    // the controller sidebar may show, and the rail's Controller item is lit
    ZoneMap zone_map;                // the controller zone map above the page
    bool top_bar;                    // the profile bar above the page
    bool update_banner;              // the update banner may show
    widgets::IllustrationZone zone;  // what the illustration highlights
    gui::Element (TindraleView::*render)(Cx&);
};

// By page; the sidebar lists the rows with a nav entry in this order.
inline constexpr std::array<PageFacts, 9> kPages{{
    {Page::Overview, "nav-quick", "Overview", widgets::paint_icon_sliders, true, ZoneMap::Full, true, true,
     IllustrationZone::None, &TindraleView::render_overview_page},
    {Page::Profiles, nullptr, "Profiles", nullptr, false, ZoneMap::None, true, true, IllustrationZone::None,
     &TindraleView::render_profiles_page},
    {Page::Sticks, "nav-sticks", "Sticks & curves", widgets::paint_icon_target, true, ZoneMap::Compact, true, true,
     IllustrationZone::Sticks, &TindraleView::render_sticks_page},
    {Page::Triggers, "nav-triggers", "Triggers & haptics", widgets::paint_icon_pulse, true, ZoneMap::Compact, true,
     true, IllustrationZone::Triggers, &TindraleView::render_triggers_page},
    {Page::Audio, "nav-audio", "Audio & mic", widgets::paint_icon_speaker, true, ZoneMap::Compact, true, true,
     IllustrationZone::None, &TindraleView::render_audio_page},
    {Page::Lighting, "nav-lighting", "Lighting & LEDs", widgets::paint_icon_sun, true, ZoneMap::Compact, true, true,
     IllustrationZone::Lighting, &TindraleView::render_lighting_page},
    {Page::Motion, "nav-motion", "Motion & remap", widgets::paint_icon_orbit, true, ZoneMap::Compact, true, true,
     IllustrationZone::Buttons, &TindraleView::render_motion_page},
    {Page::DeviceInfo, "nav-devinfo", "Device info", nullptr, true, ZoneMap::None, true, true, IllustrationZone::None,
     &TindraleView::render_device_info_page},
    {Page::Settings, nullptr, "Settings", nullptr, false, ZoneMap::None, false, false, IllustrationZone::None,
     &TindraleView::render_settings_page},
}};

static_assert([] {
    for (std::size_t i = 0; i < kPages.size(); ++i) {
        if (static_cast<std::size_t>(kPages[i].page) != i) return false;
    }
    return true;
}());

constexpr const PageFacts& page_facts(Page page) { return kPages[static_cast<std::size_t>(page)]; }

// Shows `page` (the sidebar's entries, the zone hotspots and the Overview's links).
void on_nav(TindraleView& view, Page page, Cx& cx);
// A click listener that shows `page`.
gui::MouseListener nav_click(Cx& cx, Page page);

}  // namespace tindrale::ui
