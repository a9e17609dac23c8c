/*
 * Computes a SHA-256 digest through an OpenSSL EVP context held in a private State. create()
 * allocates and initialises the context, update() feeds bytes any number of times, and finish()
 * writes the digest.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

namespace tindrale::platform {

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

Result<Sha256, OsError> Sha256::create() {
    auto state = std::make_unique<State>();
    state->ctx = EVP_MD_CTX_new();
    // OpenSSL failures carry no errno, so each error names the failing call and uses code 0.
    if (!state->ctx) return err(OsError{"EVP_MD_CTX_new", 0});
    if (EVP_DigestInit_ex(state->ctx, EVP_sha256(), nullptr) != 1) return err(OsError{"EVP_DigestInit_ex", 0});
    return Sha256(std::move(state));
}

Result<void, OsError> Sha256::update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(state_->ctx, data, size) != 1) return err(OsError{"EVP_DigestUpdate", 0});
    return {};
}

Result<Sha256Digest, OsError> Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    // A reported length other than the digest array's size also counts as failure.
    if (EVP_DigestFinal_ex(state_->ctx, digest.data(), &length) != 1 || length != digest.size()) {
        return err(OsError{"EVP_DigestFinal_ex", 0});
    }
    return digest;
}

}  // namespace tindrale::platform
