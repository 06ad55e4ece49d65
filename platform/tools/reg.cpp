// reg: imports a .reg file into the registry, or exports a key with everything under it.
//   reg import <file>
//   reg export <key> <file> [/y]
// The hive folders come from the process setting (see registry/hive_files.h).
#include "kernel/codepage.h"
#include "kernel/winerror.h"
#include "registry/reg_file.h"
#include "registry/registry.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Exit status 2 marks a wrong command line, apart from the 1 that Fail returns when a well-formed
// command fails.
int Usage() {
    std::fputs("usage: reg import <file>\n       reg export <key> <file> [/y]\n", stderr);
    return 2;
}

// Converts in two calls, one to learn the size and one to fill the string. MB_ERR_INVALID_CHARS
// makes malformed UTF-8 fail instead of becoming replacement characters, so a damaged key name
// cannot pass for another key.
std::optional<std::wstring> Wide(std::string_view text) {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    // The conversion refuses a zero length, so a size of 0 stands for empty text as well as for
    // malformed text; this test tells the two apart.
    if (size <= 0) return text.empty() ? std::optional<std::wstring>(L"") : std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    return wide;
}

// The length is passed explicitly, so neither the size nor the result includes a terminating NUL.
// When nothing can be converted the result is an empty string.
std::string Narrow(std::wstring_view text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                            size, nullptr, nullptr);
    }
    return bytes;
}

int Fail(const std::string& message, DWORD code) {
    std::fprintf(stderr, "ERROR: %s (error %u)\n", message.c_str(), static_cast<unsigned>(code));
    return 1;
}

int Import(const char* file) {
    platform::RegFileError error;
    const DWORD result = platform::ImportRegFile(file, &error);
    if (result == ERROR_SUCCESS) {
        std::puts("The operation completed successfully.");
        return 0;
    }
    std::string where = file;
    // A line of 0 leaves the position out, and the message then names just the file.
    if (error.line != 0) where += ": line " + std::to_string(error.line);
    return Fail(where + ": " + Narrow(error.message), result);
}

int Export(const char* key_text, const char* file, bool overwrite) {
    const auto key = Wide(key_text);
    if (!key) return Fail("the key name is not UTF-8", ERROR_INVALID_PARAMETER);
    const std::size_t slash = key->find(L'\\');
    // HKLM\Software\Demo splits at index 4 into the root HKLM and the subkey Software\Demo.
    // Without a backslash, find returns npos and substr takes the whole text as the root.
    const std::wstring root_name = key->substr(0, slash);
    // npos + 1 wraps to 0, so without this test a bare root name would also become its own subkey.
    const std::wstring sub_key = slash == std::wstring::npos ? L"" : key->substr(slash + 1);
    struct Root {
        const wchar_t* full;
        const wchar_t* short_name;
        HKEY key;
    };
    const Root roots[] = {{L"HKEY_LOCAL_MACHINE", L"HKLM", HKEY_LOCAL_MACHINE},
                          {L"HKEY_CURRENT_USER", L"HKCU", HKEY_CURRENT_USER},
                          {L"HKEY_CLASSES_ROOT", L"HKCR", HKEY_CLASSES_ROOT},
                          {L"HKEY_USERS", L"HKU", HKEY_USERS}};
    HKEY root = nullptr;
    for (const Root& candidate : roots) {
        // The table holds capitals, so the typed name is raised to match and hklm works like HKLM.
        std::wstring upper = root_name;
        for (wchar_t& character : upper) {
            if (character >= L'a' && character <= L'z') character = character - L'a' + L'A';
        }
        if (upper == candidate.full || upper == candidate.short_name) root = candidate.key;
    }
    if (root == nullptr)
        return Fail("unknown root key \"" + Narrow(root_name) + "\"", ERROR_BAD_PATHNAME);
    struct stat status {};
    // Checked before the export starts, so a refused run leaves the existing file as it was.
    if (!overwrite && ::stat(file, &status) == 0) {
        return Fail(std::string(file) + " exists; add /y to replace it", ERROR_FILE_EXISTS);
    }
    const DWORD result = platform::ExportRegKey(root, sub_key.c_str(), file);
    if (result != ERROR_SUCCESS) return Fail("cannot export " + std::string(key_text), result);
    std::puts("The operation completed successfully.");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string_view command = argv[1];
    if (command == "import" && argc == 3) return Import(argv[2]);
    if (command == "export" && (argc == 4 || argc == 5)) {
        const bool overwrite =
            argc == 5 && (std::string_view(argv[4]) == "/y" || std::string_view(argv[4]) == "/Y");
        // A last argument other than /y or /Y is refused, not ignored, so a mistyped switch
        // exports nothing.
        if (argc == 5 && !overwrite) return Usage();
        return Export(argv[2], argv[3], overwrite);
    }
    return Usage();
}
