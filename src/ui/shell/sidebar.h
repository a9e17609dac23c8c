#pragma once
// The sidebar's listeners and its controller card's texts.

#include <string>

#include "ui/shell/view.h"

namespace tindrale::ui {

void on_collapse_sidebar(TindraleView& view, Cx& cx);
void on_select_device_slot(TindraleView& view, std::size_t slot, Cx& cx);

// What the sidebar's controller card shows.
struct DeviceCardTexts {
    std::string label;      // "Device" or "Devices ({})"
    std::string transport;  // "Offline", "BT" or "USB"
    std::string model;
    std::string status;
    bool connected = false;  // a controller is shown (mono status text in #A8B0BC)
    bool charging = false;   // the bolt
};
DeviceCardTexts device_card_texts(const TindraleView& view);

}  // namespace tindrale::ui
