#pragma once
// Reading a laid-out element tree in tests by what it says (ids, texts, the state its controls
// show) rather than by how it is painted.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "gui/element.h"

namespace tindrale::test_support {

inline void collect_texts(const gui::Element& e, std::vector<std::string>& out) {
    if (e.kind() == gui::Element::Kind::Text) out.push_back(e.run_text());
    for (const auto& child : e.child_elements()) collect_texts(child, out);
}

// Every text run's text at or below `e`, in tree order.
inline std::vector<std::string> texts(const gui::Element& e) {
    std::vector<std::string> out;
    collect_texts(e, out);
    return out;
}

// The first non-empty text at or below `e`, or "".
inline std::string first_text(const gui::Element& e) {
    if (e.kind() == gui::Element::Kind::Text) return e.run_text();
    for (const auto& child : e.child_elements()) {
        std::string t = first_text(child);
        if (!t.empty()) return t;
    }
    return {};
}

// The first text run at or below `root` whose text is exactly `text`.
inline const gui::Element* find_text(const gui::Element& root, std::string_view text) {
    if (root.kind() == gui::Element::Kind::Text && root.run_text() == text) return &root;
    for (const auto& child : root.child_elements())
        if (const gui::Element* found = find_text(child, text)) return found;
    return nullptr;
}

// The child at `path` (indices from `root`).
inline const gui::Element& child_at(const gui::Element& root, std::initializer_list<int> path) {
    const gui::Element* e = &root;
    for (int i : path) e = &e->child_elements().at(static_cast<std::size_t>(i));
    return *e;
}

}  // namespace tindrale::test_support
