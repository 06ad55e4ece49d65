// Protected blobs over arbitrary bytes under a fixed key: unprotect fails or gives data that
// protects and unprotects again to the same bytes and description; clear input round-trips.
#include "crypt/dpapi.h"
#include "crypt/protect_key_folder.h"
#include "kernel/local_memory.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One fixed key is installed before the first input, so blobs made under it elsewhere can be
// opened here. The first byte of an input picks the route: even opens the rest as a blob, odd
// takes the rest as clear data with a set description. Both routes fill a Clear, which then goes
// through Protect and Unprotect once more and must come back equal.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The key the seed corpus was made with: bytes 0, 1, ..., 31.
void UseFixedKey() {
    // mkdtemp writes the real folder name over the X's, so pattern names the created folder from
    // here on.
    std::string pattern = (std::filesystem::temp_directory_path() / "dpfuzz.XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    const std::filesystem::path file =
        std::filesystem::path(pattern) / ("key-" + std::to_string(geteuid()));
    std::string key(32, '\0');
    for (int i = 0; i < 32; ++i) key[i] = static_cast<char>(i);
    // The temporary stream closes at the end of this statement, so all 32 bytes are in the file
    // before its mode is set and the folder is used.
    std::ofstream(file, std::ios::binary) << key;
    Check(chmod(file.c_str(), 0600) == 0);
    Check(chmod(pattern.c_str(), 0700) == 0);
    platform::SetDataProtectionKeyFolder(pattern);
}

struct Clear {
    std::vector<BYTE> data;
    std::wstring description;
};

bool Unprotect(const std::vector<BYTE>& blob, Clear& clear) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
    DATA_BLOB out{0, nullptr};
    LPWSTR description = nullptr;
    if (!CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, 0, &out)) return false;
    // The output buffers are the caller's to free, so both are copied before LocalFree.
    clear.data.assign(out.pbData, out.pbData + out.cbData);
    clear.description = description;
    LocalFree(out.pbData);
    LocalFree(description);
    return true;
}

std::vector<BYTE> Protect(const Clear& clear) {
    DATA_BLOB in{static_cast<DWORD>(clear.data.size()), const_cast<BYTE*>(clear.data.data())};
    DATA_BLOB out{0, nullptr};
    Check(CryptProtectData(&in, clear.description.c_str(), nullptr, nullptr, nullptr, 0, &out));
    std::vector<BYTE> blob(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return blob;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseFixedKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no route byte, and data + 1 below needs one.
    if (size == 0 || size > 65536) return 0;
    const std::vector<BYTE> input(data + 1, data + size);
    Clear clear;
    if (data[0] % 2 == 0) {
        if (!Unprotect(input, clear)) return 0;
    } else {
        clear.data = input;
        clear.description = L"d";
    }
    Clear again;
    Check(Unprotect(Protect(clear), again));
    Check(again.data == clear.data && again.description == clear.description);
    return 0;
}
