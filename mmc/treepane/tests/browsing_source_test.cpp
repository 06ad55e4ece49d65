// Browsing of the managed computer in the scope editor: the redirection guard that never arms
// here, local listings as the plain enumerator gives them, the rebinding of the browsing source,
// a remote drive listing that cannot connect writing no log line, and the drive list read from
// its packed form or refused whole.
#include "browsing_source.h"

#include "wow64_guard.h"

#include "connector/connector.h"
#include "connector/credentials.h"
#include "connector_testing/gui_log.h"
#include "wmi/wbemcli.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "kernel/drive_table.h"
#include "kernel/module_loader.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Orvex::TreePane {
// Defined in the namespace of DriveEntry so that argument-dependent lookup finds it when vectors
// of entries are compared. Entries are equal when both kind and name match.
bool operator==(const DriveEntry& a, const DriveEntry& b) {
    return a.kind == b.kind && a.name == b.name;
}
// Found by GoogleTest in the same way. The wide name goes through PrintToString because a narrow
// stream can't print it directly.
void PrintTo(const DriveEntry& e, std::ostream* os) {
    *os << e.kind << ":" << ::testing::PrintToString(e.name);
}
}  // namespace Orvex::TreePane

namespace {

using namespace Orvex::TreePane;
using platform::unique_variant;

// A fresh folder as drive C: of this process.
class TempDrive : public platform::testing::TempFolderTest {
protected:
    // The base class goes first because root() is needed for the new table, and the old table is
    // saved before it is replaced. The table belongs to the whole process, so later tests would
    // see this drive C: if it were not put back.
    void SetUp() override {
        TempFolderTest::SetUp();
        saved_ = platform::DriveTable();
        ASSERT_TRUE(platform::SetDriveTable({{L'C', root(), DRIVE_FIXED, {}}}));
    }
    // The table is restored before the base class ends its work with the folder, so drive C: never
    // points at a folder already given up.
    void TearDown() override {
        ASSERT_TRUE(platform::SetDriveTable(saved_));
        TempFolderTest::TearDown();
    }
    std::vector<platform::DriveEntry> saved_;
};

// Here no process runs under WOW64: the guard finds the entry points and stays unarmed.
TEST(Wow64FsRedirectionGuard, NeverArmsHere) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32");
    ASSERT_NE(kernel, nullptr);
    // Finding the entry point first shows that the guard stays unarmed for some reason other than
    // a missing function.
    EXPECT_NE(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection"), nullptr);
    const Wow64FsRedirectionGuard guard;
    EXPECT_FALSE(guard.IsArmed());
}

// The source's local listing under the guard is the plain enumerator's, kinds and order kept;
// a file or a missing folder lists nothing and leaves the list as it was.
TEST_F(TempDrive, LocalListingUnchanged) {
    std::filesystem::create_directories(root() / "Windows" / "System32");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before anything is listed.
    std::ofstream(root() / "Windows" / "win.ini") << "x";
    std::ofstream(root() / "boot.ini") << "x";
    FileSystemEnumeratorHolder source;
    // The same folder is listed with and without a trailing backslash, as both forms of the path
    // must work.
    for (const auto& [kind, path] : std::vector<std::pair<long, std::wstring>>{
             {3, L"C:"}, {2, L"C:\\Windows"}, {2, L"C:\\Windows\\"}}) {
        std::vector<FileSystemEntry> plain;
        ASSERT_TRUE(
            EnumLocalFileSystem().EnumChildren({static_cast<LONG>(kind), path, false}, plain));
        std::vector<DriveEntry> listed;
        ASSERT_TRUE(source.ListChildren(kind, path, listed));
        // Fatal on a mismatch, because the loop below indexes both lists by the same position.
        ASSERT_EQ(listed.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(listed[i].kind, plain[i].type);
            EXPECT_EQ(listed[i].name, plain[i].name);
        }
    }
    // The list starts with an entry so that a failing call which clears or extends it is noticed.
    std::vector<DriveEntry> kept{{1, L"kept"}};
    EXPECT_FALSE(source.ListChildren(1, L"C:\\boot.ini", kept));
    EXPECT_FALSE(source.ListChildren(2, L"C:\\missing", kept));
    EXPECT_EQ(kept, (std::vector<DriveEntry>{{1, L"kept"}}));
}

// Stands in for the WMI locator's class factory and fails each creation, which gives Rebind a COM
// error without touching the machine's WMI setup.
class FailingFactory final : public platform::RefCounted<IClassFactory> {
public:
    // COM expects the out pointer to be null when creation fails, so it is set before the error is
    // returned.
    HRESULT CreateInstance(IUnknown*, REFIID, void** object) noexcept override {
        *object = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// Rebinding: a computer name is stored whenever given; the same local flag keeps the
// enumerator; a change makes a new one; a COM error while making it leaves none, and the
// listings then fail.
TEST(FileSystemEnumeratorHolder, RebindingTable) {
    FileSystemEnumeratorHolder source;
    EXPECT_TRUE(source.IsLocal());
    EXPECT_EQ(source.Computer(), L"");
    // A new source is local and already has an enumerator, before COM has been started on this
    // thread.
    const auto first = source.Enumerator();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));

    struct Step {
        const char* label;
        bool local;
        const wchar_t* computer;
        bool failLocator;
        bool local_after;
        std::wstring computer_after;
        enum { kSame, kNew, kNone } enumerator;
    };
    // The steps share one source, so each starts from the state the last one left, and their order
    // matters. In "remote, no locator" the flag and the name server3 are stored although no
    // enumerator could be made. The next step has a working locator again but the same flag, so
    // nothing is retried and only the name changes to server4. Going back to local changes the
    // flag and makes a new enumerator.
    const Step steps[] = {
        {"local again, named", true, L"server1", false, true, L"server1", Step::kSame},
        {"remote", false, L"server2", false, false, L"server2", Step::kNew},
        {"remote again, no name", false, nullptr, false, false, L"server2", Step::kSame},
        {"local", true, nullptr, false, true, L"server2", Step::kNew},
        {"remote, no locator", false, L"server3", true, false, L"server3", Step::kNone},
        {"remote again, still none", false, L"server4", false, false, L"server4", Step::kNone},
        {"local once more", true, nullptr, false, true, L"server4", Step::kNew},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        DWORD cookie = 0;
        if (step.failLocator) {
            const auto factory = platform::MakeRefCounted<FailingFactory>();
            // While registered, this class object answers in-process requests for the WMI locator.
            // A cookie still at 0 means that the step registered nothing.
            ASSERT_EQ(CoRegisterClassObject(CLSID_WbemLocator, factory.get(), CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie),
                      S_OK);
        }
        const auto before = source.Enumerator();
        source.Rebind(step.local, step.computer, nullptr, {});
        // Revoked right after the rebinding, so that the later steps get the usual locator.
        if (cookie != 0) CoRevokeClassObject(cookie);
        EXPECT_EQ(source.IsLocal(), step.local_after);
        EXPECT_EQ(source.Computer(), step.computer_after);
        const auto after = source.Enumerator();
        switch (step.enumerator) {
            case Step::kSame:
                EXPECT_EQ(after, before);
                break;
            case Step::kNew:
                EXPECT_NE(after, nullptr);
                EXPECT_NE(after, before);
                break;
            // Without an enumerator both listings must report failure instead of using a null
            // pointer.
            case Step::kNone: {
                EXPECT_EQ(after, nullptr);
                std::vector<DriveEntry> listed;
                EXPECT_FALSE(source.ListChildren(3, L"C:", listed));
                std::vector<FileSystemEntry> drives;
                EXPECT_FALSE(source.GetDrives(true, drives));
                break;
            }
        }
    }
    CoUninitialize();
}

// A remote computer that cannot be reached lists no drives and no folders, and nothing is
// logged, where the console's own drive read writes its connect line.
TEST(FileSystemEnumeratorHolder, UnreachableComputerLogsNothing) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        // The inner blocks destroy the source and the log before CoUninitialize, so COM objects
        // are released while COM is still running. Each half has its own log, so a line from one
        // can't count in the other.
        Orvex::testing::GuiLog log;
        FileSystemEnumeratorHolder source;
        source.Rebind(false, L"server-not-named", L"admin", {});
        std::vector<FileSystemEntry> drives{{3, L"kept", false}};
        EXPECT_FALSE(source.GetDrives(true, drives));
        EXPECT_EQ(drives.size(), 1u);
        std::vector<DriveEntry> listed;
        EXPECT_FALSE(source.ListChildren(3, L"C:", listed));
        EXPECT_EQ(log.Text(), "");
    }
    {
        Orvex::testing::GuiLog log;
        std::wstring password = L"pw";
        platform::unique_variant packed;
        EXPECT_FALSE(Orvex::ReadManagedDrives(
            false, L"server-not-named", L"admin",
            Orvex::ProtectedPassword(password.data(), password.size(), true), true, packed.get()));
        // This half also shows that the log does capture such a line, which gives the empty text
        // above its meaning.
        EXPECT_TRUE(log.Has("EnumDrives caught exception during connect to 'server-not-named'"))
            << log.Text();
    }
    CoUninitialize();
}

// Builds a VARIANT that holds an array of VARIANTs and takes over what the elements own.
// SafeArrayPutElement stores a copy, so each source is cleared after it is stored, and callers
// must not use or clear the variants they passed in. With dims 2, a second dimension of length 1
// is added, so the elements are the same and only the shape differs.
unique_variant Array(std::vector<VARIANT> elements, UINT dims = 1) {
    unique_variant out;
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(elements.size()), 0}, {1, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, dims, bounds);
    for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
        LONG index[2] = {i, 0};
        EXPECT_EQ(SafeArrayPutElement(array, index, &elements[i]), S_OK);
        EXPECT_EQ(VariantClear(&elements[i]), S_OK);
    }
    // From here the returned owner frees the array together with its elements.
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array;
    return out;
}
VARIANT I4(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
VARIANT Str(const wchar_t* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The string belongs to the variant and is freed when Array clears it.
    v.bstrVal = SysAllocString(text);
    return v;
}
VARIANT Bool(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so a plain bool can't be stored directly.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
VARIANT Empty() {
    VARIANT v;
    VariantInit(&v);
    return v;
}
// Packs one drive as kind, name and flag, then pads with empty elements up to size. Nine elements
// are enough for the reader and twelve are accepted too, while eight are refused.
VARIANT Entry(VARIANT kind, VARIANT name, VARIANT flag, std::size_t size = 9) {
    std::vector<VARIANT> elements{kind, name, flag};
    while (elements.size() < size) elements.push_back(Empty());
    unique_variant made = Array(elements);
    VARIANT out;
    VariantInit(&out);
    // The copy is deep: made frees its own array on return, and the result must outlive it.
    EXPECT_EQ(VariantCopy(&out, made.get()), S_OK);
    return out;
}

// Drive lists read whole, or refused whole with the list unchanged: a wrong element is false,
// never an exception.
TEST(DriveListFromVariant, ReadAndRefused) {
    struct Case {
        const char* label;
        unique_variant value;
        bool read;
        std::vector<DriveEntry> drives = {};
    };
    std::vector<Case> cases;
    // Cases are pushed one at a time so that each owning variant is moved into the vector.
    cases.push_back(
        {"two drives",
         Array({Entry(I4(3), Str(L"C:"), Bool(false)), Entry(I4(19), Str(L"D:"), Bool(true), 12)}),
         true,
         {{3, L"C:"}, {19, L"D:"}}});
    cases.push_back({"none", Array({}), true, {}});
    cases.push_back({"kind not VT_I4", Array({Entry(Str(L"3"), Str(L"C:"), Bool(false))}), false});
    cases.push_back({"name not VT_BSTR", Array({Entry(I4(3), I4(1), Bool(false))}), false});
    cases.push_back({"flag not VT_BOOL", Array({Entry(I4(3), Str(L"C:"), I4(0))}), false});
    cases.push_back({"eight elements", Array({Entry(I4(3), Str(L"C:"), Bool(false), 8)}), false});
    // The first entry is valid and the second is not. The list must still come back unchanged, so
    // entries can't be added to it as they are read.
    cases.push_back({"good then bad",
                     Array({Entry(I4(3), Str(L"C:"), Bool(false)), Entry(I4(3), Empty(), Empty())}),
                     false});
    cases.push_back({"entry not an array", Array({I4(3)}), false});
    cases.push_back({"two dimensions", Array({Entry(I4(3), Str(L"C:"), Bool(false))}, 2), false});
    unique_variant number;
    *number.get() = I4(3);
    cases.push_back({"not an array", std::move(number), false});
    for (Case& c : cases) {
        // The starting entry tests both outcomes. A refused value leaves it in place, while a
        // value that is read replaces it, so the empty array ends with no drives at all.
        std::vector<DriveEntry> drives{{4, L"kept"}};
        EXPECT_EQ(DriveListFromVariant(*c.value.get(), drives), c.read) << c.label;
        const std::vector<DriveEntry> kept{{4, L"kept"}};
        EXPECT_EQ(drives, c.read ? c.drives : kept) << c.label;
    }
}

}  // namespace
