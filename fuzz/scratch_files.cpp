// What fuzz targets over files share.
#include "scratch_files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace fuzz_files {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::filesystem::path ScratchFolder(const std::string& name) {
    // mkdtemp makes the folder with mode 0700.
    std::string pattern = "/dev/shm/" + name + ".XXXXXX";
    // Fails where /dev/shm is missing or not writable; the template is then built again in the
    // temporary folder, and only a second failure stops the run.
    if (mkdtemp(pattern.data()) == nullptr) {
        pattern = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
        Check(mkdtemp(pattern.data()) != nullptr);
    }
    return pattern;
}

std::string ReadAll(const std::filesystem::path& file) {
    // A stream that failed to open yields no characters, which is how an unreadable file becomes
    // an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
    // Truncating keeps the tail of a longer old file from surviving a shorter write.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz_files
