// A server's certificate and key files over arbitrary bytes: the server either starts with them
// or refuses them as damaged, never replaces them, and leaves no descriptor behind.
#include "scratch_files.h"

#include "com/remoting_tls.h"
#include "testing/open_descriptors.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace remoting = platform::remoting;

using fuzz_files::Check;

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = fuzz_files::ScratchFolder("certfuzz");
    return folder;
}

using platform::testing::OpenDescriptors;

}  // namespace

// The input: the certificate file, a line "--", then the key file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 32768) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n--\n");
    if (split == std::string::npos) return 0;
    const std::string certificate = input.substr(0, split + 1);
    const std::string key = input.substr(split + 4);
    std::ofstream(Folder() / "server.crt", std::ios::binary | std::ios::trunc) << certificate;
    std::ofstream(Folder() / "server.key", std::ios::binary | std::ios::trunc) << key;
    chmod((Folder() / "server.key").c_str(), 0600);

    static const std::size_t descriptors = [] {
        // The first start makes the process's event loop and its descriptors.
        remoting::TlsServerOptions options;
        options.data_folder = Folder() / "first";
        std::unique_ptr<remoting::TlsServer> server;
        Check(remoting::TlsServer::Start(options, &server) == S_OK);
        server.reset();
        return OpenDescriptors();
    }();
    remoting::TlsServerOptions options;
    options.data_folder = Folder();
    std::unique_ptr<remoting::TlsServer> server;
    const HRESULT hr = remoting::TlsServer::Start(options, &server);
    Check(hr == S_OK || hr == HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    Check((hr == S_OK) == (server != nullptr));
    server.reset();
    Check(fuzz_files::ReadAll(Folder() / "server.crt") == certificate);
    Check(fuzz_files::ReadAll(Folder() / "server.key") == key);
    // A few may open once along a path taken for the first time; a leak grows with every input.
    Check(OpenDescriptors() <= descriptors + 8);
    return 0;
}
