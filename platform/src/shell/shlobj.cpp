// The known folders over the process setting.
#include "shell/shlobj.h"

#include "kernel/find_file.h"
#include "shell/folder_hook.h"

#include <cstring>
#include <mutex>

namespace platform {
namespace {

// The path that both accessors below share; the mutex guards each read and write of it.
struct FolderSetting {
    std::mutex mutex;
    std::wstring common_app_data = L"C:\\ProgramData";
};

// Built on first use, so a call during static initialization already finds a constructed setting.
FolderSetting& Setting() {
    static FolderSetting setting;
    return setting;
}

}  // namespace

void SetCommonAppDataFolder(std::wstring path) {
    FolderSetting& setting = Setting();
    std::scoped_lock lock(setting.mutex);
    setting.common_app_data = std::move(path);
}

// Returns a copy made under the lock, so a later SetCommonAppDataFolder cannot change the string a
// caller is reading.
std::wstring CommonAppDataFolder() {
    FolderSetting& setting = Setting();
    std::scoped_lock lock(setting.mutex);
    return setting.common_app_data;
}

namespace detail {

std::atomic<bool>& FolderPathFault() noexcept {
    static std::atomic<bool> fail{false};
    return fail;
}

}  // namespace detail
}  // namespace platform

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) noexcept {
    if (pszPath == nullptr) return E_INVALIDARG;
    *pszPath = L'\0';
    // One folder is supported, for no particular user token, with flags 0 or SHGFP_TYPE_DEFAULT.
    // The output is already an empty string by now.
    if (csidl != CSIDL_COMMON_APPDATA || hToken != nullptr || dwFlags > SHGFP_TYPE_DEFAULT) {
        return E_INVALIDARG;
    }
    if (platform::detail::FolderPathFault().load()) return E_FAIL;
    try {
        const std::wstring path = platform::CommonAppDataFolder();
        // The buffer is taken to hold MAX_PATH characters including the terminator: 259 characters
        // fit, 260 fail.
        if (path.empty() || path.size() >= MAX_PATH) return E_FAIL;
        std::memcpy(pszPath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
