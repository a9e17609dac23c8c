#include "gui/path.h"

#include <algorithm>
#include <cmath>

namespace tindrale::gui {

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

int point_count(PathCommand::Kind kind) {
    switch (kind) {
        case PathCommand::Kind::Move:
        case PathCommand::Kind::Line: return 1;
        case PathCommand::Kind::Quad: return 2;
        case PathCommand::Kind::Cubic: return 3;
        case PathCommand::Kind::Close: return 0;
    }
    return 0;
}

}  // namespace

std::string_view to_string(PathError error) {
    switch (error) {
        case PathError::Empty: return "path has no segments";
        case PathError::NonFinite: return "path coordinate is not a finite number";
        case PathError::BadWidth: return "stroke width is not a finite number above zero";
    }
    return "path error";
}

Result<void, PathError> check_stroke(const StrokeStyle& style) {
    if (!std::isfinite(style.width) || style.width <= 0) return err(PathError::BadWidth);
    if (!std::isfinite(style.miter_limit) || !std::isfinite(style.tolerance)) return err(PathError::NonFinite);
    return {};
}

PathBuilder& PathBuilder::move_to(Point p) {
    commands_.push_back({PathCommand::Kind::Move, {p}});
    return *this;
}

PathBuilder& PathBuilder::line_to(Point p) {
    commands_.push_back({PathCommand::Kind::Line, {p}});
    return *this;
}

PathBuilder& PathBuilder::quadratic_to(Point control, Point end) {
    commands_.push_back({PathCommand::Kind::Quad, {control, end}});
    return *this;
}

PathBuilder& PathBuilder::cubic_to(Point c1, Point c2, Point end) {
    commands_.push_back({PathCommand::Kind::Cubic, {c1, c2, end}});
    return *this;
}

PathBuilder& PathBuilder::close() {
    commands_.push_back({PathCommand::Kind::Close, {}});
    return *this;
}

// The built path is normalised so every backend can replay it literally: each subpath starts with
// a move; a move directly after another replaces it (an empty subpath draws nothing); a segment
// without a current point starts its subpath at its own first point; a segment after a close
// starts a new subpath at the closed subpath's start; a close without an open subpath is dropped;
// a trailing move is dropped.
Result<Path, PathError> PathBuilder::build() const {
    for (const PathCommand& c : commands_) {
        for (int i = 0; i < point_count(c.kind); ++i) {
            if (!finite(c.p[i])) return err(PathError::NonFinite);
        }
    }

    Path path;
    std::vector<PathCommand>& out = path.commands_;
    out.reserve(commands_.size() + 1);
    bool has_current = false;  // a current point exists
    bool open = false;         // the current subpath has at least one segment and is not closed
    Point start{};             // start of the current subpath
    bool any_segment = false;

    for (const PathCommand& c : commands_) {
        switch (c.kind) {
            case PathCommand::Kind::Move:
                if (!out.empty() && out.back().kind == PathCommand::Kind::Move) out.pop_back();
                out.push_back(c);
                start = c.p[0];
                has_current = true;
                open = false;
                break;
            case PathCommand::Kind::Close:
                if (!open) break;
                out.push_back(c);
                open = false;
                // The current point returns to the subpath's start, where the next segment begins.
                break;
            default:
                if (!has_current) {
                    start = c.p[0];
                    out.push_back({PathCommand::Kind::Move, {start}});
                    has_current = true;
                } else if (!open && out.back().kind == PathCommand::Kind::Close) {
                    out.push_back({PathCommand::Kind::Move, {start}});
                }
                out.push_back(c);
                open = true;
                any_segment = true;
                break;
        }
    }
    if (!out.empty() && out.back().kind == PathCommand::Kind::Move) out.pop_back();
    if (!any_segment) return err(PathError::Empty);
    return path;
}

Rect Path::bounds() const {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (const PathCommand& c : commands_) {
        for (int i = 0; i < point_count(c.kind); ++i) {
            const Point p = c.p[i];
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace tindrale::gui
