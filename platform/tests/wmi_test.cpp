// WMI over the file-system provider: the WQL it reads, Win32_LogicalDisk and the folders below a
// drive table in real temporary folders (links that leave a drive list nothing), the locator's
// namespaces and credentials, and the same queries over a real TLS connection on loopback with
// an account, objects arriving by value in batches.
#include "wmi/file_system_provider.h"
#include "wmi/wbemcli.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "com/security.h"
#include "kernel/drive_table.h"
#include "testing/environment.h"
#include "testing/remote_host.h"
#include "testing/temporary_registry.h"
#include "testing/wmi_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
using platform::DriveEntry;
using platform::unique_bstr;
using platform::unique_variant;

// Takes the length from the string and not from a terminating NUL. When used as Bstr(x).get()
// inside a call, the temporary lives until the full expression ends, so the callee can read it for
// the whole call.
unique_bstr Bstr(const std::wstring& text) {
    return unique_bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// Turns a property into text that tests can compare directly. Failure, null and unexpected types
// become markers in angle brackets instead of stopping the test. Numbers arrive as VT_I4, so a
// drive type of 3 becomes "3"; strings use the BSTR's stored length.
std::wstring Text(IWbemClassObject* object, const wchar_t* name) {
    unique_variant value;
    if (FAILED(object->Get(name, 0, value.put(), nullptr, nullptr))) return L"<missing>";
    if (value->vt == VT_NULL) return L"<null>";
    if (value->vt == VT_I4) return std::to_wstring(value->lVal);
    if (value->vt != VT_BSTR) return L"<type>";
    return std::wstring(value->bstrVal, SysStringLen(value->bstrVal));
}

// Runs a query and reads each object's property (one Next call per object); the HRESULT of
// ExecQuery, or of the Next that failed.
HRESULT Query(IWbemServices* services, const std::wstring& query, const wchar_t* property,
              std::vector<std::wstring>* out, const std::wstring& language = L"WQL") {
    com_ptr<IEnumWbemClassObject> found;
    const HRESULT hr = services->ExecQuery(Bstr(language).get(), Bstr(query).get(),
                                           WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY,
                                           nullptr, found.put());
    // A refused query must not hand out an enumerator along with its error.
    if (FAILED(hr)) {
        EXPECT_FALSE(found);
        return hr;
    }
    for (;;) {
        com_ptr<IWbemClassObject> object;
        ULONG returned = 0;
        const HRESULT next = found->Next(WBEM_INFINITE, 1, object.put(), &returned);
        if (FAILED(next)) return next;
        // The end of the results is a success code, WBEM_S_FALSE, so FAILED above does not catch
        // it; the zero count is what ends the loop.
        if (returned == 0) {
            EXPECT_EQ(next, WBEM_S_FALSE);
            return S_OK;
        }
        // Appends without clearing, so a caller that reuses its vector must empty it between
        // queries. Objects read before a failing Next stay in it.
        out->push_back(Text(object.get(), property));
    }
}

// Builds a small real folder tree and a drive table over it, then creates the provider that the
// tests query through services_. The expected lists in the tests spell out this tree, so adding or
// renaming an entry here changes them too.
class WmiProvider : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, because all the paths below hang off root().
        TemporaryRegistryTest::SetUp();
        c_ = root() / "c";
        std::filesystem::create_directories(c_ / "Program Files" / "Tools");
        std::filesystem::create_directories(c_ / "it's here");
        // Lies beside c and not below it, so it is reachable from drive C only through a link or
        // by climbing out with dot dot.
        std::filesystem::create_directories(root() / "outside" / "secret");
        // The three names cover the ways of splitting at the last dot: an ordinary extension, a
        // dot at the very start, and no dot at all.
        std::ofstream(c_ / "Program Files" / "readme.TXT") << "x";
        std::ofstream(c_ / "Program Files" / ".hidden") << "x";
        std::ofstream(c_ / "Program Files" / "noext") << "x";
        // Two links with opposite outcomes: escape points outside the drive's folder and must list
        // nothing, while inside points to a sibling within it and must list that folder's content.
        std::filesystem::create_directory_symlink(root() / "outside", c_ / "escape");
        std::filesystem::create_directory_symlink("Program Files", c_ / "inside");
        // The folder for D is never created, which gives the tests a drive that exists in the
        // table but has nothing on disk. N maps to the root above c.
        drives_ = {{L'C', c_, DRIVE_FIXED, {}},
                   {L'D', root() / "d", DRIVE_CDROM, {}},
                   {L'N', root(), DRIVE_REMOTE, {}}};
        ASSERT_EQ(platform::wmi::CreateFileSystemProvider(drives_, services_.put()), S_OK);
    }

    std::filesystem::path c_;
    std::vector<DriveEntry> drives_;
    com_ptr<IWbemServices> services_;
};

// Queries the provider cannot read, other languages and unknown classes fail with their codes
// and no enumerator; keywords, names and quotes take any case and either kind.
TEST_F(WmiProvider, QueryTextsAndTheirCodes) {
    // found is the number of objects expected; for a refused query it is 0, since Query then
    // returns before reading anything.
    struct Case {
        const char* label;
        std::wstring query;
        HRESULT expected;
        std::size_t found;
    };
    // Both quote kinds delimit literals, and a number may be compared as a quoted string. A
    // condition that matches nothing is still S_OK with no objects. The bad escape reaches the
    // parser as C\: with a backslash before a colon. The too long query has 4143 characters, 4096
    // of them in the literal. A file query with a drive but no path is understood yet refused,
    // hence WBEM_E_NOT_SUPPORTED and not WBEM_E_INVALID_QUERY.
    const Case cases[] = {
        {"plain", L"SELECT * FROM Win32_LogicalDisk", S_OK, 3},
        {"any case", L"select * from win32_logicaldisk where name = \"d:\"", S_OK, 1},
        {"two conditions", L"SELECT * FROM Win32_LogicalDisk WHERE DriveType='3' AND Name='C:'",
         S_OK, 1},
        {"no match", L"SELECT * FROM Win32_LogicalDisk WHERE DeviceID = 'Q:'", S_OK, 0},
        {"unknown class", L"SELECT * FROM Win32_Process", WBEM_E_INVALID_CLASS, 0},
        {"unknown property", L"SELECT * FROM Win32_LogicalDisk WHERE Size = '1'",
         WBEM_E_INVALID_QUERY, 0},
        {"property list", L"SELECT Name FROM Win32_LogicalDisk", WBEM_E_INVALID_QUERY, 0},
        {"open literal", L"SELECT * FROM Win32_LogicalDisk WHERE Name = 'C:", WBEM_E_INVALID_QUERY,
         0},
        {"bad escape", L"SELECT * FROM Win32_LogicalDisk WHERE Name = 'C\\:'", WBEM_E_INVALID_QUERY,
         0},
        {"trailing words", L"SELECT * FROM Win32_LogicalDisk ORDER BY Name", WBEM_E_INVALID_QUERY,
         0},
        {"dangling AND", L"SELECT * FROM Win32_LogicalDisk WHERE Name = 'C:' AND",
         WBEM_E_INVALID_QUERY, 0},
        {"empty", L"", WBEM_E_INVALID_QUERY, 0},
        {"too long",
         L"SELECT * FROM Win32_LogicalDisk WHERE Name = '" + std::wstring(4096, L'x') + L"'",
         WBEM_E_INVALID_QUERY, 0},
        {"whole drive", L"SELECT * FROM CIM_DataFile WHERE Drive = 'C:'", WBEM_E_NOT_SUPPORTED, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> names;
        EXPECT_EQ(Query(services_.get(), c.query, L"Name", &names), c.expected) << c.label;
        EXPECT_EQ(names.size(), c.found) << c.label;
    }
    std::vector<std::wstring> names;
    // The query text is one that succeeds as WQL above, so only the language name can cause this
    // failure.
    EXPECT_EQ(Query(services_.get(), L"SELECT * FROM Win32_LogicalDisk", L"Name", &names, L"SQL"),
              WBEM_E_INVALID_QUERY_TYPE);
}

// A drive's objects carry its letter and colon, its type as a uint32 and the class name.
TEST_F(WmiProvider, LogicalDisksOfTheTable) {
    com_ptr<IEnumWbemClassObject> found;
    ASSERT_EQ(
        services_->ExecQuery(Bstr(L"WQL").get(), Bstr(L"SELECT * FROM Win32_LogicalDisk").get(),
                             0x130, nullptr, found.put()),
        S_OK);
    // Room for four objects while the table has three drives, so that Next comes up short.
    IWbemClassObject* objects[4] = {};
    ULONG returned = 0;
    // Fewer objects than asked for gives WBEM_S_FALSE, yet the three that were found are delivered
    // and counted in returned.
    ASSERT_EQ(found->Next(WBEM_INFINITE, 4, objects, &returned), WBEM_S_FALSE);
    ASSERT_EQ(returned, 3u);
    // The drive types are the values of DRIVE_FIXED, DRIVE_CDROM and DRIVE_REMOTE given in the
    // fixture, in the order of the table.
    const wchar_t* expected[][3] = {{L"C:", L"3", L"Win32_LogicalDisk"},
                                    {L"D:", L"5", L"Win32_LogicalDisk"},
                                    {L"N:", L"4", L"Win32_LogicalDisk"}};
    for (ULONG i = 0; i < returned; ++i) {
        EXPECT_EQ(Text(objects[i], L"Name"), expected[i][0]);
        EXPECT_EQ(Text(objects[i], L"deviceid"), expected[i][0]) << "names ignore case";
        EXPECT_EQ(Text(objects[i], L"DriveType"), expected[i][1]);
        EXPECT_EQ(Text(objects[i], L"__CLASS"), expected[i][2]);
        // A property that exists without a value differs from one the class does not have:
        // ProviderName reads as null, while Size below fails with WBEM_E_NOT_FOUND.
        EXPECT_EQ(Text(objects[i], L"ProviderName"), L"<null>");
        CIMTYPE type = 0;
        // The value pointer may be null when only the type is wanted. The type says uint32
        // although the value itself travels as VT_I4.
        EXPECT_EQ(objects[i]->Get(L"DriveType", 0, nullptr, &type, nullptr), S_OK);
        EXPECT_EQ(type, CIM_UINT32);
        EXPECT_EQ(objects[i]->Get(L"Size", 0, nullptr, nullptr, nullptr), WBEM_E_NOT_FOUND);
        // The objects are read-only, even for a property that exists.
        EXPECT_EQ(objects[i]->Put(L"Name", 0, nullptr, CIM_STRING), WBEM_E_NOT_SUPPORTED);
        // Next fills a plain array with references the caller owns, so each one is released by
        // hand.
        objects[i]->Release();
    }
}

// The children of a folder: their own names split at the last dot, folders as "File Folder",
// the class names telling folders from files; the class picks folders or files.
TEST_F(WmiProvider, FoldersBelowADrive) {
    com_ptr<IEnumWbemClassObject> found;
    // Backslashes are escaped twice, once for C++ and once for WQL: four in the source are two in
    // the query and one in the path, so this asks for \Program Files\.
    ASSERT_EQ(
        services_->ExecQuery(Bstr(L"WQL").get(),
                             Bstr(L"SELECT * FROM CIM_LogicalFile WHERE Drive = 'C:' AND Path = "
                                  L"'\\\\Program Files\\\\'")
                                 .get(),
                             0x130, nullptr, found.put()),
        S_OK);
    struct Row {
        std::wstring cls, name, file, ext, type, path;
    };
    std::vector<Row> rows;
    for (;;) {
        com_ptr<IWbemClassObject> object;
        ULONG returned = 0;
        found->Next(60000, 1, object.put(), &returned);
        // The count alone decides when to stop; the result code of Next is not looked at here.
        if (returned == 0) break;
        rows.push_back({Text(object.get(), L"__CLASS"), Text(object.get(), L"Name"),
                        Text(object.get(), L"FileName"), Text(object.get(), L"Extension"),
                        Text(object.get(), L"FileType"), Text(object.get(), L"Path")});
    }
    // Stops the test on a wrong count, because the checks below index the rows directly.
    ASSERT_EQ(rows.size(), 4u);
    // The rows come in character code order, where the dot precedes capitals and capitals precede
    // small letters: .hidden, Tools, noext, readme.TXT.
    EXPECT_EQ(rows[0].cls, L"CIM_DataFile");
    EXPECT_EQ(rows[0].name, L"C:\\Program Files\\.hidden");
    // The only dot is the first character, so the split leaves an empty file name and the
    // extension "hidden".
    EXPECT_EQ(rows[0].file, L"");
    EXPECT_EQ(rows[0].ext, L"hidden");
    EXPECT_EQ(rows[1].cls, L"Win32_Directory");
    EXPECT_EQ(rows[1].file, L"Tools");
    EXPECT_EQ(rows[1].type, L"File Folder");
    // Path is the folder that holds the entry, without the drive letter but with a backslash at
    // both ends, the same form a query uses.
    EXPECT_EQ(rows[1].path, L"\\Program Files\\");
    EXPECT_EQ(rows[2].file, L"noext");
    EXPECT_EQ(rows[2].ext, L"");
    EXPECT_EQ(rows[3].file, L"readme");
    EXPECT_EQ(rows[3].ext, L"TXT");
    EXPECT_EQ(rows[3].type, L"TXT File");

    struct Case {
        const char* label;
        std::wstring query;
        std::vector<std::wstring> names;
    };
    // Paths that are malformed, missing or lead out of the drive are not errors: they succeed with
    // an empty list. Links themselves are listed in the root as folders, even escape, and only
    // following it gives nothing. The path through inside gives the same entries as Program Files,
    // where .hidden shows as an empty FileName. The two dot dot paths would otherwise climb to the
    // folder holding outside.
    const Case cases[] = {
        {"root",
         L"SELECT * FROM CIM_LogicalFile WHERE Drive = 'C:' AND Path = '\\\\'",
         {L"Program Files", L"escape", L"inside", L"it's here"}},
        {"folders only",
         L"SELECT * FROM Win32_Directory WHERE Drive='c:' AND Path='\\\\'",
         {L"Program Files", L"escape", L"inside", L"it's here"}},
        {"files only",
         L"SELECT * FROM CIM_DataFile WHERE Drive='C:' AND Path='\\\\Program Files\\\\'",
         {L"", L"noext", L"readme"}},
        {"apostrophe",
         L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\\\it\\'s here\\\\'",
         {}},
        {"link inside the drive",
         L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\\\inside\\\\'",
         {L"", L"Tools", L"noext", L"readme"}},
        {"link leaving the drive",
         L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\\\escape\\\\'",
         {}},
        {"dot dot", L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\\\..\\\\'", {}},
        {"dot dot below",
         L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\\\Program "
         L"Files\\\\..\\\\..\\\\'",
         {}},
        {"empty component",
         L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\\\\\\\'",
         {}},
        {"no leading backslash",
         L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='Program Files\\\\'",
         {}},
        {"slash inside",
         L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\\\Program Files/Tools\\\\'",
         {}},
        {"missing folder", L"SELECT * FROM CIM_LogicalFile WHERE Drive='D:' AND Path='\\\\'", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> names;
        EXPECT_EQ(Query(services_.get(), c.query, L"FileName", &names), S_OK) << c.label;
        EXPECT_EQ(names, c.names) << c.label;
    }
}

// The apostrophe folder is listed by the escaped literal of its name.
TEST_F(WmiProvider, ApostropheInAFolderName) {
    // The fixture leaves this folder empty, so an empty result could also mean the path was not
    // found. A file in it shows that the escaped apostrophe really leads there.
    std::ofstream(c_ / "it's here" / "a.b") << "x";
    std::vector<std::wstring> names;
    EXPECT_EQ(
        Query(services_.get(),
              L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\\\it\\'s here\\\\'",
              L"Name", &names),
        S_OK);
    // The full name is given in drive terms, with the letter and backslashes, and not as the real
    // path on disk.
    EXPECT_EQ(names, std::vector<std::wstring>{L"C:\\it's here\\a.b"});
}

// The locator: only root\cimv2; this computer refuses credentials and otherwise serves the
// process's drive table in process; a computer outside the hosts table cannot be reached.
TEST_F(WmiProvider, LocatorNamespacesAndThisComputer) {
    // COM must be initialized on this thread before the locator can be created.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    com_ptr<IWbemLocator> locator;
    ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                               platform::uuid_of<IWbemLocator>(), locator.put_void()),
              S_OK);
    // The drive table belongs to the whole process, so the old one is kept and put back at the
    // end; otherwise later tests would see these drives.
    const auto saved = platform::DriveTable();
    ASSERT_TRUE(platform::SetDriveTable(drives_));
    struct Case {
        const char* label;
        const wchar_t* path;
        const wchar_t* user;
        const wchar_t* password;
        HRESULT expected;
    };
    // This computer can be left out or written as a dot, localhost or 127.0.0.1. Empty credentials
    // count as none, but a user or a password alone is enough to be refused. A path that names
    // only a computer lacks the namespace and fails before any connection matters.
    const Case cases[] = {
        {"plain", L"root\\cimv2", nullptr, nullptr, S_OK},
        {"any case and slashes", L"ROOT/CIMV2", nullptr, nullptr, S_OK},
        {"dot", L"\\\\.\\root\\cimv2", nullptr, nullptr, S_OK},
        {"localhost", L"\\\\LocalHost\\root\\cimv2", nullptr, nullptr, S_OK},
        {"empty credentials", L"\\\\127.0.0.1\\root\\cimv2", L"", L"", S_OK},
        {"user", L"\\\\localhost\\root\\cimv2", L"admin", nullptr, WBEM_E_LOCAL_CREDENTIALS},
        {"password", L"\\\\.\\root\\cimv2", nullptr, L"pw", WBEM_E_LOCAL_CREDENTIALS},
        {"other namespace", L"root\\default", nullptr, nullptr, WBEM_E_INVALID_NAMESPACE},
        {"computer only", L"\\\\server1", nullptr, nullptr, WBEM_E_INVALID_NAMESPACE},
        {"unknown computer", L"\\\\nowhere\\root\\cimv2", L"u", L"p",
         HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)},
    };
    for (const Case& c : cases) {
        com_ptr<IWbemServices> services;
        const auto path = Bstr(c.path);
        // Null stays null while an empty string becomes an empty BSTR, so the table can test
        // absent and empty credentials as separate cases.
        unique_bstr user(c.user != nullptr ? SysAllocString(c.user) : nullptr);
        unique_bstr password(c.password != nullptr ? SysAllocString(c.password) : nullptr);
        EXPECT_EQ(locator->ConnectServer(path.get(), user.get(), password.get(), nullptr, 0,
                                         nullptr, nullptr, services.put()),
                  c.expected)
            << c.label;
        // The out pointer must be set exactly when the call succeeds.
        EXPECT_EQ(static_cast<bool>(services), SUCCEEDED(c.expected)) << c.label;
        if (!services) continue;
        std::vector<std::wstring> names;
        EXPECT_EQ(Query(services.get(), L"SELECT * FROM Win32_LogicalDisk", L"Name", &names), S_OK);
        EXPECT_EQ(names, (std::vector<std::wstring>{L"C:", L"D:", L"N:"})) << c.label;
        // The blanket the caller sets on it is taken.
        EXPECT_EQ(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT,
                                    nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
                  S_OK);
    }
    ASSERT_TRUE(platform::SetDriveTable(saved));
    // Released by hand because the com_ptr would otherwise let go only at the end of the test,
    // after CoUninitialize.
    locator.reset();
    CoUninitialize();
}

// Another computer: the provider's class served over TLS on loopback, reached with an account;
// a large folder arrives in batches one object per Next, and a refused login is E_ACCESSDENIED.
class WmiRemote : public WmiProvider {
protected:
    void SetUp() override {
        WmiProvider::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // Points the configuration folder into the temporary tree before the server starts, so the
        // test does not depend on the user's own settings.
        environment_.Set("XDG_CONFIG_HOME", (root() / "config").string());
        server_ = std::make_unique<platform::testing::LoopbackWmiServer>();
        // Serves the same drive table as the local tests. The computer name, account and password
        // given here must match those used in Connect and in the test below.
        ASSERT_EQ(server_->Start(drives_, root() / "tls", L"server1", L"CORP\\operator", L"right"),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                   platform::uuid_of<IWbemLocator>(), locator_.put_void()),
                  S_OK);
    }
    void TearDown() override {
        // The locator goes before CoUninitialize, and the base fixture, on whose folders the
        // server was started, is torn down last. Services held by a test are locals and are
        // already released by now.
        locator_.reset();
        server_.reset();
        environment_.Restore();
        CoUninitialize();
        WmiProvider::TearDown();
    }

    // The path is fixed to the name the server was started with; only the account varies. The BSTR
    // temporaries last until ConnectServer returns.
    HRESULT Connect(const wchar_t* user, const wchar_t* password, com_ptr<IWbemServices>* out) {
        return locator_->ConnectServer(Bstr(L"\\\\server1\\root\\cimv2").get(), Bstr(user).get(),
                                       Bstr(password).get(), nullptr, 0, nullptr, nullptr,
                                       out->put());
    }

    std::unique_ptr<platform::testing::LoopbackWmiServer> server_;
    com_ptr<IWbemLocator> locator_;
    platform::testing::ScopedEnvironment environment_;
};

// Repeats queries of the local tests across the connection, so the values, their order and the
// error codes have to come out the same as in process.
TEST_F(WmiRemote, QueriesCrossWithAnAccount) {
    com_ptr<IWbemServices> services;
    EXPECT_EQ(Connect(L"CORP\\operator", L"wrong", &services), E_ACCESSDENIED);
    // A refused login leaves the pointer empty, and the same variable can then be used for the
    // accepted one.
    EXPECT_FALSE(services);
    ASSERT_EQ(Connect(L"CORP\\operator", L"right", &services), S_OK);

    std::vector<std::wstring> names;
    EXPECT_EQ(Query(services.get(), L"SELECT * FROM Win32_LogicalDisk", L"DriveType", &names),
              S_OK);
    // Table order of the drives C, D and N, not sorted by type.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"3", L"5", L"4"}));
    names.clear();
    EXPECT_EQ(Query(services.get(), L"SELECT * FROM Win32_Process", L"Name", &names),
              WBEM_E_INVALID_CLASS);

    // Created after the connection was made, so the listing has to reflect the disk at the time of
    // the query.
    std::filesystem::create_directories(c_ / "big");
    // Starting at 10000 gives every name five digits, so character order equals number order and
    // the first and last names are known: f10000 and f11499. Each temporary stream creates an
    // empty file and closes it at once.
    for (int i = 0; i < 1500; ++i) std::ofstream(c_ / "big" / ("f" + std::to_string(10000 + i)));
    names.clear();
    EXPECT_EQ(Query(services.get(),
                    L"SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\\\big\\\\'",
                    L"FileName", &names),
              S_OK);
    // Query asks for one object per call, so a full count shows that none were lost or repeated
    // between batches. It must hold before front and back are read.
    ASSERT_EQ(names.size(), 1500u);
    EXPECT_EQ(names.front(), L"f10000");
    EXPECT_EQ(names.back(), L"f11499");
}

}  // namespace
