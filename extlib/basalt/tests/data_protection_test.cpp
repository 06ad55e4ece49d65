// Protect and unprotect of byte buffers over the data-protection layer.
#include "basalt/crypt/data_protection.h"

#include "basalt/crypt/secure_buffer.h"

#include "crypt/dpapi.h"
#include "kernel/local_memory.h"
#include "testing/protect_key_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The size is passed explicitly because the data may contain zero bytes, at which a plain C string
// would end.
std::string Text(const basalt::SecureBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

}  // namespace

// Typed credentials must come back as they were, and the blob must carry the fixed description.
TEST(ProtectBytes, RoundTripsWithDescription) {
    platform::testing::ScopedProtectKeyFolder keys;
    // The explicit length 4 keeps the embedded zeros, since the literal alone would stop after
    // "p". The empty string checks that zero bytes of clear text also make a valid blob.
    for (const std::string& clear : {std::string("p\0w\0", 4), std::string()}) {
        Bytes blob = {1};
        ASSERT_TRUE(
            basalt::ProtectBytes(basalt::SecureBuffer(clear.data(), clear.size()), blob, 0));
        // Old contents make the empty case meaningful: the result must replace "old" with nothing.
        basalt::SecureBuffer out("old", 3);
        ASSERT_TRUE(basalt::UnprotectBytes(blob, out, 0));
        EXPECT_EQ(Text(out), clear);

        DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
        DATA_BLOB data{0, nullptr};
        LPWSTR description = nullptr;
        // Calls the API directly to read the description, which UnprotectBytes does not hand back.
        // The caller owns both the description and the data, and frees each with LocalFree.
        ASSERT_TRUE(CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, 0, &data));
        EXPECT_STREQ(description, L"hnbh ileopq fslb");
        LocalFree(description);
        LocalFree(data.pbData);
    }
}

// A blob that does not unprotect must leave the caller's buffer exactly as it was.
TEST(UnprotectBytes, RejectedBlobLeavesBufferUnchanged) {
    platform::testing::ScopedProtectKeyFolder keys;
    Bytes blob;
    ASSERT_TRUE(basalt::ProtectBytes("secret", 6, blob, 0));
    Bytes changed = blob;
    // Flipping one bit of the last byte keeps the length, so only an integrity check can notice
    // the change.
    changed.back() ^= 0x80;
    struct Case {
        const char* label;
        Bytes blob;
    };
    const Case cases[] = {
        {"changed byte", changed}, {"empty blob", {}}, {"not a blob", Bytes(64, 0x41)}};
    for (const Case& c : cases) {
        basalt::SecureBuffer out("kept", 4);
        EXPECT_FALSE(basalt::UnprotectBytes(c.blob.data(), c.blob.size(), out, 0)) << c.label;
        EXPECT_EQ(Text(out), "kept") << c.label;
    }
    // The untouched blob is used here, so the switch of key folder is the only reason for it to be
    // rejected.
    keys.Use("another-user");
    basalt::SecureBuffer out("kept", 4);
    EXPECT_FALSE(basalt::UnprotectBytes(blob, out, 0));
    EXPECT_EQ(Text(out), "kept");
    Bytes unchanged = {5};
    // Protecting with the local-machine flag is expected to fail, and the output vector must then
    // keep its old byte.
    EXPECT_FALSE(basalt::ProtectBytes("x", 1, unchanged, CRYPTPROTECT_LOCAL_MACHINE));
    EXPECT_EQ(unchanged, Bytes{5});
}
