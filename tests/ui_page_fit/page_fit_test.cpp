// Every page at the window's smallest, default and full-HD sizes, with and without the sidebar,
// in the controller and profile states that stress the layout. A row fails when a text runs out of
// its box or out of a clipping ancestor, when a control cannot be reached (cut off by a clipping
// ancestor, outside its scroll container's extent, squeezed to nothing) or when two controls
// overlap. Every failing row is reported, not just the first.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fakes/shell_harness.h"
#include "ui_shell/shell_fixtures.h"

namespace tindrale::ui {
namespace {

using gui::Rect;
using gui::detail::Node;

// Half a pixel of slack used by every containment and overlap test, so sub-pixel layout rounding
// is not reported. For example, inside() still accepts an inner left edge at 9.6 against an outer
// left edge at 10.
constexpr float kTolerance = 0.5f;
// A control narrower or lower than this cannot be hit on purpose.
constexpr float kSmallestControl = 8.0f;

// One window row. The name is the row label and also the key that kKnownFailures entries are
// matched against by string comparison.
struct WindowSize {
    const char* name;
    gui::Size size;
    bool sidebar_open;
};

// There are four size rows. 1120x700 appears twice, once with the sidebar open and once closed, so
// the narrowest content width is also covered.
constexpr std::array kSizes{
    WindowSize{"1120x700", {1120, 700}, true},
    WindowSize{"1120x700 sidebar closed", {1120, 700}, false},
    WindowSize{"1560x940", {1560, 940}, true},
    WindowSize{"1920x1080", {1920, 1080}, true},
};

struct PageRow {
    const char* name;
    Page page;
};

// Nine pages. Each one is shown in every size and state, which gives 9 × 4 × 5 = 180 rows.
constexpr std::array kPages{
    PageRow{"Overview", Page::Overview}, PageRow{"Sticks", Page::Sticks},       PageRow{"Triggers", Page::Triggers},
    PageRow{"Audio", Page::Audio},       PageRow{"Lighting", Page::Lighting},   PageRow{"Motion", Page::Motion},
    PageRow{"Device info", Page::DeviceInfo}, PageRow{"Profiles", Page::Profiles}, PageRow{"Settings", Page::Settings},
};

// The states differ in two ways: the config that config_for builds, and the controller that the
// test adds for the state.
enum class State { NoController, UsbDualSense, BluetoothEdge, LongProfileName, TwelveProfiles };

constexpr std::array kStates{State::NoController, State::UsbDualSense, State::BluetoothEdge, State::LongProfileName,
                             State::TwelveProfiles};

// Gives the state's label for row names. The trailing "?" is reached only if s holds a value
// outside the five enumerators.
const char* state_name(State s) {
    switch (s) {
    case State::NoController: return "no controller";
    case State::UsbDualSense: return "USB DualSense";
    case State::BluetoothEdge: return "Bluetooth DualSense Edge";
    case State::LongProfileName: return "60-character profile name";
    case State::TwelveProfiles: return "twelve profiles";
    }
    return "?";
}

// A name as repeated duplication makes it, 60 characters long.
std::string long_name() {
    // "Default" has 7 characters and each " (2)" adds 4. After 14 appends the string is 63 long,
    // so resize cuts the last append to its leading space and the name ends in " ".
    std::string name = "Default";
    while (name.size() < 60) name += " (2)";
    name.resize(60);
    return name;
}

// Every state starts from the defaults, and only two states change the profile list. The other
// three states differ only in the controller added.
config::AppConfig config_for(State s) {
    config::AppConfig c = config::AppConfig::defaults();
    if (s == State::LongProfileName) {
        // front() requires defaults() to hold at least one profile.
        c.profiles.front().name = long_name();
        // A second profile is added so the page lists the long name next to an ordinary one. The
        // long name stays the active profile.
        c.profiles.push_back(config::NamedProfile{"Default", std::nullopt, {}});
        c.active_profile = long_name();
    } else if (s == State::TwelveProfiles) {
        // The default profiles are replaced, not appended to, so exactly twelve profiles exist and
        // Profile 1 is active.
        c.profiles.clear();
        for (int i = 1; i <= 12; ++i) c.profiles.push_back(config::NamedProfile{fmt::format("Profile {}", i), std::nullopt, {}});
        c.active_profile = "Profile 1";
    }
    return c;
}

// Rows known to fail, flipped by whoever fixes them: a row listed here fails the test only when
// it passes (so the entry gets removed), a row not listed fails when it fails.
struct KnownFailure {
    // Page and size name together identify a row. The state is not part of the key, so an entry
    // covers that page and size in all five states.
    Page page;
    const char* size;  // a kSizes name
};
// The list is empty, so known() is always false and every failing row counts as a failure.
constexpr std::array<KnownFailure, 0> kKnownFailures{};

// Pairs of controls allowed to overlap: the illustration's hotspots are placed in percent of
// the zone box and meet by a sliver; the later one takes the click there.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAllowedOverlaps{{
    {"zone-lightbar", "zone-face"},
    {"zone-sticks", "zone-dpad"},
    {"zone-sticks", "zone-face"},
}};

// Order-insensitive lookup: ("zone-face", "zone-lightbar") matches the first pair just as the
// listed order does.
bool allowed_overlap(const std::string& a, const std::string& b) {
    return std::any_of(kAllowedOverlaps.begin(), kAllowedOverlaps.end(), [&](const auto& p) {
        return (p.first == a && p.second == b) || (p.first == b && p.second == a);
    });
}

// Compares sizes by name text, not by gui::Size, so the two 1120x700 rows can be listed
// separately.
bool known(Page page, const WindowSize& size) {
    return std::any_of(kKnownFailures.begin(), kKnownFailures.end(),
                       [&](const KnownFailure& k) { return k.page == page && std::string(k.size) == size.name; });
}

// With horizontal_only set, only the x range is checked. Callers set it past a ScrollY container,
// where the vertical position follows scrolling.
bool inside(const Rect& inner, const Rect& outer, bool horizontal_only = false) {
    const bool h = inner.x >= outer.x - kTolerance && inner.x + inner.width <= outer.x + outer.width + kTolerance;
    if (horizontal_only) return h;
    return h && inner.y >= outer.y - kTolerance && inner.y + inner.height <= outer.y + outer.height + kTolerance;
}

// The node's bounds shrunk by its border widths. Width and height are clamped at 0 so a border
// wider than the box cannot give a negative size. Example: bounds (0,0,20,10) with 1 px borders
// gives (1,1,18,8).
Rect padding_box(const Node& n) {
    const auto& l = n.layout;
    const Rect b = l.bounds;
    const float left = n.style.border.left, right = n.style.border.right;
    const float top = n.style.border.top, bottom = n.style.border.bottom;
    return {b.x + left, b.y + top, std::max(0.0f, b.width - left - right), std::max(0.0f, b.height - top - bottom)};
}

// Rounds to whole pixels, because failure text only needs to locate the element.
std::string rect_text(const Rect& r) { return fmt::format("({:.0f},{:.0f} {:.0f}x{:.0f})", r.x, r.y, r.width, r.height); }

// A node counts as a control if it has a click or press listener, or carries a control value, even
// when it draws nothing.
bool clickable(const Node& n) {
    return !n.listeners.click.empty() || !n.listeners.down.empty() || n.control.has_value();
}

// Kept from walk() for the pairwise overlap pass. ancestors is a copy of the chain at the time the
// node was visited, which related() uses to skip nested controls.
struct Clickable {
    const Node* node;
    Rect visible;  // its bounds within its clipping ancestors
    std::vector<const Node*> ancestors;
};

// Collects failures over one element tree. walk() must run before check_overlaps(), because only
// walk() fills clickables_. failures is read by inspect() after both calls.
class Inspector {
public:
    explicit Inspector(Rect window) : window_(window) {}

    // Depth-first pass. A node is checked before it is pushed, so chain_ holds only its ancestors,
    // outermost first. This is what the parent and clipping lookups expect.
    void walk(const Node& n) {
        if (n.kind == Node::Kind::Text) check_text(n);
        if (clickable(n)) check_clickable(n);
        chain_.push_back(&n);
        for (const auto& c : n.children) walk(c.node());
        chain_.pop_back();
    }

    // Tests each pair once (j > i), using the visible rectangles. A negative w or h means the pair
    // does not touch. Example: a at (0,0,10,10) and b at (9.7,0,10,10) give w = 0.3, which is
    // within tolerance, so nothing is reported.
    void check_overlaps() {
        for (std::size_t i = 0; i < clickables_.size(); ++i) {
            for (std::size_t j = i + 1; j < clickables_.size(); ++j) {
                const Clickable& a = clickables_[i];
                const Clickable& b = clickables_[j];
                // Nested controls, such as a clickable row holding a clickable chip, always
                // overlap by design, so ancestor/descendant pairs are skipped.
                if (related(a, b) || allowed_overlap(a.node->id, b.node->id)) continue;
                const float w = std::min(a.visible.x + a.visible.width, b.visible.x + b.visible.width) -
                                std::max(a.visible.x, b.visible.x);
                const float h = std::min(a.visible.y + a.visible.height, b.visible.y + b.visible.height) -
                                std::max(a.visible.y, b.visible.y);
                if (w > kTolerance && h > kTolerance) {
                    failures.push_back(fmt::format("controls {} and {} overlap", describe(*a.node, a.ancestors),
                                                   describe(*b.node, b.ancestors)));
                }
            }
        }
    }

    // One human-readable line per problem. A text or control adds at most one line, because each
    // check returns after its first failure.
    std::vector<std::string> failures;

private:
    // The nearest id (own or an ancestor's) and the first text, to name an element.
    static std::string describe(const Node& n, const std::vector<const Node*>& ancestors) {
        // When the node has no id, the nearest ancestor's id is used, prefixed with "in ". Callers
        // pass {} for clipping containers, so only their own id is used. Example output: in
        // mr-page "Gyro" (10,20 200x18).
        std::string id = n.id;
        for (auto it = ancestors.rbegin(); id.empty() && it != ancestors.rend(); ++it) {
            if (!(*it)->id.empty()) id = "in " + (*it)->id;
        }
        std::string label = first_text(n);
        std::string out = id.empty() ? "element" : id;
        if (!label.empty()) out += fmt::format(" \"{}\"", label);
        return out + " " + rect_text(n.layout.bounds);
    }
    // Depth-first search for the first non-empty text in child order. An empty text child does not
    // end the search because its result is skipped.
    static std::string first_text(const Node& n) {
        if (n.kind == Node::Kind::Text) return n.text;
        for (const auto& c : n.children) {
            std::string t = first_text(c.node());
            if (!t.empty()) return t;
        }
        return {};
    }
    // True when either node lies in the other's recorded ancestor chain.
    static bool related(const Clickable& a, const Clickable& b) {
        return std::find(b.ancestors.begin(), b.ancestors.end(), a.node) != b.ancestors.end() ||
               std::find(a.ancestors.begin(), a.ancestors.end(), b.node) != a.ancestors.end();
    }

    void check_text(const Node& n) {
        // Empty runs and runs with no shaped text yet have no size to check.
        if (n.text.empty() || !n.layout.final_text) return;
        const gui::Size t = n.layout.final_text->size();
        const Rect box = n.layout.content;
        // The area the text paints: the content box grown to at least the text's size, anchored at
        // the box's top-left corner.
        const Rect drawn{box.x, box.y, std::max(box.width, t.width), std::max(box.height, t.height)};
        // A run wider than its own content box is reported as that, without the parent and
        // clipping checks below.
        if (t.width > box.width + kTolerance) {
            failures.push_back(fmt::format("text {} is {:.0f} px wide in a box of {:.0f} px", describe(n, chain_),
                                           t.width, box.width));
            return;
        }
        if (!chain_.empty()) {
            const Node& parent = *chain_.back();
            // Either the parent's content box or its whole bounds is accepted, so text that spills
            // only into the parent's padding still passes.
            if (!inside(drawn, parent.layout.content, false) && !inside(drawn, parent.layout.bounds, false)) {
                failures.push_back(fmt::format("text {} runs out of its box {}", describe(n, chain_),
                                               rect_text(parent.layout.bounds)));
                return;
            }
        }
        // Clipping ancestors; past a scroll container only across (it scrolls along).
        bool across_only = false;
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            const Node& a = **it;
            if (a.style.overflow == gui::Overflow::Visible) continue;
            // The flag is set before this container's own test and is never cleared, so the
            // ScrollY container and every ancestor outside it are checked only horizontally.
            if (a.style.overflow == gui::Overflow::ScrollY) across_only = true;
            if (!inside(drawn, padding_box(a), across_only)) {
                failures.push_back(fmt::format("text {} is cut off by {}", describe(n, chain_), describe(a, {})));
                return;
            }
        }
    }

    void check_clickable(const Node& n) {
        Rect r = n.layout.bounds;
        // Uses the layout bounds, not the clipped rectangle, so a control laid out below 8 px on
        // either axis fails even if it is fully visible.
        if (r.width < kSmallestControl || r.height < kSmallestControl) {
            failures.push_back(fmt::format("control {} is squeezed to {:.0f}x{:.0f}", describe(n, chain_), r.width, r.height));
            return;
        }
        // Walk out through the clipping ancestors. Within a scroll container the control must lie in
        // its scroll extent; beyond it what counts is the container's viewport.
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            const Node& a = **it;
            if (a.style.overflow == gui::Overflow::Visible) continue;
            const Rect clip = padding_box(a);
            if (a.style.overflow == gui::Overflow::ScrollY) {
                // The scrollable range runs from the inside of the top border to the larger of the
                // content height and the box height, both measured from bounds.y. Example:
                // bounds.y = 100, height 400, content_height 1200 gives a reach of 100..1300.
                const float extent_top = a.layout.bounds.y + a.style.border.top;
                const float extent_bottom = a.layout.bounds.y + std::max(a.layout.content_height, a.layout.size.height);
                if (!inside(r, clip, true) || r.y < extent_top - kTolerance ||
                    r.y + r.height > extent_bottom + kTolerance) {
                    failures.push_back(fmt::format("control {} lies outside the reach of {}", describe(n, chain_),
                                                   describe(a, {})));
                    return;
                }
                // After the reach check, the control stands in for the container's viewport: it is
                // moved to the viewport's top and capped to its height. Outer clips and the window
                // then test a scrolled-into-view position. Example: (x,1250,w,40) with clip y=101,
                // h=398 becomes (x,101,w,40).
                r = Rect{r.x, clip.y, r.width, std::min(r.height, clip.height)};
            } else if (!inside(r, clip)) {
                failures.push_back(fmt::format("control {} is cut off by {}", describe(n, chain_), describe(a, {})));
                return;
            }
        }
        // Uses r after any scroll-viewport substitution, so a control deep inside a tall scroll
        // area is judged by where it can appear.
        if (!inside(r, window_)) {
            failures.push_back(fmt::format("control {} lies outside the window", describe(n, chain_)));
            return;
        }
        // The visible part is the intersection of bounds with the node's layout clip. Only
        // controls with a positive visible area take part in the overlap pass.
        const Rect c = n.layout.clip;
        const float x0 = std::max(c.x, n.layout.bounds.x), y0 = std::max(c.y, n.layout.bounds.y);
        const float x1 = std::min(c.x + c.width, n.layout.bounds.x + n.layout.bounds.width);
        const float y1 = std::min(c.y + c.height, n.layout.bounds.y + n.layout.bounds.height);
        if (x1 > x0 && y1 > y0) clickables_.push_back({&n, Rect{x0, y0, x1 - x0, y1 - y0}, chain_});
    }

    Rect window_;
    std::vector<const Node*> chain_;
    std::vector<Clickable> clickables_;
};

// An absent root gives one "no frame" failure, so the row fails instead of passing with nothing
// inspected. The window rectangle starts at the origin with the row's size.
std::vector<std::string> inspect(test::ShellHarness& h, gui::Size size) {
    const gui::Element* root = h.window().root_element();
    if (!root) return {"no frame"};
    Inspector in(Rect{0, 0, size.width, size.height});
    in.walk(root->node());
    in.check_overlaps();
    return in.failures;
}

TEST(PageFit, EveryPageAtEverySizeInEveryState) {
    std::vector<std::string> report;
    int rows = 0, failed = 0;
    for (State state : kStates) {
        // One harness per state. Sizes and pages reuse it, so the config and controller are set up
        // once per state.
        test::ShellHarness h({.config = config_for(state)});
        ASSERT_TRUE(h.opened());
        // Three states use the USB pad. NoController adds none, and BluetoothEdge adds its own
        // Bluetooth pad below.
        if (state == State::UsbDualSense || state == State::LongProfileName || state == State::TwelveProfiles) {
            h.add_controller(test::usb_pad());
        } else if (state == State::BluetoothEdge) {
            h.add_controller(test::pad(2, hid::Transport::Bluetooth, 40, protocol::BatteryState::Charging,
                                       config::EmulationMode::None, true));
        }
        for (const WindowSize& size : kSizes) {
            h.resize(size.size);
            // Each size row sets the sidebar explicitly, so the closed state of one row does not
            // carry over to the next.
            h.view().sidebar_open = size.sidebar_open;
            for (const PageRow& page : kPages) {
                ++rows;
                h.show(page.page);
                const auto failures = inspect(h, size.size);
                const std::string row = fmt::format("{} at {} with {}", page.name, size.name, state_name(state));
                // For a listed row, a pass is reported so the entry gets removed. Its failures are
                // only printed and do not fail the test.
                if (known(page.page, size)) {
                    if (failures.empty()) report.push_back(row + ": listed as a known failure but fits now");
                    for (const auto& f : failures) std::printf("known: %s: %s\n", row.c_str(), f.c_str());
                    continue;
                }
                if (!failures.empty()) {
                    ++failed;
                    // PNG dumps are optional and only written for failing rows. Non-alphanumeric
                    // characters become '_', so "Overview at 1120x700 with USB DualSense" is saved
                    // as Overview_at_1120x700_with_USB_DualSense.png.
                    if (const char* dir = std::getenv("TINDRALE_PAGE_FIT_PNG")) {
                        std::string file = row;
                        for (auto& ch : file) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                        (void)h.save_png(std::filesystem::path(dir) / (file + ".png"));
                    }
                }
                // failed counts rows, while report gets one line per failure, so one row can add
                // several lines.
                for (const auto& f : failures) report.push_back(row + ": " + f);
            }
        }
    }
    std::printf("%d rows, %d failing\n", rows, failed);
    // ADD_FAILURE is non-fatal, so every collected line is reported in a single run.
    for (const auto& line : report) ADD_FAILURE() << line;
}

}  // namespace
}  // namespace tindrale::ui
