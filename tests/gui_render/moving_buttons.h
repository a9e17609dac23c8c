#pragma once
// A view for tests of input that follows a resize.

#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/view.h"
#include "gui/window.h"

namespace tindrale::gui::test {

// A title bar (drag area, then minimise, maximise and close 46 px wide at its right end) over a
// row of three 100 px buttons spread across the width: every button but the first moves with it.
struct MovingButtons {
    int renders = 0;
    bool animate = false;  // asks for a frame after each
    std::vector<std::string> clicks;

    Element render(Window& window, ViewContext<MovingButtons>& cx) {
        ++renders;
        if (animate) window.request_animation_frame();
        auto control = [](const char* id, WindowControl c) { return div().id(id).w(px(46)).h_full().bg(0x2A2D33).window_control(c); };
        Element row = div().flex_row().justify_between().px(px(10)).mt(px(20));
        for (const char* id : {"b-0", "b-1", "b-2"}) {
            row.child(div().id(id).w(px(100)).h(px(40)).bg(0x5898FA).hover([](Style& s) { s.background = Rgba::hex(0xF0F2F5); })
                          .on_click(cx.listener([id](MovingButtons& b, const MouseEvent&, EventContext&, ViewContext<MovingButtons>&) {
                              b.clicks.emplace_back(id);
                          })));
        }
        return div().size_full().bg(0x101214).flex_col()
            .child(div().id("titlebar").flex_row().h(px(30))
                       .child(div().flex_1().h_full().window_drag_area())
                       .child(control("win-min", WindowControl::Minimize))
                       .child(control("win-max", WindowControl::Maximize))
                       .child(control("win-close", WindowControl::Close)))
            .child(std::move(row));
    }
};

}  // namespace tindrale::gui::test
