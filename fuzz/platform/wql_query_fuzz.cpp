// WQL texts at the file-system provider: any text gives S_OK with an enumerator or a failure
// without one, and the enumerator's objects read back. The provider's drive lies in a folder of
// its own, so a Path the text names never lists outside it.
#include "fuzz_text.h"

#include "wmi/file_system_provider.h"
#include "wmi/wbemcli.h"

#include "com/owners.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// __builtin_trap ends the process in any build, while an assert would vanish under NDEBUG.
void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Built by the static's initializer on the first call and shared by every later input. The
// reference is never released, so the provider lives as long as the process.
IWbemServices* Provider() {
    static IWbemServices* provider = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "wql.XXXXXX").string();
        Require(mkdtemp(pattern.data()) != nullptr);
        // mkdtemp writes the final name over the X's in place, so the path is taken from pattern
        // only after the call.
        const std::filesystem::path root = pattern;
        std::filesystem::create_directories(root / "c" / "Program Files" / "it's");
        std::ofstream(root / "c" / "Program Files" / "a.txt") << "x";
        std::filesystem::create_directories(root / "outside");
        // A link inside drive C to a folder beside it: a listing that followed it would give names
        // under C:\out\, which the loop over the results rejects.
        std::filesystem::create_directory_symlink(root / "outside", root / "c" / "out");
        IWbemServices* made = nullptr;
        Require(platform::wmi::CreateFileSystemProvider(
                    {{L'C', root / "c", DRIVE_FIXED, {}}, {L'D', root / "d", DRIVE_CDROM, {}}},
                    &made) == S_OK);
        return made;
    }();
    return provider;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = FuzzWideText(data, size);
    const platform::unique_bstr language(SysAllocString(L"WQL"));
    // The length is passed, so a NUL inside the text stays part of the query instead of ending it.
    const platform::unique_bstr query(
        SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    platform::com_ptr<IEnumWbemClassObject> found;
    const HRESULT hr =
        Provider()->ExecQuery(language.get(), query.get(), 0x130, nullptr, found.put());
    if (FAILED(hr)) {
        Require(!found);
        Require(hr == WBEM_E_INVALID_QUERY || hr == WBEM_E_INVALID_CLASS ||
                hr == WBEM_E_NOT_SUPPORTED);
        return 0;
    }
    Require(hr == S_OK && found);
    for (int i = 0; i < 64; ++i) {
        platform::com_ptr<IWbemClassObject> object;
        ULONG returned = 0;
        const HRESULT next = found->Next(WBEM_INFINITE, 1, object.put(), &returned);
        // One object is asked for, so zero returned must mean the end; a failure code from Next
        // traps here.
        if (returned == 0) {
            Require(next == WBEM_S_FALSE);
            break;
        }
        platform::unique_variant name;
        Require(object->Get(L"Name", 0, name.put(), nullptr, nullptr) == S_OK);
        Require(name->vt == VT_BSTR);
        const std::wstring value(name->bstrVal, SysStringLen(name->bstrVal));
        // rfind from position 0 can match only at the start, so this is a prefix test: "C:\out\x"
        // gives 0 and traps, while the link's own name "C:\out" gives npos and passes.
        Require(value.rfind(L"C:\\out\\", 0) != 0);
    }
    return 0;
}
