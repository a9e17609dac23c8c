#pragma once
// Names as a hostile clipboard or settings file can hold them, for tests and benchmarks.

#include <cstddef>
#include <string>

namespace tindrale::test_support {

// One letter followed by `accents` combining acute accents (U+0301, two bytes each).
inline std::string letter_with_accents(std::size_t accents) {
    std::string name = "a";
    name.reserve(1 + 2 * accents);
    for (std::size_t i = 0; i < accents; ++i) name += "\xCC\x81";
    return name;
}

}  // namespace tindrale::test_support
