#pragma once
// What the text systems share beyond line breaking: choosing a registered face for a family and
// weight, and keeping laid-out text for the next frames.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui/text.h"
#include "gui/text_bounds.h"

namespace tindrale::gui::backends {

bool ascii_iequals(std::string_view a, std::string_view b);

// A registered face as the text systems list it.
struct FaceInfo {
    std::string family;
    std::uint16_t weight = 400;
};

template <class Face>
std::vector<FaceInfo> face_infos(const std::vector<std::shared_ptr<Face>>& faces) {
    std::vector<FaceInfo> out;
    for (const auto& face : faces) out.push_back({face->family(), face->weight()});
    return out;
}

// The face for a family and weight among `faces` (each with family() and weight()): the family by
// name (ASCII case-insensitive; the first registered family when unknown), then the nearest weight
// (the heavier one on a tie). Null when there are no faces.
template <class Face>
std::shared_ptr<const Face> select_face(const std::vector<std::shared_ptr<Face>>& faces, std::string_view family,
                                        std::uint16_t weight) {
    if (faces.empty()) return nullptr;
    std::string_view chosen = faces.front()->family();
    for (const auto& face : faces) {
        if (ascii_iequals(face->family(), family)) {
            chosen = face->family();
            break;
        }
    }
    std::shared_ptr<const Face> best;
    int best_distance = INT_MAX;
    for (const auto& face : faces) {
        if (face->family() != chosen) continue;
        const int distance = std::abs(static_cast<int>(face->weight()) - static_cast<int>(weight));
        if (distance < best_distance || (distance == best_distance && best && face->weight() > best->weight())) {
            best = face;
            best_distance = distance;
        }
    }
    return best;
}

// What a layout was asked for.
struct LayoutKey {
    std::string text;
    FontSpec font;
    bool wrapped = false;
    float wrap_width = 0;
    TextAlign align = TextAlign::Left;
    bool operator==(const LayoutKey&) const = default;
};
struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& key) const;
};

// Layouts by what they were asked for, in two generations: those used since the last turnover
// stay, older ones are dropped. Every text system lays out through it, so what they shape is
// bounded alike: `make` gets the text with its runs of marks limited (limit_mark_runs).
template <class Layout>
class LayoutCache {
public:
    std::shared_ptr<const Layout> get(std::string_view text, const FontSpec& font, std::optional<float> wrap_width,
                                      TextAlign align,
                                      const std::function<std::shared_ptr<const Layout>(std::string_view)>& make) {
        const std::optional<std::string> limited = limit_mark_runs(text);
        if (limited) text = *limited;
        LayoutKey key{std::string(text), font, wrap_width.has_value(), wrap_width.value_or(0), align};
        if (auto it = current_.find(key); it != current_.end()) return it->second;
        std::shared_ptr<const Layout> layout;
        if (auto it = previous_.find(key); it != previous_.end()) {
            layout = it->second;
            previous_.erase(it);
        } else {
            layout = make(text);
        }
        if (current_.size() >= kGeneration) {
            previous_ = std::move(current_);
            current_.clear();
        }
        current_.emplace(std::move(key), layout);
        return layout;
    }
    void clear() {
        current_.clear();
        previous_.clear();
    }

private:
    static constexpr std::size_t kGeneration = 4096;
    std::unordered_map<LayoutKey, std::shared_ptr<const Layout>, LayoutKeyHash> current_, previous_;
};

}  // namespace tindrale::gui::backends
