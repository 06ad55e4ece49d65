#include "copy_support.h"

#include "kernel/last_error.h"

namespace Vault::detail {

HRESULT CreateNewFile(const std::wstring& name, const std::wstring& create_path, DWORD access,
                      DWORD flags, platform::unique_handle& file) noexcept {
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return S_FALSE;
    // CREATE_NEW: a name that appeared since the check, or a link, is left alone.
    const HANDLE handle = CreateFileW(create_path.c_str(), access, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return S_FALSE;
        return LastErrorResult();
    }
    file.reset(handle);
    return S_OK;
}

}  // namespace Vault::detail
