// Module file names: the object that holds an address, found among the loaded objects; the
// executable's own path read from /proc. Paths are UTF-8 bytes on this system.
#include "kernel/codepage.h"
#include "kernel/last_error.h"
#include "kernel/process.h"
#include "kernel/winerror.h"

#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

std::string ExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

struct Search {
    ElfW(Addr) address = 0;
    bool found = false;
    bool executable = false;
    std::string path;
};

int VisitObject(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        if (search.address < start || search.address - start >= segment.p_memsz) continue;
        search.found = true;
        // The first object reported is the executable, whose name is empty there.
        search.executable = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
        if (!search.executable) search.path = info->dlpi_name;
        return 1;
    }
    return 0;
}

// The module's path as UTF-8 bytes; false with the last error set when there is none.
bool ModulePath(HMODULE module, std::string& path) {
    if (module) {
        Search search;
        search.address = reinterpret_cast<ElfW(Addr)>(module);
        ::dl_iterate_phdr(VisitObject, &search);
        if (!search.found) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return false;
        }
        if (!search.executable) {
            path = std::move(search.path);
            return true;
        }
    }
    path = ExecutablePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

// The module's path as wide text; bytes that are not UTF-8 become U+FFFD rather than failing.
bool ModuleWidePath(HMODULE module, std::wstring& wide) {
    std::string path;
    if (!ModulePath(module, path)) return false;
    const int size = static_cast<int>(path.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0);
    wide.assign(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), size, wide.data(), length);
    return true;
}

// Copies text and a NUL into buffer, cut to fit as the documented truncation does.
template <class Char>
DWORD CopyOut(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() < size) {
        std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
        buffer[text.size()] = Char();
        return static_cast<DWORD>(text.size());
    }
    std::memcpy(buffer, text.data(), (size - 1) * sizeof(Char));
    buffer[size - 1] = Char();
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

std::wstring AsWide(std::wstring wide) { return wide; }

// Characters the ANSI code page lacks become '?', as the system's own conversion does.
std::string AsAnsi(const std::wstring& wide) {
    const int length = static_cast<int>(wide.size());
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), length, ansi.data(), bytes, nullptr, nullptr);
    return ansi;
}

// The shared body of both forms; encode turns the wide path into the form's text.
template <class Char, class Encode>
DWORD GetModuleFileNameAs(HMODULE module, Char* buffer, DWORD size, Encode encode) noexcept {
    try {
        if (!buffer && size != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::wstring wide;
        if (!ModuleWidePath(module, wide)) return 0;
        return CopyOut(encode(std::move(wide)), buffer, size);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) noexcept {
    return GetModuleFileNameAs(module, buffer, size, AsWide);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) noexcept {
    return GetModuleFileNameAs(module, buffer, size, AsAnsi);
}
