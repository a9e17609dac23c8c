/*
 * Computes SHA-256 through the Windows CNG API. create opens the algorithm provider and a hash
 * object, update feeds bytes in any number of calls, and finish writes the digest. State owns both
 * handles, and its destructor releases them, even after a failed create.
 */
#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

namespace tindrale::platform {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The hash object is destroyed before the provider it was created from.
    ~State() {
        if (hash) ::BCryptDestroyHash(hash);
        if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

Result<Sha256, OsError> Sha256::create() {
    auto state = std::make_unique<State>();
    NTSTATUS status = ::BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    // A negative NTSTATUS means failure; its bits are kept as an unsigned code.
    if (status < 0) return err(OsError{"BCryptOpenAlgorithmProvider", static_cast<std::uint32_t>(status)});
    status = ::BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0);
    if (status < 0) return err(OsError{"BCryptCreateHash", static_cast<std::uint32_t>(status)});
    return Sha256(std::move(state));
}

Result<void, OsError> Sha256::update(const void* data, std::size_t size) {
    // BCryptHashData takes a non-const pointer, so the constness is cast away.
    auto bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        // Chunks are capped so each length fits the ULONG parameter. For example, 0x50000000 bytes
        // go in as 0x40000000, then 0x10000000.
        const ULONG chunk = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        const NTSTATUS status = ::BCryptHashData(state_->hash, bytes, chunk, 0);
        if (status < 0) return err(OsError{"BCryptHashData", static_cast<std::uint32_t>(status)});
        bytes += chunk;
        size -= chunk;
    }
    return {};
}

Result<Sha256Digest, OsError> Sha256::finish() {
    Sha256Digest digest{};
    // The digest buffer's own size is passed as the output length.
    const NTSTATUS status = ::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (status < 0) return err(OsError{"BCryptFinishHash", static_cast<std::uint32_t>(status)});
    return digest;
}

}  // namespace tindrale::platform
