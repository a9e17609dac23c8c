/*
 * Fakes that let UI code run without a real window system. FakeBackend opens FakePlatformWindows
 * that keep the handler they were given. The test drives input through move, down, up, wheel and
 * leave, then calls paint() to have the handler draw into a fresh FakePainter, whose recorded
 * calls it searches with quad_at or text_call. Layouts made by FakeTextSystem keep their broken
 * lines, so the painter can recover the text it was asked to draw. FakeClock moves only when the
 * test advances it.
 */
#pragma once
// A fake UI backend for tests: the text system measures with fixed advances (every character is
// half the font size wide, lines break greedily at spaces), the painter records its calls, the
// platform window records what it was asked to do, and the loop is driven by the test.

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/backend.h"
#include "gui/executor.h"
#include "gui/painter.h"
#include "gui/text.h"

namespace tindrale::gui::fake {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). For example, the two bytes
// of "é" (0xC3 0xA9) count as 1.
inline std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

class FakeTextLayout final : public TextLayout {
public:
    std::vector<std::string> lines;
    FontSpec font;
    Size measured;
    float baseline = 0;
    Size size() const override { return measured; }
    float first_baseline() const override { return baseline; }
};

// Metrics of the test font: advance 0.5 em, ascent 0.8 em, descent 0.2 em.
class FakeTextSystem final : public TextSystem {
public:
    // At size 16 each character is 8 wide.
    static float advance(const FontSpec& f) { return f.size * 0.5f; }
    // An explicit line height wins. Otherwise size 14 gives round(17.5) = 18.
    static float line_height(const FontSpec& f) {
        return f.line_height > 0 ? f.line_height : std::round(f.size * 1.25f);
    }

    // Counts every call, and reports success for any non-empty data.
    bool register_font(std::span<const std::uint8_t> data) override {
        ++registered;
        return !data.empty();
    }

    // Without a wrap width, the whole text becomes one line. With one, words split at spaces are
    // joined greedily. For example, "ab cd ef" at size 16 (advance 8) with width 40 gives "ab cd"
    // (5 × 8 = 40 fits) and "ef", measured 40 wide and 2 × 20 tall.
    std::shared_ptr<const TextLayout> layout(std::string_view text, const FontSpec& font,
                                             std::optional<float> wrap_width, TextAlign) override {
        ++layout_calls;
        longest_text = std::max(longest_text, text.size());
        auto l = std::make_shared<FakeTextLayout>();
        l->font = font;
        const float adv = advance(font);
        if (!wrap_width) {
            l->lines.emplace_back(text);
        } else {
            std::string line;
            std::size_t start = 0;
            // The loop runs while start <= size, so the last word is handled and empty text yields
            // one empty line. Back-to-back spaces produce empty words that still cost a joining
            // space.
            while (start <= text.size()) {
                std::size_t end = text.find(' ', start);
                if (end == std::string_view::npos) end = text.size();
                std::string_view word = text.substr(start, end - start);
                // The first word of a line is placed even if it alone is wider than the wrap
                // width.
                if (line.empty()) {
                    line = std::string(word);
                } else if (static_cast<float>(count_chars(line) + 1 + count_chars(word)) * adv <= *wrap_width) {
                    line += ' ';
                    line += word;
                } else {
                    l->lines.push_back(line);
                    line = std::string(word);
                }
                start = end + 1;
            }
            l->lines.push_back(line);
        }
        float widest = 0;
        for (const auto& line : l->lines) widest = std::max(widest, static_cast<float>(count_chars(line)) * adv);
        const float lh = line_height(font);
        l->measured = {widest, lh * static_cast<float>(l->lines.size())};
        // At size 16: ascent 13, descent 3 and line height 20 give a baseline of floor(4 / 2) + 13
        // = 15.
        const float ascent = std::round(font.size * 0.8f), descent = std::round(font.size * 0.2f);
        l->baseline = std::floor((lh - (ascent + descent)) / 2) + ascent;
        return l;
    }

    int registered = 0;
    int layout_calls = 0;
    std::size_t longest_text = 0;  // bytes
};

// One record per painter call. Fields a kind does not use keep their defaults.
struct PaintCall {
    enum class Kind { Shadow, Quad, Text, FillPath, StrokePath, PushClip, PopClip, PushOpacity, PopOpacity } kind;
    Rect bounds;
    float radius = 0;
    std::optional<Rgba> color;  // quad background, text colour, shadow colour
    std::optional<LinearGradient> gradient;
    Edges border;
    Rgba border_color;
    std::string text;
    float opacity = 1;
};

class FakePainter final : public Painter {
public:
    void paint_shadow(const Rect& bounds, float corner_radius, const BoxShadow& shadow) override {
        // Only the shadow's colour is kept, in the shared colour field.
        calls.push_back({PaintCall::Kind::Shadow, bounds, corner_radius, shadow.color});
    }
    void paint_quad(const Quad& q) override {
        PaintCall c{PaintCall::Kind::Quad, q.bounds, q.corner_radius, q.background, q.gradient, q.border_widths,
                    q.border_color};
        calls.push_back(c);
    }
    // The bounds are the origin plus the layout's size. Text is recovered, joined by "\n", only
    // from a FakeTextLayout; any other layout records empty text.
    void paint_text(const TextLayout& layout, Point origin, Rgba color) override {
        PaintCall c{PaintCall::Kind::Text, {origin.x, origin.y, layout.size().width, layout.size().height}, 0, color};
        if (auto* f = dynamic_cast<const FakeTextLayout*>(&layout)) {
            for (const auto& line : f->lines) c.text += (c.text.empty() ? "" : "\n") + line;
        }
        calls.push_back(c);
    }
    void fill_path(const Path&, const Paint&) override { calls.push_back({PaintCall::Kind::FillPath}); }
    void stroke_path(const Path&, const StrokeStyle&, const Paint&) override {
        calls.push_back({PaintCall::Kind::StrokePath});
    }
    void push_clip(const Rect& bounds, float corner_radius) override {
        calls.push_back({PaintCall::Kind::PushClip, bounds, corner_radius});
    }
    void pop_clip() override { calls.push_back({PaintCall::Kind::PopClip}); }
    void push_opacity(float opacity) override {
        PaintCall c{PaintCall::Kind::PushOpacity};
        c.opacity = opacity;
        calls.push_back(c);
    }
    void pop_opacity() override { calls.push_back({PaintCall::Kind::PopOpacity}); }

    // The first quad painted with exactly these bounds.
    const PaintCall* quad_at(const Rect& r) const {
        for (const auto& c : calls) {
            if (c.kind == PaintCall::Kind::Quad && c.bounds == r) return &c;
        }
        return nullptr;
    }
    // Matches the whole joined text, so wrapped text must be given with its "\n" separators.
    const PaintCall* text_call(std::string_view text) const {
        for (const auto& c : calls) {
            if (c.kind == PaintCall::Kind::Text && c.text == text) return &c;
        }
        return nullptr;
    }

    std::vector<PaintCall> calls;
};

class FakePlatformWindow final : public PlatformWindow {
public:
    // Visibility and size come from the options. The handler is kept by pointer, so it must
    // outlive the window.
    FakePlatformWindow(WindowOptions options, WindowHandler& handler) : options(std::move(options)), handler(&handler) {
        visible = this->options.visible;
        current_size = this->options.size;
    }
    ~FakePlatformWindow() override {
        // Sets the flag shared with FakeBackend, so a test can see the window was destroyed after
        // its owner freed it.
        if (destroyed) *destroyed = true;
    }
    void request_redraw() override { ++redraw_requests; }
    void set_cursor(Cursor c) override { cursor = c; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    void activate() override { ++activations; }
    void minimize() override { ++minimize_calls; }
    void toggle_maximize() override { maximized = !maximized; }
    bool is_maximized() const override { return maximized; }
    void start_drag_move() override { ++drag_moves; }
    Size size() const override { return current_size; }
    void* native_handle() const override { return nullptr; }

    // Paints a frame if one was requested (or always with `force`); returns the recorded calls.
    FakePainter paint(bool force = true) {
        FakePainter p;
        if (force || redraw_requests > 0) {
            // Resets the count, so a later non-forced paint draws only after a new request. The
            // painter is returned with its recorded calls.
            redraw_requests = 0;
            handler->paint(p, current_size);
        }
        return p;
    }
    void send(PointerEvent e) { handler->pointer(e); }
    void move(float x, float y, bool left_down = false) {
        // The button is always reported as Left. left_down tells whether it is held.
        send({PointerEvent::Kind::Move, {x, y}, MouseButton::Left, left_down});
    }
    void down(float x, float y, MouseButton b = MouseButton::Left) {
        // A press counts as held only for the left button.
        send({PointerEvent::Kind::Down, {x, y}, b, b == MouseButton::Left});
    }
    void up(float x, float y, MouseButton b = MouseButton::Left) {
        send({PointerEvent::Kind::Up, {x, y}, b, false});
    }
    void wheel(float x, float y, float dy) { send({PointerEvent::Kind::Wheel, {x, y}, MouseButton::Left, false, dy}); }
    void leave() { send({PointerEvent::Kind::Leave}); }

    WindowOptions options;
    WindowHandler* handler;
    Size current_size;
    int redraw_requests = 0;
    std::optional<Cursor> cursor;
    bool visible = true;
    int activations = 0;
    int minimize_calls = 0;
    bool maximized = false;
    int drag_moves = 0;
    std::shared_ptr<bool> destroyed;
};

// Starts 1000 s past the clock's epoch and changes only through advance.
class FakeClock final : public Clock {
public:
    time_point now() const override { return current; }
    void advance(duration d) { current += d; }
    time_point current{std::chrono::seconds(1000)};
};

class FakeBackend final : public Backend {
public:
    std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options, WindowHandler& handler) override {
        // Returns null while fail_open is set, and nothing is recorded.
        if (fail_open) return nullptr;
        auto w = std::make_unique<FakePlatformWindow>(options, handler);
        w->destroyed = std::make_shared<bool>(false);
        // These are raw pointers that outlive nothing. destroyed at the same index tells whether
        // the window is still alive.
        windows.push_back(w.get());
        destroyed.push_back(w->destroyed);
        return w;
    }
    TextSystem& text_system() override { return text; }
    // Runs the loop's work until quit() or `max_turns` turns.
    void run(LoopHandler& handler) override {
        // Each turn runs the due work once. The loop stops at max_turns even without quit, and
        // quit_called is never reset, so a later run returns at once.
        for (int i = 0; i < max_turns && !quit_called; ++i) handler.run_due_work();
    }
    void quit() override { quit_called = true; }
    // Only counts the wakes.
    void wake() override { ++wakes; }
    ClipboardText read_clipboard_text(std::size_t max_bytes) override {
        // With no clipboard set, a default ClipboardText is returned. Text longer than max_bytes
        // gives TooLarge with no text; text of exactly max_bytes is returned.
        if (!clipboard) return {};
        if (clipboard->size() > max_bytes) return {ClipboardText::Kind::TooLarge, {}};
        return {ClipboardText::Kind::Text, *clipboard};
    }
    Result<void, ClipboardError> write_clipboard(const std::string& t) override {
        // Always succeeds and replaces any earlier text.
        clipboard = t;
        return {};
    }

    FakeTextSystem text;
    std::vector<FakePlatformWindow*> windows;
    std::vector<std::shared_ptr<bool>> destroyed;
    bool fail_open = false;
    bool quit_called = false;
    int max_turns = 100;
    std::atomic<int> wakes{0};
    std::optional<std::string> clipboard;
};

}  // namespace tindrale::gui::fake
