// One copy of the serialization library in a program that links it beside the logging library.
#include "basalt/text/strconv.h"
#include "basalt/util/error.h"
#include "logging/priority.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The file of the loaded object that holds address.
std::string ObjectOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "?";
    return info.dli_fname;
}

// Catches a logging library that carries its own copy of the serialization library: a program
// that links both then holds two of its types and functions (the sanitizer's ODR report), and
// the symbols found from the logging library are defined inside it.
TEST(BasaltCopy, LoggingUsesTheProgramsCopy) {
    const std::string logging_file =
        ObjectOf(reinterpret_cast<const void*>(&logging::priority::level_name));
    void* const logging = dlopen(logging_file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(logging, nullptr) << logging_file << ": " << dlerror();

    using ToChar = std::string (*)(const wchar_t*);
    using ToWide = std::wstring (*)(const char*);
    const void* const own_function =
        reinterpret_cast<const void*>(static_cast<ToChar>(&basalt::text::conv_to_char));
    const std::string basalt_file = ObjectOf(own_function);
    EXPECT_NE(basalt_file, logging_file);

    struct Case {
        const char* label;
        const char* symbol;  // as the logging library's symbol lookup sees it
        const void* own;     // the same function as this program sees it; null for data, which
                             // the program may hold as a copy
    } const cases[] = {
        {"conv_to_char", "_ZN6basalt4text12conv_to_charB5cxx11EPKw", own_function},
        {"conv_to_wchar", "_ZN6basalt4text13conv_to_wcharB5cxx11EPKc",
         reinterpret_cast<const void*>(static_cast<ToWide>(&basalt::text::conv_to_wchar))},
        {"what() of basalt::Error", "_ZNK6basalt5Error4whatEv", nullptr},
        {"type of basalt::Error", "_ZTIN6basalt5ErrorE", nullptr},
    };
    for (const Case& c : cases) {
        const void* const seen = dlsym(logging, c.symbol);
        ASSERT_NE(seen, nullptr) << c.label << ": " << dlerror();
        if (c.own != nullptr) {
            EXPECT_EQ(seen, c.own) << c.label;
        }
        EXPECT_EQ(ObjectOf(seen), basalt_file) << c.label << " is defined in " << ObjectOf(seen);
    }
    dlclose(logging);
}

}  // namespace
