// The PE-aware SHA-256 over arbitrary files: the ranges lie inside the file, and the digest of
// the file through bcrypt.dll equals OpenSSL's over those ranges; every refusal is one of the
// documented exceptions.
#include "scratch_files.h"

#include "tool/system/win32exception.h"
#include "trustee_provider/crypto_provider.h"

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both statics are made on the first input and reused by later ones; input.bin is rewritten on
    // each run.
    static const std::filesystem::path folder = fuzz_files::ScratchFolder("pe_sha256");
    static tool::crypt::bcrypt_provider provider;
    tool::crypt::hash_ranges ranges{};
    bool refused = false;
    // The ranges are first computed from memory, and the refusal is remembered so that hashing the
    // same bytes from disk can be held to the same outcome.
    try {
        ranges = tool::crypt::pe_hash_ranges(data, size);
    } catch (const std::out_of_range&) {
        refused = true;
    } catch (const std::runtime_error&) {
        // Only an input under four bytes may end here; std::out_of_range is a logic_error, so this
        // handler never takes the one above.
        fuzz_files::Check(size < 4);
        refused = true;
    }
    const std::filesystem::path file = folder / "input.bin";
    fuzz_files::WriteAll(file, std::string(reinterpret_cast<const char*>(data), size));
    std::wstring digest;
    try {
        digest = provider.get_sha256(file.wstring());
        fuzz_files::Check(!refused);
    } catch (const std::out_of_range&) {
        fuzz_files::Check(refused);
        return 0;
    } catch (const error::win32exception&) {
        // An empty file is the only input for which a system error is accepted.
        fuzz_files::Check(size == 0);
        return 0;
    } catch (const std::runtime_error&) {
        fuzz_files::Check(refused && size < 4);
        return 0;
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    for (const tool::crypt::hash_range& range : ranges) {
        // The start is checked first so the subtraction cannot wrap: with size 100 and start 90, a
        // length of at most 10 passes.
        fuzz_files::Check(range.start <= size && range.length <= size - range.start);
        EVP_DigestUpdate(context, data + range.start, range.length);
    }
    unsigned char expected[32];
    EVP_DigestFinal_ex(context, expected, nullptr);
    EVP_MD_CTX_free(context);
    fuzz_files::Check(digest == tool::crypt::hex_text(expected, sizeof(expected)));
    return 0;
}
