/*
 * Opens registry keys and reads string values, and defines the exception that reports their
 * failures. OpenRegKey throws when the key cannot be opened, while RegKeyExists turns the same
 * failure into false. ReadRegString asks for the size first and then for the data.
 */
#include "tool/system/winreg.h"

#include "kernel/winerror.h"

#include <vector>

namespace winapi {
namespace {

std::string Message(DWORD code, const char* file, std::int32_t line) {
    // The code is printed as signed, so 0x80070005 appears as -2147024891.
    return std::string("winapi error occured at source ") + (file ? file : "") + "(" +
           std::to_string(line) + "): error code " +
           std::to_string(static_cast<std::int32_t>(code));
}

}  // namespace

last_error::last_error(DWORD code, const char* file, std::int32_t line)
    : std::runtime_error(Message(code, file, line)), code_(code), line_(line), file_(file) {}

}  // namespace winapi

namespace winreg {
namespace {

constexpr const char* kWinregSource = "tool/system/winreg";
constexpr std::int32_t kOpenKeyLine = 469;
constexpr std::int32_t kReadValueLine = 329;

}  // namespace

bool RegKeyExists(HKEY root, const std::wstring& path) {
    unique_hkey key;
    // False covers a key that exists but may not be read as well as one that is absent.
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

unique_hkey OpenRegKey(HKEY root, const std::wstring& path, REGSAM access) {
    unique_hkey key;
    const LSTATUS status = RegOpenKeyExW(root, path.c_str(), 0, access, key.put());
    if (status != ERROR_SUCCESS) {
        throw winapi::last_error(static_cast<DWORD>(status), kWinregSource, kOpenKeyLine);
    }
    return key;
}

// found tells an absent value from an empty one, as both return empty text. If the size query
// fails, found stays false; if the second query fails, the function throws.
std::wstring ReadRegString(HKEY key, const std::wstring& name, bool& found) {
    found = false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return std::wstring();
    }
    // The size is in bytes of UTF-16 text; one more character keeps the NUL.
    std::vector<wchar_t> buffer(size / 2 + 1, L'\0');
    // Ten bytes of text give a buffer of six characters, and the spare one is offered to the query
    // too.
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                            reinterpret_cast<LPBYTE>(buffer.data()), &bytes);
    if (status != ERROR_SUCCESS) {
        throw winapi::last_error(static_cast<DWORD>(status), kWinregSource, kReadValueLine);
    }
    found = true;
    // Stored text need not end in a NUL. Forcing one here keeps the string constructor inside the
    // buffer; it stops at the first NUL it meets.
    buffer.back() = L'\0';
    return std::wstring(buffer.data());
}

}  // namespace winreg
