/*
 * Computes SHA-256 digests and spells them as lower-case hexadecimal.
 */
#include "platform/sha256.h"

namespace tindrale::platform {

std::string to_hex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (const std::uint8_t b : digest) {
        // High nibble first: 0xA7 becomes "a7".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

Result<std::string, OsError> sha256_hex(std::string_view bytes) {
    // An error from any step is returned as it is.
    TINDRALE_TRY_ASSIGN(auto hasher, Sha256::create());
    TINDRALE_TRY(hasher.update(bytes.data(), bytes.size()));
    TINDRALE_TRY_ASSIGN(const auto digest, hasher.finish());
    return to_hex(digest);
}

}  // namespace tindrale::platform
