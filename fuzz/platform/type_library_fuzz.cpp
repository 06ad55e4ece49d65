// The type library reader over arbitrary bytes: it either fails leaving the library as it was,
// or gives types whose interface references, parameter types and retvals are all sound.
#include "com/type_info.h"
#include "com/type_library_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::TypeLibraryData library;
    library.major = 77;
    std::string error;
    if (!platform::ReadTypeLibrary(data, size, library, error)) {
        Check(!error.empty() && library.major == 77 && library.types.empty());
        return 0;
    }
    Check(!library.name.empty());
    for (const platform::TypeLibraryType& type : library.types) {
        Check(type.kind == TKIND_DISPATCH || type.kind == TKIND_COCLASS);
        for (const platform::TypeLibraryImpl& impl : type.impls) {
            Check(impl.type < library.types.size());
            Check(library.types[impl.type].kind == TKIND_DISPATCH);
        }
        for (const platform::TypeLibraryMember& member : type.members) {
            for (std::size_t i = 0; i < member.params.size(); ++i) {
                const platform::TypeLibraryParam& param = member.params[i];
                Check(platform::IsTypeLibraryParamType(param.vt));
                Check((param.flags & PARAMFLAG_FRETVAL) == 0 || i + 1 == member.params.size());
            }
        }
    }
    return 0;
}
