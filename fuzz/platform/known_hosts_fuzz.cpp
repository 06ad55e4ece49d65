// The known-hosts file of a client over arbitrary bytes, with a computer name from the input:
// pinning a fingerprint for the computer reads back as that one, and leaves the pins of the
// other computers as they were.
#include "scratch_files.h"

#include "com/remoting/tls_activation.h"
#include "com/remoting_tls.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace remoting = platform::remoting;

using fuzz_files::Check;

const std::string kFingerprint = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CONFIG_HOME", fuzz_files::ScratchFolder("hostsfuzz").c_str(), 1);
    std::filesystem::create_directories(remoting::KnownHostsFile().parent_path());
    return 0;
}

// The input: the computer's name, a new line, then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    if (end == std::string::npos) return 0;
    const std::string computer = input.substr(0, end);
    const std::string file = input.substr(end + 1);
    std::ofstream(remoting::KnownHostsFile(), std::ios::binary | std::ios::trunc) << file;

    // The other computers named at the start of lines, and their pins before.
    std::vector<std::pair<std::string, std::string>> others;
    std::istringstream lines(file);
    std::string line;
    while (std::getline(lines, line) && others.size() < 8) {
        std::istringstream fields(line);
        std::string name;
        if (fields >> name && name != computer) {
            others.emplace_back(name, remoting::detail::PinnedFingerprintOf(name));
        }
    }
    static_cast<void>(remoting::detail::PinnedFingerprintOf(computer));
    if (FAILED(remoting::detail::PinFingerprint(computer, kFingerprint))) return 0;
    Check(remoting::detail::PinnedFingerprintOf(computer) == kFingerprint);
    for (const auto& [name, pinned] : others) {
        Check(remoting::detail::PinnedFingerprintOf(name) == pinned);
    }
    return 0;
}
