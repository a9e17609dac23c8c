/*
 * Helpers that load the generator's JSON fixtures from the source tree and convert between byte
 * buffers and lowercase hex strings. Tests then compare whole reports as one readable string, so a
 * failure prints every byte of both sides.
 */
#pragma once
// Fixtures written by make_reports.py: report bytes as hex with the values they stand for.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tindrale::protocol::testing {

// The path is built from the TINDRALE_SOURCE_DIR definition, so fixtures are found whatever the
// working directory is; a missing file throws with the full path, and malformed JSON throws from
// nlohmann::json::parse.
inline nlohmann::json load_fixture(const std::string& name) {
    const std::string path = std::string(TINDRALE_SOURCE_DIR) + "/tests/protocol/fixtures/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open fixture " + path);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

// Reads two hex digits per byte and drops an odd trailing digit, e.g. "abc" gives {0xab}; a pair
// starting with a non-hex character makes std::stoul throw.
inline std::vector<std::uint8_t> from_hex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes two lowercase digits per byte, high nibble first, e.g. 0x0A gives "0a", so fixture
// strings compared with its output must be lowercase too.
inline std::string to_hex(const std::uint8_t* data, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Accepts any container with data() and size(), such as std::vector or std::array.
template <class Bytes>
std::string to_hex(const Bytes& bytes) {
    return to_hex(bytes.data(), bytes.size());
}

}  // namespace tindrale::protocol::testing
