#include "snapin_modules.h"

#include "consolesnap/class_ids.h"
#include "treepane/taskpad.h"

#include "com/guid.h"
#include "registry/registry.h"

#include <system_error>

namespace host {
namespace {

constexpr const char* kSnapInModule = "libconsolesnap.so";
constexpr const char* kDashboardServer = "libtreepane.so";

bool NameServer(REFCLSID clsid, const std::filesystem::path& server) {
    wchar_t text[40] = {};
    if (StringFromGUID2(clsid, text, 40) == 0) return false;
    // The user's own classes, which the classes root reads first.
    const std::wstring key =
        std::wstring(L"Software\\Classes\\CLSID\\") + text + L"\\InprocServer32";
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring path = server.wstring();
    const std::wstring model = L"Apartment";
    const bool written =
        RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
        RegSetValueExW(opened, L"ThreadingModel", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(model.c_str()),
                       static_cast<DWORD>((model.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return written;
}

}  // namespace

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

bool RegisterSnapInModules(const std::filesystem::path& folder,
                           const std::function<void(const std::string&)>& log) {
    const std::filesystem::path snapin = folder / kSnapInModule;
    const std::filesystem::path dashboard = folder / kDashboardServer;
    std::error_code error;
    for (const auto& file : {snapin, dashboard}) {
        if (!std::filesystem::is_regular_file(file, error)) {
            log("no module " + file.string());
            return false;
        }
    }
    if (!NameServer(CLSID_OrvexSnapIn, snapin)) {
        log("the snap-in's class cannot be registered");
        return false;
    }
    if (!NameServer(Orvex::CLSID_Dashboard, dashboard)) {
        log("the dashboard's class cannot be registered");
        return false;
    }
    return true;
}

}  // namespace host
