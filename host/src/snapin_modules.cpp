#include "snapin_modules.h"

#include "consolesnap/class_ids.h"
#include "treepane/taskpad.h"

#include "com/guid.h"
#include "kernel/owners.h"
#include "registry/registry.h"

#include <system_error>

namespace host {
namespace {

constexpr const char* kSnapInModule = "libconsolesnap.so";
constexpr const char* kDashboardServer = "libtreepane.so";
// The name the console's add command lists the snap-in by, as the module's own script has it.
constexpr const wchar_t* kSnapInName = L"Corvane Service Pack 1";

std::wstring ClassText(REFCLSID clsid) {
    wchar_t text[40] = {};
    return StringFromGUID2(clsid, text, 40) == 0 ? std::wstring() : std::wstring(text);
}

bool SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

// Creates (or opens) the user's key at path and hands it to write; false when either fails.
bool WriteUserKey(const std::wstring& path, const std::function<bool(HKEY)>& write) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const platform::unique_any<HKEY, &RegCloseKey> key(opened);
    return write(key.get());
}

bool NameServer(REFCLSID clsid, const std::filesystem::path& server) {
    const std::wstring text = ClassText(clsid);
    if (text.empty()) return false;
    // The user's own classes, which the classes root reads first.
    return WriteUserKey(L"Software\\Classes\\CLSID\\" + text + L"\\InprocServer32",
                        [&server](HKEY key) {
                            return SetText(key, nullptr, server.wstring()) &&
                                   SetText(key, L"ThreadingModel", L"Apartment");
                        });
}

// The snap-in's entry among the user's stand-alone snap-ins, with the values the module's own
// registration writes among the machine's: the person runs this program, not an installer, and
// the machine's keys are not theirs to write.
bool ListSnapIn() {
    const std::wstring snapin = ClassText(CLSID_OrvexSnapIn);
    const std::wstring about = ClassText(CLSID_OrvexSnapInAbout);
    if (snapin.empty() || about.empty()) return false;
    const std::wstring path = L"Software\\Microsoft\\MMC\\SnapIns\\" + snapin;
    return WriteUserKey(path,
                        [&about](HKEY key) {
                            return SetText(key, nullptr, L"OrvexSnapIn") &&
                                   SetText(key, L"NameString", kSnapInName) &&
                                   SetText(key, L"About", about);
                        }) &&
           WriteUserKey(path + L"\\StandAlone", [](HKEY) { return true; });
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
    if (!ListSnapIn()) {
        log("the snap-in cannot be listed for the console's add command");
        return false;
    }
    return true;
}

}  // namespace host
