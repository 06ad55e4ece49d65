// The snap-in module, the dashboard's and the list control's servers and the object file servers
// (with their ProgIDs) are named among the user's classes and the snap-in is listed among the
// user's stand-alone snap-ins, as the console's add command reads them; a missing module
// registers nothing. The list control's server is the built one: the console creates the
// control the storage and report nodes show, by its class id, from it.
#include "snapin_modules.h"

#include "basalt/opl/variant_rows.h"
#include "blgate/object_servers.h"
#include "consolesnap/class_ids.h"
#include "listpane/qb_list.h"
#include "treepane/taskpad.h"

#include "com/activation.h"
#include "com/bstr_text.h"
#include "com/guid.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/safearray.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace host {
namespace {

// Each test fills folder_ with module files, calls Register and reads the user's registry keys
// back through the helpers below, which build key paths from class ids. The files Place writes are
// not loadable libraries, so registration has to work from their presence alone. Just the list
// control's test puts a real library in place, because there COM loads it and creates an object
// from it. Lines logged on the way collect in log_, which stays empty on success and names the
// module on failure.
std::wstring ClassText(REFCLSID clsid) {
    // A class id in braces takes 38 characters and the terminating null, so 40 is enough.
    // StringFromGUID2 returns 0 when the buffer is too small.
    wchar_t text[40] = {};
    EXPECT_NE(StringFromGUID2(clsid, text, 40), 0);
    return text;
}

// The text value under the user's key; "<none>" when the key or value is missing.
std::wstring UserText(const std::wstring& key, const wchar_t* name) {
    wchar_t text[512] = {};
    // RegGetValueW counts in bytes, not characters, so the size is that of the whole array. A null
    // name reads the key's default value.
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS) {
        // A value that is not REG_SZ, or is too long for the buffer, ends here as well.
        return L"<none>";
    }
    return text;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    // Any failure to open counts as a missing key, not just an absent one.
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

class SnapInModulesTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        // The base goes first: the program folder is made below root(), and it starts empty, so a
        // test has just the modules it places.
        TemporaryRegistryTest::SetUp();
        folder_ = root() / "program";
        std::filesystem::create_directories(folder_);
    }
    void Place(const char* name) { std::ofstream(folder_ / name) << "module"; }
    // Lines are added to log_ and never cleared here, so a test that registers repeatedly has to
    // clear it between calls to count them.
    bool Register() {
        return RegisterSnapInModules(folder_,
                                     [this](const std::string& line) { log_.push_back(line); });
    }

    std::filesystem::path folder_;
    std::vector<std::string> log_;
};

// The path is relative to a root key, so the same text serves for the check that the user's key
// exists and the machine's does not.
std::wstring SnapInKey() {
    return L"Software\\Microsoft\\MMC\\SnapIns\\" + ClassText(CLSID_OrvexSnapIn);
}

// The complete set: AMissingModuleRegistersNothing shows that leaving out any one of these makes
// registration fail.
constexpr const char* kModules[] = {"libconsolesnap.so", "libtreepane.so", "liblistpane.so",
                                    "libvaultfile.so", "libvaultpack.so"};

TEST_F(SnapInModulesTest, NamesTheServersAndListsTheSnapIn) {
    for (const char* module : kModules) Place(module);
    ASSERT_TRUE(Register());
    EXPECT_TRUE(log_.empty());
    const std::wstring snapin = SnapInKey();
    const std::wstring classes = L"Software\\Classes\\CLSID\\";
    // The null name reads the default value of InprocServer32, where COM looks for the path of the
    // library to load.
    EXPECT_EQ(UserText(classes + ClassText(CLSID_OrvexSnapIn) + L"\\InprocServer32", nullptr),
              (folder_ / "libconsolesnap.so").wstring());
    EXPECT_EQ(UserText(classes + ClassText(Orvex::CLSID_Dashboard) + L"\\InprocServer32",
                       L"ThreadingModel"),
              L"Apartment");
    EXPECT_EQ(UserText(classes + ClassText(Orvex::CLSID_QBList2) + L"\\InprocServer32", nullptr),
              (folder_ / "liblistpane.so").wstring());
    struct Server {
        const char* module;
        // A reference is enough, since the class ids bound to it outlive the loop.
        const CLSID& clsid;
        const wchar_t* progId;
    };
    for (const Server& server :
         {Server{"libvaultfile.so", Vault::CLSID_VaultFile, Vault::kVaultFileProgId},
          Server{"libvaultpack.so", Vault::CLSID_VaultPack, Vault::kVaultPackProgId}}) {
        const std::wstring key = classes + ClassText(server.clsid) + L"\\InprocServer32";
        EXPECT_EQ(UserText(key, nullptr), (folder_ / server.module).wstring());
        EXPECT_EQ(UserText(key, L"ThreadingModel"), L"Free");
        // The lookup goes from ProgID to class id as a script's would, so it covers the ProgID's
        // own keys as well as the CLSID key read above.
        CLSID found{};
        ASSERT_EQ(CLSIDFromProgID(server.progId, &found), S_OK) << server.module;
        EXPECT_TRUE(IsEqualCLSID(found, server.clsid)) << server.module;
    }
    EXPECT_EQ(UserText(snapin, nullptr), L"OrvexSnapIn");
    EXPECT_EQ(UserText(snapin, L"NameString"), L"Corvane Service Pack 1");
    // About holds the class id of a second class as text, not a path or a name.
    EXPECT_EQ(UserText(snapin, L"About"), ClassText(CLSID_OrvexSnapInAbout));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, snapin + L"\\StandAlone"));
    // The machine's keys are left as they were.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, snapin));
    // A second start writes the same keys again.
    ASSERT_TRUE(Register());
    EXPECT_EQ(UserText(snapin, L"NameString"), L"Corvane Service Pack 1");
}

// A node's row data source: the list keeps it between Init and Deinit.
class RowSource final : public platform::RefCounted<Orvex::IQBDataRetriever> {
public:
    // Every method refuses. The test hands the ids over through SetNewData, so Init, SetNewData
    // and Deinit have to succeed without a single row from the source.
    HRESULT GetRows(VARIANT, VARIANT*) noexcept override { return E_NOTIMPL; }
    HRESULT SetSorting(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT SetFilter(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT ProcessItems(long, VARIANT) noexcept override { return E_NOTIMPL; }
    HRESULT OpenTaskReport(BSTR, BSTR, long*, VARIANT*, VARIANT*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT GetRowsByRange(long, long, VARIANT*) noexcept override { return E_NOTIMPL; }
    HRESULT PrepareObjectForSending(VARIANT, BSTR, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetProductInfo(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTaskInfo(BSTR, VARIANT*) noexcept override { return E_NOTIMPL; }
};

// The console creates the list by its class id from the registered module, as the quarantine's
// and the reports' views ask for it; the list takes the node's source and ids and gives the
// ids, sorting and view state back.
TEST_F(SnapInModulesTest, TheListControlIsCreatedByItsClassId) {
    for (const char* module : kModules) Place(module);
    // copy_file without options fails when the target exists, so the placeholder has to go before
    // the built library takes its name.
    std::filesystem::remove(folder_ / "liblistpane.so");
    std::filesystem::copy_file(LISTPANE_LIBRARY, folder_ / "liblistpane.so");
    ASSERT_TRUE(Register());
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        // The list and the variants live in this inner block so that they are released before
        // CoUninitialize. A release after it could call into a library that is already unloaded.
        platform::com_ptr<Orvex::IQBList2> list;
        ASSERT_EQ(CoCreateInstance(Orvex::CLSID_QBList2, nullptr, CLSCTX_INPROC_SERVER,
                                   Orvex::IID_IQBList2, list.put_void()),
                  S_OK);
        ASSERT_TRUE(list);
        // The list hands this value back from Deinit: the same type and the same 7 are expected at
        // the end.
        platform::unique_variant columns;
        columns->vt = VT_I4;
        columns->lVal = 7;
        platform::unique_bstr sorting(SysAllocString(L"name,d"));
        const platform::unique_variant none;
        // A refused Init must leave the list usable, since the same object is initialised again
        // just below, this time with a source.
        EXPECT_EQ(
            list->Init(Orvex::LT_QUARANTINE, nullptr, *none.get(), sorting.get(), *columns.get()),
            E_INVALIDARG)
            << "no data source";
        const auto source = platform::MakeRefCounted<RowSource>();
        ASSERT_EQ(list->Init(Orvex::LT_QUARANTINE, source.get(), *none.get(), sorting.get(),
                             *columns.get()),
                  S_OK);
        // The values show up a loss of width or sign: cut to 32 bits, the third would come back as
        // 1, and -1 would change if its sign were dropped.
        const std::vector<long long> ids = {3, -1, 0x7FF8000000000001LL};
        platform::unique_variant given;
        given->vt = VT_ARRAY | VT_VARIANT;
        // The lower bound is 0, so three ids take the indexes 0 to 2 used by the loop.
        given->parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(ids.size()));
        ASSERT_NE(given->parray, nullptr);
        for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) {
            platform::unique_variant id;
            ASSERT_TRUE(basalt::opl::RowIdToVariant(ids[static_cast<std::size_t>(i)], id.get()));
            // SafeArrayPutElement stores a copy of the variant, so id may be cleared at the end of
            // each round.
            ASSERT_EQ(SafeArrayPutElement(given->parray, &i, id.get()), S_OK);
        }
        ASSERT_EQ(list->SetNewData(*given.get()), S_OK);
        platform::unique_variant all;
        ASSERT_EQ(list->GetAllIDs(all.put()), S_OK);
        std::vector<long long> back;
        ASSERT_TRUE(basalt::opl::VariantToRowIds(*all.get(), back));
        EXPECT_EQ(back, ids) << "bit for bit";
        // Starting at -1 proves that the 0 expected below was written by the call.
        long selected = -1;
        EXPECT_EQ(list->GetSelectedItemCount(&selected), S_OK);
        EXPECT_EQ(selected, 0);
        platform::unique_variant filter;
        platform::unique_bstr kept;
        platform::unique_variant keptColumns;
        ASSERT_EQ(list->Deinit(filter.put(), kept.put(), keptColumns.put()), S_OK);
        EXPECT_EQ(std::wstring(platform::BstrView(kept.get())), L"name,d");
        EXPECT_EQ(keptColumns->vt, VT_I4);
        EXPECT_EQ(keptColumns->lVal, 7);
    }
    // With the last reference gone, COM can unload the list's library here, while it is still
    // initialised on this thread.
    CoFreeUnusedLibraries();
    CoUninitialize();
}

TEST_F(SnapInModulesTest, AMissingModuleRegistersNothing) {
    for (const char* missing : kModules) {
        // Without emptying the folder, the module left out in this round would still be there from
        // the round before.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        log_.clear();
        for (const char* module : kModules) {
            // This compares pointers, not text. It works because both loops take their pointers
            // from kModules.
            if (module != missing) Place(module);
        }
        EXPECT_FALSE(Register()) << missing;
        ASSERT_EQ(log_.size(), 1U);
        EXPECT_NE(log_[0].find("no module"), std::string::npos) << log_[0];
        EXPECT_NE(log_[0].find(missing), std::string::npos) << log_[0];
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, SnapInKey())) << missing;
        // The parent key must be absent too, which shows that none of the four modules present was
        // registered before the missing one was noticed. The registry is not reset between rounds,
        // so a key left by one round would also fail the next.
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID")) << missing;
    }
}

}  // namespace
}  // namespace host
