// The signer of arbitrary files: the certificate table and PKCS #7 readers behind get_trustee
// never crash or throw, and a record that is not signed is the default one.
#include "scratch_files.h"

#include "trustee_provider/trustee_provider.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = fuzz_files::ScratchFolder("trustee");
    const std::filesystem::path file = folder / "input.exe";
    fuzz_files::WriteAll(file, std::string(reinterpret_cast<const char*>(data), size));
    const trustee_info info = trustee_provider().get_trustee(file.wstring());
    if (!info.is_signed) {
        fuzz_files::Check(info.thumbprint.empty() && info.publisher.empty() && info.embedded);
    } else {
        fuzz_files::Check(info.has_thumbprint && info.thumbprint.size() == 40);
    }
    return 0;
}
