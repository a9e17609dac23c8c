// The whole window rendered headlessly in four states at the default and the minimum size,
// compared with golden images.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fakes/shell_harness.h"
#include "test_support/golden_image.h"
#include "ui_shell/shell_fixtures.h"

namespace tindrale::ui {
namespace {

using test::ShellHarness;

// Four window states, each rendered at two sizes, give eight golden images.
enum class State { NoController, OneUsb, TwoControllers, ChargingWithUpdate };

// The names appear in the golden file names and, with hyphens changed, in the test names; the
// final return runs only for a value outside the four.
const char* state_name(State s) {
    switch (s) {
        case State::NoController: return "none";
        case State::OneUsb: return "one-usb";
        case State::TwoControllers: return "two";
        case State::ChargingWithUpdate: return "charging-update";
    }
    return "";
}

// Adds controllers and update state to the harness before the first render; NoController leaves
// the harness as built.
void arrange(ShellHarness& h, State state) {
    switch (state) {
        case State::NoController: break;
        case State::OneUsb: h.add_controller(test::usb_pad()); break;
        case State::TwoControllers:
            h.add_controller(test::usb_pad(1, 85));
            h.add_controller(test::pad(2, hid::Transport::Bluetooth, 40, protocol::BatteryState::Discharging,
                                       config::EmulationMode::None, true));
            break;
        case State::ChargingWithUpdate: {
            h.add_controller(test::pad(1, hid::Transport::Usb, 60, protocol::BatteryState::Charging,
                                       config::EmulationMode::Xbox360));
            updater::ReleaseInfo release;
            release.version = "0.4.0";
            release.page_url = "https://github.com/virlan-kosu/Tindrale/releases/tag/v0.4.0";
            // Because available_update is set before rendering, the update state is part of the
            // captured frame.
            h.view().available_update = release;
            break;
        }
    }
}

struct Case {
    State state;
    gui::Size size;
};

class WindowPng : public ::testing::TestWithParam<Case> {};

TEST_P(WindowPng, MatchesItsGoldenImage) {
    const Case c = GetParam();
    ShellHarness h({.size = c.size});
    arrange(h, c.state);
    const gui::Image actual = h.render();
    // The window size comes from the case, so the render must be exactly that wide.
    ASSERT_EQ(actual.width, static_cast<std::uint32_t>(c.size.width));
    // For example, TwoControllers at 1120 × 700 is compared with golden/window-two-1120x700.png
    // under the source tree, and the render output directory is passed along.
    const std::string name = fmt::format("window-{}-{}x{}", state_name(c.state), c.size.width, c.size.height);
    const std::filesystem::path golden = std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/ui_shell/golden" / (name + ".png");
    tindrale::test::expect_matches_golden(actual, golden, TINDRALE_RENDER_OUT_DIR);
}

// Each state is rendered at the default 1560 × 940 and the minimum 1120 × 700.
std::vector<Case> cases() {
    std::vector<Case> out;
    for (State s : {State::NoController, State::OneUsb, State::TwoControllers, State::ChargingWithUpdate}) {
        out.push_back({s, {1560, 940}});
        out.push_back({s, {1120, 700}});
    }
    return out;
}

// Test parameter names allow only letters, digits and underscores, so "charging-update" becomes
// "charging_update"; the width alone tells the two sizes apart, as in charging_update_1120.
INSTANTIATE_TEST_SUITE_P(States, WindowPng, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name = state_name(info.param.state);
    std::replace(name.begin(), name.end(), '-', '_');
    return fmt::format("{}_{}", name, static_cast<int>(info.param.size.width));
});

}  // namespace
}  // namespace tindrale::ui
