// The snap-in module, the dashboard's server and the object file servers (with their ProgIDs)
// are named among the user's classes and the
// snap-in is listed among the user's stand-alone snap-ins, as the console's add command reads
// them; a missing module registers nothing.
#include "snapin_modules.h"

#include "blgate/object_servers.h"
#include "consolesnap/class_ids.h"
#include "treepane/taskpad.h"

#include "com/activation.h"
#include "com/guid.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace host {
namespace {

std::wstring ClassText(REFCLSID clsid) {
    wchar_t text[40] = {};
    EXPECT_NE(StringFromGUID2(clsid, text, 40), 0);
    return text;
}

// The text value under the user's key; "<none>" when the key or value is missing.
std::wstring UserText(const std::wstring& key, const wchar_t* name) {
    wchar_t text[512] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS) {
        return L"<none>";
    }
    return text;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

class SnapInModulesTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        folder_ = root() / "program";
        std::filesystem::create_directories(folder_);
    }
    void Place(const char* name) { std::ofstream(folder_ / name) << "module"; }
    bool Register() {
        return RegisterSnapInModules(folder_,
                                     [this](const std::string& line) { log_.push_back(line); });
    }

    std::filesystem::path folder_;
    std::vector<std::string> log_;
};

std::wstring SnapInKey() {
    return L"Software\\Microsoft\\MMC\\SnapIns\\" + ClassText(CLSID_OrvexSnapIn);
}

constexpr const char* kModules[] = {"libconsolesnap.so", "libtreepane.so", "libvaultfile.so",
                                    "libvaultpack.so"};

TEST_F(SnapInModulesTest, NamesTheServersAndListsTheSnapIn) {
    for (const char* module : kModules) Place(module);
    ASSERT_TRUE(Register());
    EXPECT_TRUE(log_.empty());
    const std::wstring snapin = SnapInKey();
    const std::wstring classes = L"Software\\Classes\\CLSID\\";
    EXPECT_EQ(UserText(classes + ClassText(CLSID_OrvexSnapIn) + L"\\InprocServer32", nullptr),
              (folder_ / "libconsolesnap.so").wstring());
    EXPECT_EQ(UserText(classes + ClassText(Orvex::CLSID_Dashboard) + L"\\InprocServer32",
                       L"ThreadingModel"),
              L"Apartment");
    struct Server {
        const char* module;
        const CLSID& clsid;
        const wchar_t* progId;
    };
    for (const Server& server :
         {Server{"libvaultfile.so", Vault::CLSID_VaultFile, Vault::kVaultFileProgId},
          Server{"libvaultpack.so", Vault::CLSID_VaultPack, Vault::kVaultPackProgId}}) {
        const std::wstring key = classes + ClassText(server.clsid) + L"\\InprocServer32";
        EXPECT_EQ(UserText(key, nullptr), (folder_ / server.module).wstring());
        EXPECT_EQ(UserText(key, L"ThreadingModel"), L"Free");
        CLSID found{};
        ASSERT_EQ(CLSIDFromProgID(server.progId, &found), S_OK) << server.module;
        EXPECT_TRUE(IsEqualCLSID(found, server.clsid)) << server.module;
    }
    EXPECT_EQ(UserText(snapin, nullptr), L"OrvexSnapIn");
    EXPECT_EQ(UserText(snapin, L"NameString"), L"Corvane Service Pack 1");
    EXPECT_EQ(UserText(snapin, L"About"), ClassText(CLSID_OrvexSnapInAbout));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, snapin + L"\\StandAlone"));
    // The machine's keys are left as they were.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, snapin));
    // A second start writes the same keys again.
    ASSERT_TRUE(Register());
    EXPECT_EQ(UserText(snapin, L"NameString"), L"Corvane Service Pack 1");
}

TEST_F(SnapInModulesTest, AMissingModuleRegistersNothing) {
    for (const char* missing : kModules) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        log_.clear();
        for (const char* module : kModules) {
            if (module != missing) Place(module);
        }
        EXPECT_FALSE(Register()) << missing;
        ASSERT_EQ(log_.size(), 1U);
        EXPECT_NE(log_[0].find("no module"), std::string::npos) << log_[0];
        EXPECT_NE(log_[0].find(missing), std::string::npos) << log_[0];
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, SnapInKey())) << missing;
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID")) << missing;
    }
}

}  // namespace
}  // namespace host
