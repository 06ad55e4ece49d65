// The account file of a server over arbitrary bytes: a damaged file refuses every login and
// every change and stays as it is; a file that reads keeps its accounts through a change.
#include "scratch_files.h"

#include "com/account_store.h"
#include "kernel/text_conversion.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace remoting = platform::remoting;

using fuzz_files::Check;

// Memory-backed where there is such a folder: each change is synced to disk.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = fuzz_files::ScratchFolder("accountsfuzz");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::filesystem::path file = Folder() / "accounts";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    const HRESULT unknown = remoting::RemoveAccount(Folder(), L"nobody");
    Check(unknown == S_FALSE || unknown == HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    Check(fuzz_files::ReadAll(file) == bytes);
    Check(remoting::CheckAccount(Folder(), L"", L"nobody", L"x") == E_ACCESSDENIED);
    if (unknown != S_FALSE) return 0;

    // Each line's account goes in turn (the first of its name, compared without case), and
    // then the file holds none.
    if (bytes.empty()) return 0;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        const auto name = platform::Utf8ToWide(line.substr(0, line.find('\t')));
        Check(name.has_value());
        Check(remoting::RemoveAccount(Folder(), *name) == S_OK);
    }
    Check(fuzz_files::ReadAll(file).empty());
    return 0;
}
