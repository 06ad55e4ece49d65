// Key blobs from the service over arbitrary bytes: an import either fails or gives a key whose
// public blob is the input's header and modulus, and that encrypts to one block.
#include "crypt/wincrypt.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

HCRYPTPROV Provider() {
    static HCRYPTPROV provider = [] {
        HCRYPTPROV handle = 0;
        Check(CryptAcquireContextW(&handle, nullptr, MS_STRONG_PROV_W, PROV_RSA_FULL,
                                   CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
        return handle;
    }();
    return provider;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::vector<BYTE> blob(data, data + size);
    HCRYPTKEY key = 0;
    if (!CryptImportKey(Provider(), blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key)) {
        Check(key == 0);
        return 0;
    }
    DWORD bits = 0;
    std::memcpy(&bits, blob.data() + 12, 4);
    DWORD length = 0;
    Check(CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &length));
    Check(length == 20 + bits / 8);
    std::vector<BYTE> exported(length);
    Check(CryptExportKey(key, 0, PUBLICKEYBLOB, 0, exported.data(), &length));
    Check(std::memcmp(exported.data() + 4, blob.data() + 4, 4) == 0);               // algorithm
    Check(std::memcmp(exported.data() + 12, blob.data() + 12, 8 + bits / 8) == 0);  // modulus

    std::vector<BYTE> buffer(bits / 8, 0x5A);
    DWORD data_length = 3;
    Check(CryptEncrypt(key, 0, TRUE, 0, buffer.data(), &data_length,
                       static_cast<DWORD>(buffer.size())));
    Check(data_length == bits / 8);
    if (blob[0] == PRIVATEKEYBLOB) {
        CryptDecrypt(key, 0, TRUE, 0, buffer.data(), &data_length);  // any result, no crash
    }
    Check(CryptDestroyKey(key));
    return 0;
}
