#include "gui/layout.h"

#include "gui/text_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrale::gui {

namespace {

using detail::Node;

// Stands in when a text system cannot lay a run out: the run takes no room.
class EmptyTextLayout final : public TextLayout {
public:
    Size size() const override { return {}; }
    float first_baseline() const override { return 0; }
};

struct Out {
    Size size;
    std::optional<float> baseline;
};

constexpr float kEps = 0.01f;
// Text that overflows its line by less than this still fits (widths out of flex distribution are
// rarely exact).
constexpr float kTextFit = 1.0f / 32.0f;

std::optional<float> resolve(Length l, std::optional<float> base) {
    switch (l.kind) {
    case Length::Kind::Px: return l.value;
    case Length::Kind::Percent:
        if (base) return *base * l.value / 100.0f;
        return std::nullopt;
    case Length::Kind::Auto: break;
    }
    return std::nullopt;
}

float resolve_or(Length l, std::optional<float> base, float fallback) {
    return resolve(l, base).value_or(fallback);
}

struct Box {
    float pt = 0, pr = 0, pb = 0, pl = 0;
    Edges b;
    float left() const { return pl + b.left; }
    float top() const { return pt + b.top; }
    float right() const { return pr + b.right; }
    float bottom() const { return pb + b.bottom; }
    float horizontal() const { return left() + right(); }
    float vertical() const { return top() + bottom(); }
};

// Padding percentages refer to the containing block's width; unknown while sizing intrinsically.
Box box_of(const Node& n, std::optional<float> pct_w) {
    const Style& s = n.style;
    Box box;
    box.pt = std::max(0.0f, resolve_or(s.padding.top, pct_w, 0));
    box.pr = std::max(0.0f, resolve_or(s.padding.right, pct_w, 0));
    box.pb = std::max(0.0f, resolve_or(s.padding.bottom, pct_w, 0));
    box.pl = std::max(0.0f, resolve_or(s.padding.left, pct_w, 0));
    box.b = {std::max(0.0f, s.border.top), std::max(0.0f, s.border.right), std::max(0.0f, s.border.bottom),
             std::max(0.0f, s.border.left)};
    return box;
}

enum class AvailKind : std::uint8_t { Definite, MinContent, MaxContent };

// What a parent asks of a child during layout: sizes it has already fixed, the room for an
// unknown width and the bases of percentages. Answers are cached per question.
struct Query {
    std::optional<float> width, height;  // border-box sizes fixed by the parent
    bool height_definite = true;         // a fixed height also resolves percentages of children
    bool content_height_only = false;    // ignore the specified height (automatic minimum)
    AvailKind avail_kind = AvailKind::MaxContent;
    float avail = 0;
    std::optional<float> pct_w, pct_h;
    bool operator==(const Query&) const = default;
};

struct CachedAnswer {
    Query query;
    Size size;
    std::optional<float> baseline;
};

// Measures a start of a one-line text as the text system lays it out.
std::string_view shown_start(std::string_view text, const ResolvedText& t, float room, TextSystem& system) {
    return visible_start(text, room, [&](std::string_view start) {
        const auto layout = system.layout(start, t.font, std::nullopt, t.align);
        return layout ? layout->size().width : 0.0f;
    });
}

// A wrapping text is laid out only as far as it fills the lines the viewport could show at
// once, wrapped at the viewport's width (the widest a line can show; narrower boxes only make
// more lines). Lines past those could show only by scrolling one text through more than a whole
// window, which no text of this program needs, while a pasted megabyte would be shaped whole.
std::string_view shown_wrapped_start(std::string_view text, const ResolvedText& t, Size viewport, TextSystem& system) {
    if (text.size() <= 512) return text;  // short texts are laid out whole without measuring
    const auto line = system.layout("x", t.font, std::nullopt, t.align);
    return visible_wrapped_start(text, viewport, line ? line->size().height : 0.0f, [&](std::string_view start) {
        const auto layout = system.layout(start, t.font, viewport.width, t.align);
        return layout ? layout->size() : Size{};
    });
}

// The text with each line break ("\n" or "\r\n") as one space.
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\n' ? ' ' : text[i];
    }
    return out;
}

struct CachedText {
    float wrap_width;  // negative: unwrapped
    std::shared_ptr<const TextLayout> layout;
};

// What the pass keeps per node while it runs.
struct Scratch {
    std::optional<float> intrinsic_min, intrinsic_max;
    std::vector<CachedAnswer> answers;
    std::vector<CachedText> texts;
    std::optional<std::string_view> shown;  // what of the text can show
    bool shown_in_part = false;             // `shown` leaves some of the text out
    std::string one_line;                   // a one-line text's start with its line breaks as spaces
    Box box;  // padding and border of the final layout
};

struct Margins {
    float top = 0, right = 0, bottom = 0, left = 0;
};

Margins margins_of(const Node& n, std::optional<float> pct_w) {
    const Style& s = n.style;
    return {resolve_or(s.margin.top, pct_w, 0), resolve_or(s.margin.right, pct_w, 0),
            resolve_or(s.margin.bottom, pct_w, 0), resolve_or(s.margin.left, pct_w, 0)};
}

bool in_flow(const Node& n) { return n.style.position != Position::Absolute; }

struct Item {
    Node* node = nullptr;
    Margins margin;
    float mm_start = 0, mm_end = 0, mc_start = 0, mc_end = 0;  // margins along main and cross
    float basis = 0, min_main = 0, hypo = 0, target = 0, pb_main = 0, pb_cross = 0;
    float violation = 0;
    bool frozen = false;
    float cross = 0;
    std::optional<float> baseline;
    bool stretch = false;
    bool baseline_aligned = false;
    float main_pos = 0, cross_pos = 0;
    std::optional<float> spec_cross;  // the item's own cross size when it has one
    // A column item's height counts as definite even in a column of unknown height when its
    // basis (or, with an automatic basis, its height) is definite.
    bool main_definite = false;

    float outer_hypo() const { return hypo + mm_start + mm_end; }
    float outer_target() const { return target + mm_start + mm_end; }
    float outer_cross() const { return cross + mc_start + mc_end; }
    float ascent() const { return mc_start + baseline.value_or(cross); }
};

struct Line {
    std::size_t begin = 0, end = 0;
    float cross = 0;
    float max_ascent = 0;
    bool has_baseline_items = false;
    float start = 0;
};

// One flex container's layout, filled in step by step.
struct FlexRun {
    FlexRun(Node& n, const Style& s, const Box& b, float w, std::optional<float> h, bool h_definite, float min_h)
        : node(n), style(s), box(b), row(s.direction == FlexDirection::Row), inner_w(w), inner_h(h),
          inner_h_definite(h_definite), min_inner_h(min_h), pct_w(w),
          pct_h(h && h_definite ? h : std::nullopt), main_gap(row ? s.column_gap : s.row_gap),
          line_gap(row ? s.row_gap : s.column_gap) {}

    Node& node;
    const Style& style;
    const Box& box;
    const bool row;
    const float inner_w;
    const std::optional<float> inner_h;
    const bool inner_h_definite;
    const float min_inner_h;
    const std::optional<float> pct_w, pct_h;  // bases of the items' percentages
    const float main_gap, line_gap;

    std::vector<Item> items;
    std::vector<Line> lines;
    float main_size = 0;
    bool main_known = false;      // the container's main size is fixed, not the sum of its items
    float content_cross = 0;      // the lines' cross sizes and the gaps between them
    float container_cross = 0;    // inner cross size of the container
};

class Engine {
public:
    // The viewport bounds what a text shapes: its width is the widest a one-line text can show
    // (nothing scrolls sideways), and a wrapping text fills no more lines than it holds.
    Engine(TextSystem& text, const LayoutOptions& options, Size viewport)
        : text_(text), options_(options), viewport_(viewport) {}

    void prepare(Node& n, const ResolvedText& parent, ElementKey key) {
        ResolvedText t = parent;
        const TextStyle& ts = n.style.text;
        if (ts.family) t.font.family = *ts.family;
        if (ts.size) t.font.size = *ts.size;
        if (ts.weight) t.font.weight = *ts.weight;
        if (ts.line_height) t.font.line_height = *ts.line_height;
        if (ts.color) t.color = *ts.color;
        if (ts.wrap) t.wrap = *ts.wrap;
        if (ts.ellipsis) t.ellipsis = *ts.ellipsis;
        if (ts.align) t.align = *ts.align;
        n.layout = detail::LayoutData{};
        n.layout.text = t;
        n.layout.index = static_cast<std::uint32_t>(scratch_.size());
        scratch_.emplace_back();
        n.layout.key = key;
        if (n.style.overflow == Overflow::ScrollY && !n.scroll) {
            n.scroll = options_.scroll_for_key ? options_.scroll_for_key(key) : ScrollHandle{};
        }
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            Node& c = n.children[i].node();
            prepare(c, t, c.id.empty() ? child_key(key, i) : id_key(c.id));
        }
    }

    // Border-box width of the content at its min-content or max-content size, ignoring the
    // element's own width. Percentage padding resolves against `pct_w`, the containing block's
    // width where the caller knows it; within an intrinsic size it is unknown and counts as 0.
    float intrinsic(Node& n, bool max, std::optional<float> pct_w = std::nullopt) {
        return intrinsic_content(n, max) + box_of(n, pct_w).horizontal();
    }

    float intrinsic_content(Node& n, bool max) {
        auto& cached = max ? scratch(n).intrinsic_max : scratch(n).intrinsic_min;
        if (cached) return *cached;
        float content = 0;
        switch (n.kind) {
        case Node::Kind::Text: {
            if (n.text.empty()) break;
            const auto full = text_layout(n, std::nullopt);
            content = full->size().width;
            if (!max && n.layout.text.wrap) content = text_layout(n, 0.0f)->size().width;
            if (!max && n.layout.text.ellipsis) content = std::min(content, ellipsis_layout(n)->size().width);
            // A text shaped in part always ends in "…": it wants the room for it.
            if (max && shaped_in_part(n)) content = std::max(content, cut_layout(n, shown_text(n).size())->size().width);
            break;
        }
        case Node::Kind::Canvas: break;
        case Node::Kind::Div: {
            const Style& s = n.style;
            const bool row = s.direction == FlexDirection::Row;
            float sum = 0, widest = 0;
            int count = 0;
            for (auto& ce : n.children) {
                Node& c = ce.node();
                if (!in_flow(c)) continue;
                const float contribution = contribution_width(c, max, row);
                sum += contribution;
                widest = std::max(widest, contribution);
                ++count;
            }
            const auto wrap_height = !row && s.wrap && max ? fixed_inner_height(n) : std::nullopt;
            if (row && (max || !s.wrap)) {
                content = sum + (count > 1 ? s.column_gap * static_cast<float>(count - 1) : 0.0f);
            } else if (wrap_height) {
                content = column_wrap_width(n, *wrap_height);
            } else {
                content = widest;
            }
            break;
        }
        }
        cached = std::max(0.0f, content);
        return *cached;
    }

    // The inner height of a box whose height is given in pixels.
    static std::optional<float> fixed_inner_height(const Node& n) {
        const auto h = resolve(n.style.height, std::nullopt);
        if (!h) return std::nullopt;
        const float min_h = std::max(0.0f, resolve_or(n.style.min_height, std::nullopt, 0));
        return std::max(0.0f, std::max(*h, min_h) - box_of(n, std::nullopt).vertical());
    }

    // A wrapping column of fixed height is as wide as its columns side by side at max-content: the
    // items, at their max-content widths, fill each column down to the height before the next one
    // starts. (Its min-content width is that of its widest item.)
    float column_wrap_width(Node& n, float inner_h) {
        const float gap = n.style.row_gap;
        float total = 0, column = 0, used = 0;
        int columns = 0;
        bool empty = true;
        for (auto& ce : n.children) {
            Node& c = ce.node();
            if (!in_flow(c)) continue;
            const float outer_w = contribution_width(c, true, false);
            const Margins m = margins_of(c, std::nullopt);
            Query q;
            q.width = std::max(0.0f, outer_w - m.left - m.right);
            q.pct_h = inner_h;
            const float outer_h = compute(c, q, false).size.height + m.top + m.bottom;
            if (!empty && used + gap + outer_h > inner_h + kEps) {
                total += column;
                ++columns;
                column = 0;
                used = outer_h;
            } else {
                used += (empty ? 0.0f : gap) + outer_h;
            }
            column = std::max(column, outer_w);
            empty = false;
        }
        if (empty) return 0;
        return total + column + n.style.column_gap * static_cast<float>(columns);
    }

    // Outer width an item adds to its container's intrinsic width. In a row, a definite flex basis
    // caps the contribution of an item that cannot grow and raises that of one that cannot
    // shrink; the item's minimum width (automatic or given) bounds it from below.
    float contribution_width(Node& c, bool max, bool in_row) {
        const Style& cs = c.style;
        const Margins m = margins_of(c, std::nullopt);
        const Box box = box_of(c, std::nullopt);
        const auto spec = resolve(cs.width, std::nullopt);
        float w = spec ? *spec : intrinsic(c, max);
        float min_w = 0;
        if (auto given = resolve(cs.min_width, std::nullopt)) {
            min_w = std::max(0.0f, *given);
        } else if (in_row && cs.overflow == Overflow::Visible) {
            min_w = intrinsic(c, false);
            if (spec) min_w = std::min(min_w, *spec);
        }
        if (in_row) {
            if (auto basis = resolve(cs.basis, std::nullopt)) {
                if (cs.grow <= 0) w = std::min(w, *basis);
                if (cs.shrink <= 0) w = std::max(w, *basis);
            }
        }
        w = std::max({w, min_w, box.horizontal()});
        return w + m.left + m.right;
    }

    float fit_width(Node& c, float avail, std::optional<float> pct_w) {
        const float mx = intrinsic(c, true, pct_w);
        if (mx <= avail) return mx;
        return std::max(intrinsic(c, false, pct_w), avail);
    }

    Out compute(Node& n, const Query& q, bool perform) {
        if (!perform) {
            for (const auto& e : scratch(n).answers) {
                if (e.query == q) return {e.size, e.baseline};
            }
        }
        const Style& s = n.style;
        const Box box = box_of(n, q.pct_w);
        const auto spec_w = resolve(s.width, q.pct_w);
        const auto spec_h = q.content_height_only ? std::nullopt : resolve(s.height, q.pct_h);
        const float min_w = std::max(0.0f, resolve_or(s.min_width, q.pct_w, 0));
        // The content height of an item (its flex basis or automatic minimum) ignores its own
        // height and minimum height.
        const float min_h =
            q.content_height_only ? 0.0f : std::max(0.0f, resolve_or(s.min_height, q.pct_h, 0));

        float width = 0;  // every branch below assigns it; GCC cannot see that through the switch
        if (q.width) {
            width = std::max(*q.width, min_w);
        } else {
            if (spec_w) {
                width = *spec_w;
            } else {
                switch (q.avail_kind) {
                case AvailKind::MinContent: width = intrinsic(n, false, q.pct_w); break;
                case AvailKind::MaxContent: width = intrinsic(n, true, q.pct_w); break;
                case AvailKind::Definite: width = fit_width(n, q.avail, q.pct_w); break;
                }
            }
            width = std::max(width, min_w);
        }
        width = std::max(width, box.horizontal());
        const float inner_w = width - box.horizontal();

        std::optional<float> height;
        bool height_definite = false;
        if (q.height) {
            height = std::max(*q.height, min_h);
            height_definite = q.height_definite;
        } else if (spec_h) {
            height = std::max(*spec_h, min_h);
            height_definite = true;
        }
        if (height) height = std::max(*height, box.vertical());
        const std::optional<float> inner_h =
            height ? std::optional<float>(*height - box.vertical()) : std::nullopt;

        float content_h = 0;
        std::optional<float> baseline;
        switch (n.kind) {
        case Node::Kind::Text: {
            if (n.text.empty()) break;
            const auto full = text_layout(n, std::nullopt);
            auto layout = full;
            if (inner_w + kTextFit < full->size().width || shaped_in_part(n)) {
                if (n.layout.text.ellipsis) {
                    if (perform) layout = truncated_layout(n, inner_w + kTextFit);
                } else if (n.layout.text.wrap) {
                    layout = text_layout(n, inner_w + kTextFit);
                }
            }
            content_h = layout->size().height;
            baseline = layout->first_baseline();
            if (perform) n.layout.final_text = layout;
            break;
        }
        case Node::Kind::Canvas: break;
        case Node::Kind::Div: {
            const float min_inner_h = std::max(0.0f, min_h - box.vertical());
            const Out r = flex(n, box, inner_w, inner_h, height_definite, min_inner_h, perform);
            content_h = r.size.height;
            baseline = r.baseline;
            break;
        }
        }

        const float final_h = height ? *height : std::max(content_h + box.vertical(), std::max(min_h, box.vertical()));
        Out out{{width, final_h}, baseline ? std::optional<float>(*baseline + box.top()) : std::nullopt};
        // A box that clips its content keeps its baseline inside its border box.
        if (out.baseline && s.overflow != Overflow::Visible) out.baseline = std::clamp(*out.baseline, 0.0f, final_h);
        if (perform) {
            n.layout.size = out.size;
            n.layout.baseline = out.baseline;
            scratch(n).box = box;
        } else {
            auto& answers = scratch(n).answers;
            if (answers.size() >= 12) answers.erase(answers.begin());
            answers.push_back({q, out.size, out.baseline});
        }
        return out;
    }

    // Lays out the children of a flex container whose inner width is known; returns the content
    // height and the first baseline, both relative to the content box.
    Out flex(Node& n, const Box& box, float inner_w, std::optional<float> inner_h, bool inner_h_definite,
             float min_inner_h, bool perform) {
        FlexRun run{n, n.style, box, inner_w, inner_h, inner_h_definite, min_inner_h};
        collect_items(run);
        find_main_size(run);
        collect_lines(run);
        for (auto& line : run.lines) resolve_flexible(run.items, line, run.main_size, run.main_gap);
        measure_cross_sizes(run);
        size_lines(run);
        stretch_items(run);
        align_items(run);
        justify_lines(run);
        const std::optional<float> baseline = first_baseline(run);
        if (perform) place_items(run);
        return {{inner_w, run.row ? run.content_cross : run.main_size}, baseline};
    }

    void collect_items(FlexRun& run) {
        run.items.reserve(run.node.children.size());
        for (auto& ce : run.node.children) {
            Node& c = ce.node();
            if (!in_flow(c)) continue;
            Item it;
            it.node = &c;
            it.margin = margins_of(c, run.pct_w);
            if (run.row) {
                row_item(run, it);
            } else {
                column_item(run, it);
            }
            // With border-box sizing the flex base size never drops below padding and border.
            it.basis = std::max(it.basis, it.pb_main);
            it.min_main = std::max(it.min_main, it.pb_main);
            it.hypo = std::max(it.basis, it.min_main);
            run.items.push_back(it);
        }
    }

    // Flex base size and automatic minimum along a row come from intrinsic widths.
    void row_item(const FlexRun& run, Item& it) {
        Node& c = *it.node;
        const Style& cs = c.style;
        const Box cb = box_of(c, run.pct_w);
        it.mm_start = it.margin.left, it.mm_end = it.margin.right;
        it.mc_start = it.margin.top, it.mc_end = it.margin.bottom;
        it.pb_main = cb.horizontal(), it.pb_cross = cb.vertical();
        const auto spec_w = resolve(cs.width, run.pct_w);
        const auto min_w = resolve(cs.min_width, run.pct_w);
        if (cs.basis.kind != Length::Kind::Auto) {
            it.basis = *resolve(cs.basis, run.pct_w);
        } else if (spec_w) {
            it.basis = *spec_w;
        } else {
            it.basis = intrinsic(c, true, run.pct_w);
        }
        if (min_w) {
            it.min_main = *min_w;
        } else if (cs.overflow != Overflow::Visible) {
            it.min_main = 0;
        } else {
            it.min_main = intrinsic(c, false, run.pct_w);
            if (spec_w) it.min_main = std::min(it.min_main, *spec_w);
        }
        it.spec_cross = resolve(cs.height, run.pct_h);
        // A percentage height without a base sizes like auto but still keeps the item from
        // stretching.
        it.stretch = run.style.align_items == AlignItems::Stretch && cs.height.is_auto();
        it.baseline_aligned = run.style.align_items == AlignItems::Baseline;
    }

    // Items of a column get their width first; their base size and automatic minimum are
    // content heights at that width.
    void column_item(const FlexRun& run, Item& it) {
        Node& c = *it.node;
        const Style& cs = c.style;
        const AlignItems align = run.style.align_items;
        const Box cb = box_of(c, run.pct_w);
        it.mm_start = it.margin.top, it.mm_end = it.margin.bottom;
        it.mc_start = it.margin.left, it.mc_end = it.margin.right;
        it.pb_main = cb.vertical(), it.pb_cross = cb.horizontal();
        const auto spec_w = resolve(cs.width, run.pct_w);
        const float min_w = std::max(0.0f, resolve_or(cs.min_width, run.pct_w, 0));
        it.spec_cross = spec_w;
        it.stretch = align == AlignItems::Stretch && !spec_w;
        // Items of a column have no horizontal baseline: baseline alignment lines up their left
        // border edges.
        it.baseline_aligned = align == AlignItems::Baseline;
        it.baseline = 0.0f;
        const float avail = run.inner_w - it.mc_start - it.mc_end;
        if (spec_w) {
            it.cross = *spec_w;
        } else if (it.stretch && !run.style.wrap) {
            it.cross = avail;
        } else {
            it.cross = fit_width(c, avail, run.pct_w);
        }
        it.cross = std::max({it.cross, min_w, it.pb_cross});
        const auto spec_h = resolve(cs.height, run.pct_h);
        const auto min_h = resolve(cs.min_height, run.pct_h);
        std::optional<float> content;
        auto content_height = [&]() {
            if (!content) {
                Query cq;
                cq.width = it.cross;
                cq.content_height_only = true;
                cq.pct_w = run.pct_w;
                cq.pct_h = run.pct_h;
                content = compute(c, cq, false).size.height;
            }
            return *content;
        };
        // A percentage basis in a column of unknown height falls back to the content height.
        if (!cs.basis.is_auto()) {
            const auto basis = resolve(cs.basis, run.pct_h);
            it.basis = basis ? *basis : content_height();
            it.main_definite = basis.has_value();
        } else if (spec_h) {
            it.main_definite = true;
            it.basis = *spec_h;
        } else {
            it.basis = content_height();
        }
        if (min_h) {
            it.min_main = *min_h;
        } else if (cs.overflow != Overflow::Visible) {
            it.min_main = 0;
        } else {
            it.min_main = content_height();
            if (spec_h) it.min_main = std::min(it.min_main, *spec_h);
        }
    }

    // The main size the items share: the inner width of a row, the inner height of a column
    // when known, else the sum of the items' hypothetical sizes.
    static void find_main_size(FlexRun& run) {
        if (run.row) {
            run.main_size = run.inner_w;
            run.main_known = true;
        } else if (run.inner_h) {
            run.main_size = *run.inner_h;
            run.main_known = true;
        } else {
            float sum = 0;
            for (const auto& it : run.items) sum += it.outer_hypo();
            if (run.items.size() > 1) sum += run.main_gap * static_cast<float>(run.items.size() - 1);
            run.main_size = std::max(sum, run.min_inner_h);
            run.main_known = false;
        }
    }

    static void collect_lines(FlexRun& run) {
        const auto& items = run.items;
        if (run.style.wrap && run.main_known) {
            Line line;
            float used = 0;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const float outer = items[i].outer_hypo();
                if (i > line.begin && used + run.main_gap + outer > run.main_size + kEps) {
                    line.end = i;
                    run.lines.push_back(line);
                    line = Line{};
                    line.begin = i;
                    used = outer;
                } else {
                    used += (i > line.begin ? run.main_gap : 0.0f) + outer;
                }
            }
            line.end = items.size();
            if (line.end > line.begin) run.lines.push_back(line);
        } else if (!items.empty()) {
            run.lines.push_back(Line{0, items.size()});
        }
    }

    // Heights of row items at their flexed widths (column items have their widths already).
    void measure_cross_sizes(FlexRun& run) {
        if (!run.row) return;
        for (auto& it : run.items) {
            Query cq;
            cq.width = it.target;
            cq.height = it.spec_cross;
            cq.pct_w = run.pct_w;
            cq.pct_h = run.pct_h;
            const Out o = compute(*it.node, cq, false);
            it.cross = o.size.height;
            it.baseline = o.baseline;
        }
    }

    // Cross size of each line, and of the container when its own is not fixed.
    static void size_lines(FlexRun& run) {
        for (auto& line : run.lines) {
            // A baseline item whose content overflows it can have a negative descent.
            constexpr float kLowest = -std::numeric_limits<float>::max();
            float max_outer = 0, max_asc = kLowest, max_desc = kLowest;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                const Item& it = run.items[i];
                if (it.baseline_aligned) {
                    line.has_baseline_items = true;
                    max_asc = std::max(max_asc, it.ascent());
                    max_desc = std::max(max_desc, it.outer_cross() - it.ascent());
                } else {
                    max_outer = std::max(max_outer, it.outer_cross());
                }
            }
            line.max_ascent = line.has_baseline_items ? max_asc : 0.0f;
            line.cross = line.has_baseline_items ? std::max(max_outer, max_asc + max_desc) : max_outer;
        }
        const float n_lines = static_cast<float>(run.lines.size());
        for (const auto& line : run.lines) run.content_cross += line.cross;
        if (run.lines.size() > 1) run.content_cross += run.line_gap * (n_lines - 1);

        if (run.row) {
            run.container_cross = run.inner_h ? *run.inner_h : std::max(run.content_cross, run.min_inner_h);
        } else {
            run.container_cross = run.inner_w;
        }
        if (run.lines.empty()) return;
        if (!run.style.wrap) {
            run.lines[0].cross = run.container_cross;
        } else {
            // align-content: normal stretches the lines over the free cross space.
            const float extra = run.container_cross - run.content_cross;
            if (extra > 0) {
                for (auto& line : run.lines) line.cross += extra / n_lines;
            }
        }
    }

    static void stretch_items(FlexRun& run) {
        for (auto& line : run.lines) {
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = run.items[i];
                if (!it.stretch) continue;
                const Style& cs = it.node->style;
                const float min_cross = std::max(
                    0.0f, run.row ? resolve_or(cs.min_height, run.pct_h, 0) : resolve_or(cs.min_width, run.pct_w, 0));
                it.cross = std::max({line.cross - it.mc_start - it.mc_end, min_cross, it.pb_cross});
            }
        }
    }

    // Positions along the cross axis.
    static void align_items(FlexRun& run) {
        float cross_cursor = 0;
        for (auto& line : run.lines) {
            line.start = cross_cursor;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = run.items[i];
                const float free = line.cross - it.outer_cross();
                const AlignItems a = it.stretch ? AlignItems::Start : run.style.align_items;
                switch (a) {
                case AlignItems::Stretch:
                case AlignItems::Start: it.cross_pos = line.start + it.mc_start; break;
                case AlignItems::Center: it.cross_pos = line.start + free / 2 + it.mc_start; break;
                case AlignItems::End: it.cross_pos = line.start + free + it.mc_start; break;
                case AlignItems::Baseline:
                    it.cross_pos = line.start + line.max_ascent - it.ascent() + it.mc_start;
                    break;
                }
            }
            cross_cursor += line.cross + run.line_gap;
        }
    }

    // Positions along the main axis.
    static void justify_lines(FlexRun& run) {
        for (const auto& line : run.lines) {
            const std::size_t count = line.end - line.begin;
            float used = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) used += run.items[i].outer_target();
            used += run.main_gap * static_cast<float>(count - 1);
            const float free = run.main_size - used;
            float offset = 0, between = run.main_gap;
            switch (run.style.justify) {
            case Justify::Start: break;
            case Justify::Center: offset = free / 2; break;
            case Justify::End: offset = free; break;
            case Justify::SpaceBetween:
                if (count > 1 && free > 0) between += free / static_cast<float>(count - 1);
                break;
            case Justify::SpaceAround:
                // Falls back to a safe centre: an overflowing line starts at the start.
                if (free > 0) {
                    offset = free / static_cast<float>(2 * count);
                    between += free / static_cast<float>(count);
                }
                break;
            }
            float cursor = offset;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = run.items[i];
                it.main_pos = cursor + it.mm_start;
                cursor += it.outer_target() + between;
            }
        }
    }

    // The query that lays a column item out at its final size.
    static Query column_item_query(const FlexRun& run, const Item& it) {
        Query cq;
        cq.width = it.cross;
        cq.height = it.target;
        cq.height_definite = (run.main_known && run.inner_h_definite) || it.main_definite;
        cq.pct_w = run.pct_w;
        cq.pct_h = run.pct_h;
        return cq;
    }

    // First baseline of the container, relative to its content box.
    std::optional<float> first_baseline(const FlexRun& run) {
        if (run.lines.empty() || run.lines[0].end == run.lines[0].begin) return std::nullopt;
        const Line& first = run.lines[0];
        const Item& it = run.items[first.begin];
        if (run.row) {
            if (first.has_baseline_items) return first.start + first.max_ascent;
            return it.cross_pos + it.baseline.value_or(it.cross);
        }
        // Column items measured their baselines only when laid out; ask the first one.
        const Out o = compute(*it.node, column_item_query(run, it), false);
        return it.main_pos + o.baseline.value_or(it.target);
    }

    // Lays every item out at its final size and records its place within the container.
    void place_items(FlexRun& run) {
        const Box& box = run.box;
        float extent = 0;
        for (auto& it : run.items) {
            Node& c = *it.node;
            Query cq;
            float x, y;
            if (run.row) {
                cq.width = it.target;
                cq.height = it.cross;
                cq.height_definite = it.stretch || it.spec_cross.has_value();
                cq.pct_w = run.pct_w;
                cq.pct_h = run.pct_h;
                x = it.main_pos;
                y = it.cross_pos;
            } else {
                cq = column_item_query(run, it);
                x = it.cross_pos;
                y = it.main_pos;
            }
            const Out o = compute(c, cq, true);
            if (c.style.position == Position::Relative) {
                const InsetEdges& in = c.style.inset;
                if (auto l = resolve(in.left, run.pct_w)) {
                    x += *l;
                } else if (auto r = resolve(in.right, run.pct_w)) {
                    x -= *r;
                }
                if (auto t = resolve(in.top, run.pct_h)) {
                    y += *t;
                } else if (auto b = resolve(in.bottom, run.pct_h)) {
                    y -= *b;
                }
            }
            c.layout.local = {box.left() + x, box.top() + y};
            extent = std::max(extent, box.top() + y + o.size.height + it.margin.bottom);
        }
        run.node.layout.content_height = extent + box.bottom();
    }

    // The flexible length resolution of one line.
    static void resolve_flexible(std::vector<Item>& items, const Line& line, float main_size, float gap) {
        const std::size_t count = line.end - line.begin;
        const float gaps = count > 1 ? gap * static_cast<float>(count - 1) : 0.0f;
        float sum_hypo = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) sum_hypo += items[i].outer_hypo();
        const bool growing = sum_hypo + gaps < main_size;
        auto factor = [&](const Item& it) { return growing ? it.node->style.grow : it.node->style.shrink; };
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            it.target = it.hypo;
            it.frozen = factor(it) <= 0 || (growing && it.basis > it.hypo) || (!growing && it.basis < it.hypo);
        }
        auto free_space = [&] {
            float used = gaps;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                const Item& it = items[i];
                used += (it.frozen ? it.target : it.basis) + it.mm_start + it.mm_end;
            }
            return main_size - used;
        };
        const float initial_free = free_space();
        for (std::size_t round = 0; round <= count; ++round) {
            bool any_unfrozen = false;
            float sum_factors = 0, sum_scaled = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                const Item& it = items[i];
                if (it.frozen) continue;
                any_unfrozen = true;
                sum_factors += factor(it);
                sum_scaled += it.node->style.shrink * std::max(0.0f, it.basis - it.pb_main);
            }
            if (!any_unfrozen) break;
            float free = free_space();
            if (sum_factors < 1) {
                const float limited = initial_free * sum_factors;
                if (std::fabs(limited) < std::fabs(free)) free = limited;
            }
            float total_violation = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                float t = it.basis;
                if (free != 0) {
                    if (growing) {
                        if (sum_factors > 0) t = it.basis + free * (it.node->style.grow / sum_factors);
                    } else if (sum_scaled > 0) {
                        const float scaled = it.node->style.shrink * std::max(0.0f, it.basis - it.pb_main);
                        t = it.basis - std::fabs(free) * (scaled / sum_scaled);
                    }
                }
                const float clamped = std::max(t, it.min_main);
                it.violation = clamped - t;
                total_violation += it.violation;
                it.target = clamped;
            }
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                if (total_violation == 0 || (total_violation > 0 && it.violation > 0) ||
                    (total_violation < 0 && it.violation < 0)) {
                    it.frozen = true;
                }
            }
        }
    }

    void place(Node& n, Point origin, const Rect& clip, const Rect& cb) {
        n.layout.bounds = {origin.x, origin.y, n.layout.size.width, n.layout.size.height};
        n.layout.clip = clip;
        const Style& s = n.style;
        const Box& box = scratch(n).box;
        const Rect padding_box{origin.x + box.b.left, origin.y + box.b.top,
                               std::max(0.0f, n.layout.size.width - box.b.left - box.b.right),
                               std::max(0.0f, n.layout.size.height - box.b.top - box.b.bottom)};
        const Rect child_clip = s.overflow != Overflow::Visible ? intersect(clip, padding_box) : clip;
        float shift = 0;
        if (s.overflow == Overflow::ScrollY && n.scroll) {
            n.scroll->set_geometry(n.layout.bounds, {0, n.layout.content_height - n.layout.size.height});
            shift = n.scroll->offset().y;
        }
        Rect child_cb = s.position != Position::Static ? padding_box : cb;
        if (s.position != Position::Static) child_cb.y += shift;
        n.layout.content = {origin.x + box.left(), origin.y + box.top(),
                            std::max(0.0f, n.layout.size.width - box.horizontal()),
                            std::max(0.0f, n.layout.size.height - box.vertical())};
        Rect content = n.layout.content;
        content.y += shift;
        for (auto& ce : n.children) {
            Node& c = ce.node();
            if (in_flow(c)) {
                place(c, {origin.x + c.layout.local.x, origin.y + c.layout.local.y + shift}, child_clip, child_cb);
            } else {
                const Point at = layout_absolute(c, child_cb, content, s);
                place(c, at, child_clip, child_cb);
            }
        }
    }

    Point layout_absolute(Node& c, const Rect& cb, const Rect& parent_content, const Style& ps) {
        const Style& cs = c.style;
        const float cbw = cb.width, cbh = cb.height;
        const Margins m = margins_of(c, cbw);
        const auto l = resolve(cs.inset.left, cbw), r = resolve(cs.inset.right, cbw);
        const auto t = resolve(cs.inset.top, cbh), b = resolve(cs.inset.bottom, cbh);
        const float min_w = std::max(0.0f, resolve_or(cs.min_width, cbw, 0));
        const float min_h = std::max(0.0f, resolve_or(cs.min_height, cbh, 0));
        float width;
        if (auto spec = resolve(cs.width, cbw)) {
            width = *spec;
        } else if (l && r) {
            width = cbw - *l - *r - m.left - m.right;
        } else {
            // Without horizontal insets the box starts at its static place; when that place is the
            // parent's start edge, the room runs from there to the containing block's right edge.
            // A centred static place leaves twice the distance to the nearer edge, an end-aligned
            // one the distance from the containing block's left edge.
            float room = cbw - l.value_or(0) - r.value_or(0) - m.left - m.right;
            if (!l && !r) {
                const bool row = ps.direction == FlexDirection::Row;
                int place = 0;  // 0 start, 1 centre, 2 end
                if (row) {
                    if (ps.justify == Justify::Center || ps.justify == Justify::SpaceAround) place = 1;
                    if (ps.justify == Justify::End) place = 2;
                } else {
                    if (ps.align_items == AlignItems::Center) place = 1;
                    if (ps.align_items == AlignItems::End) place = 2;
                }
                const float margins = m.left + m.right;
                if (place == 0) room = cb.right() - parent_content.x - margins;
                if (place == 1) {
                    const float centre = parent_content.x + parent_content.width / 2;
                    room = 2 * std::min(centre - cb.x, cb.right() - centre) - margins;
                }
                if (place == 2) room = parent_content.right() - cb.x - margins;
            }
            width = fit_width(c, room, cbw);
        }
        width = std::max(width, min_w);
        std::optional<float> height;
        if (auto spec = resolve(cs.height, cbh)) {
            height = std::max(*spec, min_h);
        } else if (t && b) {
            height = std::max(cbh - *t - *b - m.top - m.bottom, min_h);
        }
        Query q;
        q.width = width;
        q.height = height;
        q.pct_w = cbw;
        q.pct_h = cbh;
        const Out o = compute(c, q, true);
        const float w = o.size.width, h = o.size.height;

        // Without insets the box keeps its static place: where the parent's alignment would put it
        // as its only item.
        const bool row = ps.direction == FlexDirection::Row;
        auto along = [](Justify j, float start, float avail, float outer) {
            switch (j) {
            case Justify::Center:
            case Justify::SpaceAround: return start + (avail - outer) / 2;
            case Justify::End: return start + avail - outer;
            default: return start;
            }
        };
        auto across = [](AlignItems a, float start, float avail, float outer) {
            switch (a) {
            case AlignItems::Center: return start + (avail - outer) / 2;
            case AlignItems::End: return start + avail - outer;
            default: return start;
            }
        };
        const float outer_w = w + m.left + m.right, outer_h = h + m.top + m.bottom;
        const float static_x = row ? along(ps.justify, parent_content.x, parent_content.width, outer_w)
                                   : across(ps.align_items, parent_content.x, parent_content.width, outer_w);
        const float static_y = row ? across(ps.align_items, parent_content.y, parent_content.height, outer_h)
                                   : along(ps.justify, parent_content.y, parent_content.height, outer_h);
        float x, y;
        if (l) {
            x = cb.x + *l + m.left;
        } else if (r) {
            x = cb.right() - *r - m.right - w;
        } else {
            x = static_x + m.left;
        }
        if (t) {
            y = cb.y + *t + m.top;
        } else if (b) {
            y = cb.bottom() - *b - m.bottom - h;
        } else {
            y = static_y + m.top;
        }
        return {x, y};
    }

    Out compute_root(Node& root, Size viewport, bool fit_content) {
        Query q;
        q.pct_w = viewport.width;
        q.pct_h = viewport.height;
        if (fit_content) {
            q.avail_kind = AvailKind::Definite;
            q.avail = viewport.width;
        } else if (root.style.width.is_auto()) {
            q.width = viewport.width;
        }
        return compute(root, q, true);
    }

private:
    Scratch& scratch(const Node& n) { return scratch_[n.layout.index]; }

    std::shared_ptr<const TextLayout> text_layout(Node& n, std::optional<float> wrap) {
        const float key = wrap ? *wrap : -1.0f;
        auto& texts = scratch(n).texts;
        for (const auto& e : texts) {
            if (e.wrap_width == key) return e.layout;
        }
        const ResolvedText& t = n.layout.text;
        std::shared_ptr<const TextLayout> layout = text_.layout(shown_text(n), t.font, wrap, t.align);
        if (!layout) layout = std::make_shared<EmptyTextLayout>();
        texts.push_back({key, layout});
        return layout;
    }

    // A text is shaped only as far as it can show.
    std::string_view shown_text(Node& n) {
        Scratch& s = scratch(n);
        auto& shown = s.shown;
        if (!shown) {
            const bool wrap = n.layout.text.wrap;
            shown = wrap ? shown_wrapped_start(n.text, n.layout.text, viewport_, text_)
                         : shown_start(n.text, n.layout.text, viewport_.width, text_);
            s.shown_in_part = shown->size() < n.text.size();
            // A one-line text keeps its line breaks out, as white space that does not wrap.
            // Measured with its breaks, a start is never narrower than on one line, so the start
            // found holds all that can show.
            if (!wrap && shown->find('\n') != std::string_view::npos) {
                s.one_line = one_line(*shown);
                shown = shown_start(s.one_line, n.layout.text, viewport_.width, text_);
                s.shown_in_part = s.shown_in_part || shown->size() < s.one_line.size();
            }
        }
        return *shown;
    }

    static constexpr std::string_view kEllipsis = "\u2026";

    std::shared_ptr<const TextLayout> ellipsis_layout(Node& n) {
        const ResolvedText& t = n.layout.text;
        auto layout = text_.layout(kEllipsis, t.font, std::nullopt, t.align);
        return layout ? layout : std::make_shared<EmptyTextLayout>();
    }

    // The start of the text up to `cut` (trailing spaces dropped) followed by "…".
    std::shared_ptr<const TextLayout> cut_layout(Node& n, std::size_t cut) {
        std::string shown(shown_text(n).substr(0, cut));
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        shown += kEllipsis;
        const ResolvedText& t = n.layout.text;
        auto layout = text_.layout(shown, t.font, std::nullopt, t.align);
        return layout ? layout : std::make_shared<EmptyTextLayout>();
    }

    // A text cut with "…" that is shaped only in part: it ends in "…" even when that part fits.
    bool shaped_in_part(Node& n) {
        if (!n.layout.text.ellipsis) return false;
        shown_text(n);
        return scratch(n).shown_in_part;
    }

    // The longest start of the text that, followed by "…", fits `width`; cut at a character
    // boundary, trailing spaces dropped. "…" alone when nothing fits.
    std::shared_ptr<const TextLayout> truncated_layout(Node& n, float width) {
        const std::string_view s = shown_text(n);
        std::vector<std::size_t> cuts;  // byte offsets of character starts after the first
        for (std::size_t i = 1; i < s.size(); ++i) {
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) cuts.push_back(i);
        }
        if (shaped_in_part(n)) {
            // Characters that show next to nothing end the shaped part before it fills the
            // width: then all of it fits, and no shorter start needs shaping. Otherwise it is no
            // cut to try.
            auto all = cut_layout(n, s.size());
            if (all->size().width <= width) return all;
        }
        std::shared_ptr<const TextLayout> best = ellipsis_layout(n);
        std::size_t lo = 0, hi = cuts.size();  // cuts[0, lo) are known to fit
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            auto layout = cut_layout(n, cuts[mid]);
            if (layout->size().width <= width) {
                best = std::move(layout);
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return best;
    }

    TextSystem& text_;
    const LayoutOptions& options_;
    Size viewport_;
    std::vector<Scratch> scratch_;
};

void translate(Node& n, float dx, float dy) {
    n.layout.bounds.x += dx;
    n.layout.bounds.y += dy;
    n.layout.clip.x += dx;
    n.layout.clip.y += dy;
    n.layout.content.x += dx;
    n.layout.content.y += dy;
    for (auto& c : n.children) translate(c.node(), dx, dy);
}

}  // namespace

void layout_tree(Element& root, Size viewport, TextSystem& text, const LayoutOptions& options, Point origin,
                 bool fit_content) {
    Engine engine(text, options, viewport);
    Node& n = root.node();
    engine.prepare(n, options.root_text, id_key(n.id));
    engine.compute_root(n, viewport, fit_content);
    const Rect unbounded{-1e9f, -1e9f, 2e9f, 2e9f};
    engine.place(n, origin, unbounded, Rect{origin.x, origin.y, viewport.width, viewport.height});
}

std::shared_ptr<const TextLayout> text_in_same_room(const Node& laid_out, std::string_view text, TextSystem& system,
                                                    Size viewport) {
    const float room = viewport.width;
    if (laid_out.kind != Node::Kind::Text || !laid_out.layout.final_text || laid_out.text.empty() || text.empty()) {
        return nullptr;
    }
    const ResolvedText& t = laid_out.layout.text;
    // A one-line text shaped only in part was measured by that part.
    if (!t.wrap && (shown_start(laid_out.text, t, room, system).size() < laid_out.text.size() ||
                    shown_start(text, t, room, system).size() < text.size())) {
        return nullptr;
    }
    if (t.wrap && (shown_wrapped_start(laid_out.text, t, viewport, system).size() < laid_out.text.size() ||
                   shown_wrapped_start(text, t, viewport, system).size() < text.size())) {
        return nullptr;
    }
    const auto before = system.layout(laid_out.text, t.font, std::nullopt, t.align);
    const auto now = system.layout(text, t.font, std::nullopt, t.align);
    if (!before || !now || now->size() != before->size() || now->first_baseline() != before->first_baseline()) {
        return nullptr;
    }
    // The old lines were the whole text on one line each, not wrapped or cut short to fit.
    if (laid_out.layout.content.width + kTextFit < before->size().width) return nullptr;
    // A wrapping text's min-content width (its widest word) can decide how a flex line shrinks.
    if (t.wrap) {
        const auto narrowest_before = system.layout(laid_out.text, t.font, 0.0f, t.align);
        const auto narrowest_now = system.layout(text, t.font, 0.0f, t.align);
        if (!narrowest_before || !narrowest_now || narrowest_before->size().width != narrowest_now->size().width) {
            return nullptr;
        }
    }
    return now;
}

void translate_tree(Element& root, float dx, float dy) { translate(root.node(), dx, dy); }

}  // namespace tindrale::gui
