// The user's data-protection key file over arbitrary bytes: a key of the right size protects and
// unprotects again, and a blob made under another key is refused; a file of another size is
// refused as damaged and stays as it is.
#include "scratch_files.h"

#include "crypt/dpapi.h"
#include "crypt/protect_key_folder.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/winerror.h"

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

using fuzz_files::Check;

// The key file is the fuzzed input, while g_blob and g_key stay fixed after LLVMFuzzerInitialize.
// Each input overwrites g_file, and Protect and Unprotect then run against whatever it holds.
// Set-up has to write the good key before it makes g_blob.
std::filesystem::path g_file;
std::vector<BYTE> g_blob;  // "data" protected under the key 0, 1, ..., 31
std::string g_key;

void WriteKey(const std::string& bytes) {
    std::ofstream(g_file, std::ios::binary | std::ios::trunc) << bytes;
    Check(chmod(g_file.c_str(), 0600) == 0);
}

bool Protect(std::vector<BYTE>* blob) {
    BYTE data[] = {'d', 'a', 't', 'a'};
    DATA_BLOB in{sizeof(data), data};
    DATA_BLOB out{0, nullptr};
    if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr, 0, &out)) return false;
    blob->assign(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool Unprotect(const std::vector<BYTE>& blob) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return false;
    const bool same = out.cbData == 4 && std::memcmp(out.pbData, "data", 4) == 0;
    LocalFree(out.pbData);
    // Checked after the free. A blob that opens to other bytes traps here, so a false return means
    // only that CryptUnprotectData refused.
    Check(same);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path folder = fuzz_files::ScratchFolder("keyfuzz");
    platform::SetDataProtectionKeyFolder(folder);
    g_file = folder / ("key-" + std::to_string(geteuid()));
    for (int i = 0; i < 32; ++i) g_key += static_cast<char>(i);
    WriteKey(g_key);
    Check(Protect(&g_blob));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string key(reinterpret_cast<const char*>(data), size);
    WriteKey(key);
    std::vector<BYTE> blob;
    if (size != 32) {
        // Cleared so that an error left by an earlier input can't pass for this one's.
        SetLastError(0);
        Check(!Protect(&blob));
        Check(GetLastError() == ERROR_INVALID_DATA);
        // g_blob itself is sound, so the refusal must come from the key file.
        Check(!Unprotect(g_blob));
        Check(fuzz_files::ReadAll(g_file) == key);
        return 0;
    }
    Check(Protect(&blob));
    Check(Unprotect(blob));
    // Bytes 0 to 31 in order must open g_blob; the same bytes with the last one changed to 30 must
    // not.
    Check(Unprotect(g_blob) == (key == g_key));
    // Using a key of the right size must not rewrite its file either.
    Check(fuzz_files::ReadAll(g_file) == key);
    return 0;
}
