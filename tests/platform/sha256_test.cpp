/*
 * Checks the SHA-256 code two ways. One-shot sha256_hex is compared with published digests. A
 * Sha256 hasher fed in uneven pieces is compared with the one-shot digest of the same bytes.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

namespace tindrale::platform {
namespace {

// FIPS 180-4 examples (NIST CSRC "SHA256.pdf", "SHA2_Additional.pdf").
TEST(Sha256, MatchesTheFipsExamples) {
    const struct {
        std::string message, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        auto hex = sha256_hex(c.message);
        ASSERT_TRUE(hex.ok());
        // On a mismatch the message length is printed, which tells the cases apart even when the
        // message is a million bytes long.
        EXPECT_EQ(*hex, c.digest) << c.message.size();
    }
}

TEST(Sha256, PiecewiseUpdatesEqualOneUpdate) {
    std::string data(200000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
    auto hasher = Sha256::create();
    ASSERT_TRUE(hasher.ok());
    std::size_t pos = 0;
    // Chunk sizes grow as 1, 4, 13, 40, 121, … and the last one is cut to what is left. Pieces
    // therefore start at many offsets inside and across 64-byte blocks.
    for (std::size_t step = 1; pos < data.size(); step = step * 3 + 1) {
        const std::size_t n = std::min(step, data.size() - pos);
        ASSERT_TRUE(hasher->update(data.data() + pos, n).ok());
        pos += n;
    }
    auto digest = hasher->finish();
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(to_hex(*digest), sha256_hex(data).value());
}

}  // namespace
}  // namespace tindrale::platform
