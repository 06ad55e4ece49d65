// What fuzz targets over files share: a stop that counts as a crash, a scratch folder of their
// own, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>

namespace fuzz_files {

// Stops the run as a crash when the condition does not hold.
void Check(bool condition);
// A new folder only its owner may enter, in memory (/dev/shm) where there is one, else in the
// system's temporary folder.
std::filesystem::path ScratchFolder(const std::string& name);
// The file's bytes; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& file);
void WriteAll(const std::filesystem::path& file, const std::string& bytes);

}  // namespace fuzz_files
