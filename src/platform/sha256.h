#pragma once
// SHA-256 (FIPS 180-4): BCrypt on Windows, OpenSSL libcrypto on Linux.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    static Result<Sha256, OsError> create();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    Result<void, OsError> update(const void* data, std::size_t size);
    // Ends the computation; the object cannot be updated afterwards.
    Result<Sha256Digest, OsError> finish();

    struct State;

private:
    explicit Sha256(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The digest of `bytes` as 64 lower-case hexadecimal digits.
Result<std::string, OsError> sha256_hex(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string to_hex(const Sha256Digest& digest);

}  // namespace tindrale::platform
