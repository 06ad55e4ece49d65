#include "snapin_modules.h"

#include "blgate/object_servers.h"
#include "consolesnap/class_ids.h"
#include "listpane/qb_list.h"
#include "treepane/taskpad.h"

#include "com/guid.h"
#include "kernel/owners.h"
#include "registry/registry.h"

#include <system_error>
#include <vector>

namespace host {
namespace {

constexpr const char* kSnapInModule = "libconsolesnap.so";
constexpr const char* kDashboardServer = "libtreepane.so";
constexpr const char* kListServer = "liblistpane.so";
// The object file servers the snap-in's transfers create by their ProgIDs.
struct ObjectServer {
    const char* module;
    const CLSID* clsid;
    const wchar_t* progId;
};
constexpr ObjectServer kObjectServers[] = {
    {"libvaultfile.so", &Vault::CLSID_VaultFile, Vault::kVaultFileProgId},
    {"libvaultpack.so", &Vault::CLSID_VaultPack, Vault::kVaultPackProgId}};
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

bool NameServer(REFCLSID clsid, const std::filesystem::path& server,
                const wchar_t* threading = L"Apartment") {
    const std::wstring text = ClassText(clsid);
    if (text.empty()) return false;
    // The user's own classes, which the classes root reads first.
    return WriteUserKey(L"Software\\Classes\\CLSID\\" + text + L"\\InprocServer32",
                        [&server, threading](HKEY key) {
                            return SetText(key, nullptr, server.wstring()) &&
                                   SetText(key, L"ThreadingModel", threading);
                        });
}

// The server's class and its ProgID among the user's classes, as its own script writes them
// among the machine's.
bool NameObjectServer(const ObjectServer& server, const std::filesystem::path& module) {
    const std::wstring clsid = ClassText(*server.clsid);
    return !clsid.empty() && NameServer(*server.clsid, module, L"Free") &&
           WriteUserKey(L"Software\\Classes\\" + std::wstring(server.progId) + L"\\CLSID",
                        [&clsid](HKEY key) { return SetText(key, nullptr, clsid); });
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
    const std::filesystem::path list = folder / kListServer;
    std::vector<std::filesystem::path> files = {snapin, dashboard, list};
    for (const ObjectServer& server : kObjectServers) files.push_back(folder / server.module);
    std::error_code error;
    for (const auto& file : files) {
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
    if (!NameServer(Orvex::CLSID_QBList2, list)) {
        log("the list control's class cannot be registered");
        return false;
    }
    for (const ObjectServer& server : kObjectServers) {
        const std::filesystem::path module = folder / server.module;
        if (!NameObjectServer(server, module)) {
            log("the object file server " + module.string() + " cannot be registered");
            return false;
        }
    }
    if (!ListSnapIn()) {
        log("the snap-in cannot be listed for the console's add command");
        return false;
    }
    return true;
}

}  // namespace host
