#pragma once
// The error of reading a settings document or a profile text: the first rejection met, where it
// is and under which keys.

#include <cstdint>
#include <string>
#include <vector>

namespace tindrale::config {

struct ReadError {
    std::string message;                // e.g. "missing field `settings`"
    std::vector<std::string> key_path;  // keys of the enclosing tables, outermost first
    std::uint32_t line = 0;             // 1-based position of the value or key; 0 when unknown
    std::uint32_t column = 0;

    // "{message} at line {line} column {column} (key path a.b.c)"; parts that are unknown are left out.
    std::string to_string() const;
    bool operator==(const ReadError&) const = default;
};

}  // namespace tindrale::config
