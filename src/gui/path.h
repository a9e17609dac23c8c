#pragma once
// Vector paths built in window pixels. Building can fail (for example a path with no segments or
// non-finite coordinates); the caller then skips the paint.

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "gui/geometry.h"

namespace tindrale::gui {

struct StrokeStyle {
    float width = 1;
    float miter_limit = 4;  // joins are miters, caps are butt
    float tolerance = 0.1f; // flattening tolerance in pixels
};

enum class PathError { Empty, NonFinite, BadWidth };

std::string_view to_string(PathError error);

// A stroke needs a finite width above zero and finite miter limit and tolerance; a painter skips a
// stroke that fails this check.
Result<void, PathError> check_stroke(const StrokeStyle& style);

struct PathCommand {
    enum class Kind { Move, Line, Quad, Cubic, Close } kind;
    Point p[3];  // Move/Line: p[0]; Quad: control p[0], end p[1]; Cubic: c1 p[0], c2 p[1], end p[2]
};

class Path {
public:
    const std::vector<PathCommand>& commands() const { return commands_; }
    // The box of every point, control points included (a curve never leaves it).
    Rect bounds() const;

private:
    friend class PathBuilder;
    std::vector<PathCommand> commands_;
};

class PathBuilder {
public:
    PathBuilder& move_to(Point p);
    PathBuilder& line_to(Point p);
    PathBuilder& quadratic_to(Point control, Point end);
    PathBuilder& cubic_to(Point c1, Point c2, Point end);
    PathBuilder& close();
    Result<Path, PathError> build() const;

private:
    std::vector<PathCommand> commands_;
};

}  // namespace tindrale::gui
