// The file-system enumerators: this computer's drives and folders over the drive table and real
// temporary folders; the remote one against a scripted WMI (query texts byte for byte, the
// credentials retry, connect, query and Next failures) and against the real provider over TLS on
// loopback; the packed VARIANT form; this computer's names.
#include "tool/system/fs_enumerator.h"

#include "basalt/crypt/data_protection.h"
#include "winsock/winsock2.h"
#include "wmi/file_system_provider.h"
#include "wmi/wbemcli.h"

#include "com/activation.h"
#include "com/com_error.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "kernel/drive_table.h"
#include "kernel/utf16.h"
#include "testing/environment.h"
#include "testing/remote_host.h"
#include "testing/temporary_registry.h"
#include "testing/wmi_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// FileSystemEntry and not move into the unnamed one below. Names are narrowed character by
// character, which is enough for failure messages in ASCII.
void PrintTo(const FileSystemEntry& e, std::ostream* os) {
    *os << e.type << ":" << std::string(e.name.begin(), e.name.end());
}

namespace {

using platform::com_ptr;
using platform::DriveEntry;
using platform::unique_variant;

// SetComputer takes the password as protected bytes, so the tests encrypt it first. The input is
// the UTF-16 form, two bytes for each unit.
std::vector<BYTE> Protect(const std::wstring& password) {
    const auto units = platform::WideToUtf16(password);
    std::vector<BYTE> out;
    EXPECT_TRUE(basalt::ProtectBytes(units->data(), units->size() * 2, out, 0));
    return out;
}

// A null BSTR gets a visible marker. The connect tests need it to tell "no user given" from an
// empty user name. The length comes from the BSTR itself, not from a search for a NUL.
std::wstring Text(BSTR text) {
    return text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring(L"<null>");
}

// ---- packed form ----

unique_variant Array(std::vector<VARIANT> elements) {
    unique_variant out;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
    for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
        // SafeArrayPutElement stores a copy, so the original is cleared right after it. The
        // function thus uses up the VARIANTs it is given: the caller's copies still point to the
        // freed strings and must be neither used nor cleared afterwards.
        EXPECT_EQ(SafeArrayPutElement(array, &i, &elements[i]), S_OK);
        EXPECT_EQ(VariantClear(&elements[i]), S_OK);
    }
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
    // The string is owned by the returned VARIANT; passing it to Array hands over the duty to free
    // it.
    v.bstrVal = SysAllocString(text);
    return v;
}
VARIANT Bool(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
VARIANT Empty() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

// Three drives pack into three 9-element arrays (type, name, flag, six empty) and back.
TEST(FileSystemEntries, PackAndUnpack) {
    // Only the third drive has its flag set, so a packer that wrote a constant flag would be
    // caught below.
    const std::vector<FileSystemEntry> drives{
        {3, L"C:", false}, {19, L"D:", false}, {4, L"E:", true}};
    unique_variant packed;
    ASSERT_TRUE(EntriesToVariant(drives, packed.get()));
    ASSERT_EQ(packed->vt, VT_ARRAY | VT_VARIANT);
    // The bounds start at -1, a value that the checks do not accept, so a call that wrote nothing
    // cannot pass. An upper bound of 2 means three elements.
    LONG upper = -1;
    ASSERT_EQ(SafeArrayGetUBound(packed->parray, 1, &upper), S_OK);
    ASSERT_EQ(upper, 2);
    for (LONG i = 0; i < 3; ++i) {
        unique_variant entry;
        ASSERT_EQ(SafeArrayGetElement(packed->parray, &i, entry.get()), S_OK);
        ASSERT_EQ(entry->vt, VT_ARRAY | VT_VARIANT);
        LONG lower = -1;
        LONG last = -1;
        ASSERT_EQ(SafeArrayGetLBound(entry->parray, 1, &lower), S_OK);
        ASSERT_EQ(SafeArrayGetUBound(entry->parray, 1, &last), S_OK);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(last, 8) << "9 elements";
        for (LONG k = 0; k < 9; ++k) {
            unique_variant element;
            ASSERT_EQ(SafeArrayGetElement(entry->parray, &k, element.get()), S_OK);
            // The six elements after the flag must be present but empty.
            const VARTYPE expected = k == 0   ? VT_I4
                                     : k == 1 ? VT_BSTR
                                     : k == 2 ? VT_BOOL
                                              : VT_EMPTY;
            EXPECT_EQ(element->vt, expected) << i << "/" << k;
            if (k == 2) {
                EXPECT_EQ(element->boolVal, i == 2 ? VARIANT_TRUE : VARIANT_FALSE);
            }
        }
    }
    std::vector<FileSystemEntry> back;
    ASSERT_TRUE(EntriesFromVariant(*packed.get(), back));
    EXPECT_EQ(back, drives);
}

// An entry of 3 elements or no array is no entry; a wrong element type throws its number; a
// list with one bad element fails whole and leaves the output as it was.
TEST(FileSystemEntries, BadFormsChangeNothing) {
    // The unusual values serve as a marker: after the failures below, the entry must still hold
    // exactly these.
    FileSystemEntry entry{7, L"kept", true};
    unique_variant three = Array({I4(3), Str(L"C:"), Bool(false)});
    EXPECT_FALSE(EntryFromVariant(*three.get(), entry));
    unique_variant number;
    *number.get() = I4(3);
    EXPECT_FALSE(EntryFromVariant(*number.get(), entry));
    EXPECT_EQ(entry, (FileSystemEntry{7, L"kept", true}));

    struct Case {
        const char* label;
        std::vector<VARIANT> elements;
        LONG thrown;
    };
    // Fills elements 0 to 2 and pads with six empty ones, so that only the type of an element can
    // be wrong and not the count.
    auto nine = [](VARIANT a, VARIANT b, VARIANT c) {
        return std::vector<VARIANT>{a, b, c, Empty(), Empty(), Empty(), Empty(), Empty(), Empty()};
    };
    // The last column is the index of the offending element, thrown as a plain LONG. In the last
    // row elements 1 and 2 are both wrong and 1 is thrown, so the checks must run in index order.
    Case cases[] = {
        {"type", nine(Str(L"3"), Str(L"C:"), Bool(false)), 0},
        {"name", nine(I4(3), I4(1), Bool(false)), 1},
        {"flag", nine(I4(3), Str(L"C:"), I4(0)), 2},
        {"first wrong wins", nine(I4(3), Empty(), Empty()), 1},
    };
    for (Case& c : cases) {
        // The strings of a row are freed here, so the row can be used only once.
        unique_variant value = Array(c.elements);
        try {
            EntryFromVariant(*value.get(), entry);
            ADD_FAILURE() << c.label << ": nothing thrown";
        } catch (LONG element) {
            EXPECT_EQ(element, c.thrown) << c.label;
        }
    }
    EXPECT_EQ(entry, (FileSystemEntry{7, L"kept", true}));

    unique_variant good;
    ASSERT_TRUE(EntryToVariant({3, L"C:", false}, good.get()));
    VARIANT goodCopy;
    VariantInit(&goodCopy);
    // Array clears what it receives, while good still frees its own content. A deep copy gives
    // each of them its own array; passing the original would free it twice.
    ASSERT_EQ(VariantCopy(&goodCopy, good.get()), S_OK);
    unique_variant bad = Array(nine(I4(3), I4(1), Bool(false)));
    VARIANT badCopy;
    VariantInit(&badCopy);
    ASSERT_EQ(VariantCopy(&badCopy, bad.get()), S_OK);
    unique_variant list = Array({goodCopy, badCopy});
    // The first element of the list is valid. If entries were appended while the list is still
    // being read, "C:" would show up here beside "before".
    std::vector<FileSystemEntry> entries{{1, L"before", false}};
    EXPECT_FALSE(EntriesFromVariant(*list.get(), entries));
    EXPECT_EQ(entries, (std::vector<FileSystemEntry>{{1, L"before", false}}));
    // A plain number is not a list and is refused in the same way, without a change to the output.
    EXPECT_FALSE(EntriesFromVariant(*number.get(), entries));
    EXPECT_EQ(entries.size(), 1u);
}

// ---- this computer ----

class LocalFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "fsenum.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The drive table is shared by the whole process. It is saved before the change and put
        // back in TearDown, or later tests would see these drives.
        saved_ = platform::DriveTable();
        // The drives share one real folder and differ in type. S: also has a target path, which
        // makes it a substituted drive although its type is fixed.
        ASSERT_TRUE(platform::SetDriveTable({
            {L'C', root_, DRIVE_FIXED, {}},
            {L'D', root_, DRIVE_CDROM, {}},
            {L'E', root_, DRIVE_REMOVABLE, {}},
            {L'N', root_, DRIVE_REMOTE, {}},
            {L'R', root_, DRIVE_RAMDISK, {}},
            {L'S', root_, DRIVE_FIXED, L"C:\\srv"},
            {L'U', root_, DRIVE_UNKNOWN, {}},
        }));
    }
    void TearDown() override {
        ASSERT_TRUE(platform::SetDriveTable(saved_));
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path root_;
    std::vector<DriveEntry> saved_;
};

// Mapped and substituted drives are left out, D: is a CD-ROM drive (19), RAM disks removable.
TEST_F(LocalFileSystem, DrivesOfTheTable) {
    CFSEnumerator enumerator;
    // An entry already in the vector must survive, which shows that GetDrives appends and does not
    // replace.
    std::vector<FileSystemEntry> drives{{2, L"kept", false}};
    ASSERT_TRUE(enumerator.GetDrives(true, drives));
    // N: and S: are missing here. Removable and RAM disks share the number 4, and the unknown type
    // is still listed, as 0.
    EXPECT_EQ(drives, (std::vector<FileSystemEntry>{{2, L"kept", false},
                                                    {3, L"C:", false},
                                                    {19, L"D:", false},
                                                    {4, L"E:", false},
                                                    {4, L"R:", false},
                                                    {0, L"U:", false}}));
}

// Children: folders 2, files 1, "." and ".." skipped; files and other drives list nothing.
TEST_F(LocalFileSystem, ChildrenOfAFolder) {
    std::filesystem::create_directories(root_ / "Program Files" / "Tools");
    std::ofstream(root_ / "Program Files" / "readme.txt") << "x";
    CFSEnumerator enumerator;
    std::vector<FileSystemEntry> children;
    ASSERT_TRUE(enumerator.GetChildren({2, L"C:\\Program Files", false}, children));
    // The file system promises no order, so the list is sorted before the comparison. Capital
    // letters sort first: "Tools" comes before "readme.txt".
    std::sort(children.begin(), children.end(),
              [](const FileSystemEntry& a, const FileSystemEntry& b) { return a.name < b.name; });
    EXPECT_EQ(children,
              (std::vector<FileSystemEntry>{{2, L"Tools", false}, {1, L"readme.txt", false}}));
    children.clear();
    // A drive entry has type 3 and no trailing backslash, and its root must be listed all the
    // same.
    ASSERT_TRUE(enumerator.GetChildren({3, L"C:", false}, children));
    EXPECT_EQ(children, (std::vector<FileSystemEntry>{{2, L"Program Files", false}}));
    children.clear();
    // A trailing backslash in the folder's path makes no difference: the same two children are
    // found.
    ASSERT_TRUE(enumerator.GetChildren({2, L"C:\\Program Files\\", false}, children));
    EXPECT_EQ(children.size(), 2u);
    children.clear();
    // The path is a real folder, but type 1 says file, and the type decides. The next two calls
    // fail for a drive of type 0 and for a missing folder.
    EXPECT_FALSE(enumerator.GetChildren({1, L"C:\\Program Files", false}, children));
    EXPECT_FALSE(enumerator.GetChildren({0, L"U:", false}, children));
    EXPECT_FALSE(enumerator.GetChildren({2, L"C:\\missing", false}, children));
    EXPECT_TRUE(children.empty());
}

// A listing guard is made for each folder search, also one that fails, and is gone once the
// listing returns; listing drives or a file makes none; the entries are those without it.
TEST_F(LocalFileSystem, GuardAroundEachFolderSearch) {
    std::filesystem::create_directories(root_ / "data" / "inner");
    std::ofstream(root_ / "data" / "a.txt") << "x";
    int made = 0;
    // A weak pointer watches the guard without keeping it alive, so expired() shows that the
    // enumerator has let go of it.
    std::weak_ptr<void> last;
    CFSEnumerator plain;
    CFSEnumerator guarded;
    // The enumerator gets the only lasting reference: the local one ends with the lambda, and last
    // does not count.
    guarded.SetListingGuard([&] {
        ++made;
        auto guard = std::make_shared<int>(0);
        last = guard;
        return std::shared_ptr<void>(guard);
    });
    std::vector<FileSystemEntry> without;
    std::vector<FileSystemEntry> with;
    ASSERT_TRUE(plain.GetChildren({2, L"C:\\data", false}, without));
    ASSERT_TRUE(guarded.GetChildren({2, L"C:\\data", false}, with));
    EXPECT_EQ(with, without);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(last.expired());
    // The count goes up even though the folder does not exist, so the guard is made before the
    // search can fail.
    EXPECT_FALSE(guarded.GetChildren({2, L"C:\\missing", false}, with));
    EXPECT_EQ(made, 2);
    // Neither a file nor the list of drives needs a folder search, so the count must remain 2.
    EXPECT_FALSE(guarded.GetChildren({1, L"C:\\data\\a.txt", false}, with));
    ASSERT_TRUE(guarded.GetDrives(true, with));
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(last.expired());
}

// ---- this computer's names ----

// The holder starts Winsock once, when the host name needs it, and cleans it up when it goes.
TEST(LocalComputer, HolderStartsAndCleansWinsock) {
    char host[256];
    // Success means that Winsock is already running here. The test could then observe neither the
    // start nor the clean-up, so it is skipped.
    if (gethostname(host, 256) == 0) GTEST_SKIP() << "Winsock is started in this process";
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    {
        // The inner scope ends the holder's life before the checks that follow it.
        LocalComputerNames names;
        ASSERT_FALSE(names.Names().empty());
        EXPECT_TRUE(names.StartedWinsock());
        EXPECT_EQ(gethostname(host, 256), 0);
        EXPECT_EQ(names.Names().front(), std::wstring(host, host + std::strlen(host)));
    }
    // The same call fails again, which proves that the holder has undone its start.
    EXPECT_EQ(gethostname(host, 256), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(LocalComputer, NamesOfThisComputer) {
    WSADATA data{};
    // gethostname and gethostbyname need a started Winsock. The matching WSACleanup stands at the
    // end of the test.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    char host[256];
    ASSERT_EQ(gethostname(host, 256), 0);
    const std::wstring name(host, host + std::strlen(host));
    // The upper-case form is used below to show that names are compared without regard to case.
    std::wstring upper = name;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    std::wstring address;
    // The host name may not resolve on the test machine. In that case address stays empty and the
    // check of the computer's own address is left out.
    if (const hostent* entry = gethostbyname(host); entry != nullptr && entry->h_addr_list[0]) {
        // The address bytes are in network order, so the first byte is the first number of the
        // dotted form.
        const auto* b = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
        address = std::to_wstring(b[0]) + L"." + std::to_wstring(b[1]) + L"." +
                  std::to_wstring(b[2]) + L"." + std::to_wstring(b[3]);
    }
    struct Case {
        std::wstring name;
        bool local;
    };
    const Case cases[] = {
        {L".", true},         {L"LOCALHOST", true},
        {L"127.0.0.1", true}, {name, true},
        {upper, true},        {L"another-computer-x", false},
        {L"", false},         {L"127.0.0.2", address == L"127.0.0.2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLocalComputer(c.name), c.local) << std::string(c.name.begin(), c.name.end());
    }
    if (!address.empty()) {
        EXPECT_TRUE(IsLocalComputer(address));
    }
    std::vector<std::wstring> names;
    GetLocalComputerNames(names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), name);
    WSACleanup();
}

// ---- a scripted WMI ----

struct Script {
    std::vector<std::wstring> connects;  // path|user|password-given, one per ConnectServer
    // One result is taken from the front for each ConnectServer call; when none is left, the
    // connect succeeds.
    std::deque<HRESULT> connectResults;
    std::vector<std::wstring> queries;
    HRESULT queryResult = S_OK;
    // Per Next call: its code and, when it delivers, the object's properties.
    struct Step {
        HRESULT hr;
        std::vector<std::pair<std::wstring, std::wstring>> properties;
    };
    // The queue belongs to the script and not to one enumerator, so the results of successive
    // queries are drawn from the same steps. An empty queue means the end of the list.
    std::deque<Step> steps;
    int blankets = 0;
    bool failCreate = false;
};

// The fakes are created through the COM class factory, so a test cannot hand them their data
// directly. This single instance is the channel in both directions: it tells the fakes what to
// answer and records what they were asked.
Script& TheScript() {
    static Script script;
    return script;
}

// Stands for one WMI result row. Only Get answers; the other methods return E_NOTIMPL, so code
// that starts to depend on one of them gets a failure.
class FakeObject final : public platform::RefCounted<IWbemClassObject> {
public:
    explicit FakeObject(std::vector<std::pair<std::wstring, std::wstring>> p) : p_(std::move(p)) {}
    HRESULT GetQualifierSet(IWbemQualifierSet**) noexcept override { return E_NOTIMPL; }
    HRESULT Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE*, LONG*) noexcept override {
        for (const auto& [key, text] : p_) {
            if (key != name) continue;
            // The properties are delivered as strings, DriveType included. The slot is initialised
            // without being cleared, so the caller must pass one that owns nothing.
            VariantInit(value);
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocString(text.c_str());
            return S_OK;
        }
        // A property that the step does not list is reported as missing, not as empty text.
        return WBEM_E_NOT_FOUND;
    }
    HRESULT Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) noexcept override { return E_NOTIMPL; }
    HRESULT Delete(LPCWSTR) noexcept override { return E_NOTIMPL; }
    HRESULT GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) noexcept override { return E_NOTIMPL; }
    HRESULT BeginEnumeration(LONG) noexcept override { return E_NOTIMPL; }
    HRESULT Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) noexcept override { return E_NOTIMPL; }
    HRESULT EndEnumeration() noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Clone(IWbemClassObject**) noexcept override { return E_NOTIMPL; }
    HRESULT GetObjectText(LONG, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT SpawnDerivedClass(LONG, IWbemClassObject**) noexcept override { return E_NOTIMPL; }
    HRESULT SpawnInstance(LONG, IWbemClassObject**) noexcept override { return E_NOTIMPL; }
    HRESULT CompareTo(LONG, IWbemClassObject*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyOrigin(LPCWSTR, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT InheritsFrom(LPCWSTR) noexcept override { return E_NOTIMPL; }
    HRESULT GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT DeleteMethod(LPCWSTR) noexcept override { return E_NOTIMPL; }
    HRESULT BeginMethodEnumeration(LONG) noexcept override { return E_NOTIMPL; }
    HRESULT NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT EndMethodEnumeration() noexcept override { return E_NOTIMPL; }
    HRESULT GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT GetMethodOrigin(LPCWSTR, BSTR*) noexcept override { return E_NOTIMPL; }

private:
    std::vector<std::pair<std::wstring, std::wstring>> p_;
};

// Blankets are counted, as a proxy's would be set.
template <class Base>
class FakeSecurity : public Base {
public:
    HRESULT QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**,
                         DWORD*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD level, DWORD, void*,
                       DWORD) noexcept override {
        // Packet privacy encrypts the calls, so any weaker level set by the enumerator fails the
        // test.
        EXPECT_EQ(level, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
        ++TheScript().blankets;
        return S_OK;
    }
    HRESULT CopyProxy(IUnknown*, IUnknown**) noexcept override { return E_NOTIMPL; }
};

// Plays back the scripted steps, one for each Next call. It also offers IClientSecurity, because
// the enumerator sets a blanket on the result as it does on the services.
class FakeEnum final
    : public FakeSecurity<platform::RefCounted<IEnumWbemClassObject, IClientSecurity>> {
public:
    HRESULT Reset() noexcept override { return E_NOTIMPL; }
    HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                 ULONG* returned) noexcept override {
        // The enumerator must ask for one object at a time and wait up to 60000 milliseconds for
        // it.
        EXPECT_EQ(timeout, 60000);
        EXPECT_EQ(count, 1u);
        *returned = 0;
        Script& s = TheScript();
        if (s.steps.empty()) return WBEM_S_FALSE;
        // The step is copied before pop_front, which would leave a reference to it dangling.
        Script::Step step = s.steps.front();
        s.steps.pop_front();
        if (step.hr == S_OK) {
            *objects = new (std::nothrow) FakeObject(step.properties);
            if (*objects == nullptr) return E_OUTOFMEMORY;
            *returned = 1;
        } else if (step.hr == WBEM_S_TIMEDOUT) {
            // Not delivered: whatever lies in the slot must not be read.
            *objects = reinterpret_cast<IWbemClassObject*>(0x10);
        }
        // The scripted code is returned as it is, so a step can also stand for an error in the
        // middle of a list.
        return step.hr;
    }
    HRESULT NextAsync(ULONG, IWbemObjectSink*) noexcept override { return E_NOTIMPL; }
    HRESULT Clone(IEnumWbemClassObject**) noexcept override { return E_NOTIMPL; }
    HRESULT Skip(LONG, ULONG) noexcept override { return E_NOTIMPL; }
};

class FakeServices final
    : public FakeSecurity<platform::RefCounted<IWbemServices, IClientSecurity>> {
public:
// The whole signature is passed as variadic arguments because its parameter list contains commas.
// Only ExecQuery, below the list, does any work.
#define NOT_USED(...) \
    HRESULT __VA_ARGS__ noexcept override { return E_NOTIMPL; }
    NOT_USED(OpenNamespace(BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**))
    NOT_USED(CancelAsyncCall(IWbemObjectSink*))
    NOT_USED(QueryObjectSink(LONG, IWbemObjectSink**))
    NOT_USED(GetObject(BSTR, LONG, IWbemContext*, IWbemClassObject**, IWbemCallResult**))
    NOT_USED(GetObjectAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**))
    NOT_USED(PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(DeleteClass(BSTR, LONG, IWbemContext*, IWbemCallResult**))
    NOT_USED(DeleteClassAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(CreateClassEnum(BSTR, LONG, IWbemContext*, IEnumWbemClassObject**))
    NOT_USED(CreateClassEnumAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**))
    NOT_USED(PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(DeleteInstance(BSTR, LONG, IWbemContext*, IWbemCallResult**))
    NOT_USED(DeleteInstanceAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(CreateInstanceEnum(BSTR, LONG, IWbemContext*, IEnumWbemClassObject**))
    NOT_USED(CreateInstanceEnumAsync(BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(ExecQueryAsync(BSTR, BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(ExecNotificationQuery(BSTR, BSTR, LONG, IWbemContext*, IEnumWbemClassObject**))
    NOT_USED(ExecNotificationQueryAsync(BSTR, BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(ExecMethod(BSTR, BSTR, LONG, IWbemContext*, IWbemClassObject*, IWbemClassObject**,
                        IWbemCallResult**))
    NOT_USED(ExecMethodAsync(BSTR, BSTR, LONG, IWbemContext*, IWbemClassObject*, IWbemObjectSink*))
#undef NOT_USED
    HRESULT ExecQuery(BSTR language, BSTR query, LONG flags, IWbemContext* context,
                      IEnumWbemClassObject** result) noexcept override {
        EXPECT_EQ(Text(language), L"WQL");
        EXPECT_EQ(flags, 0x130);
        EXPECT_EQ(context, nullptr);
        // The text is recorded before the scripted failure is applied, so a refused query also
        // leaves its trace.
        TheScript().queries.push_back(Text(query));
        if (FAILED(TheScript().queryResult)) return TheScript().queryResult;
        *result = new (std::nothrow) FakeEnum;
        return *result == nullptr ? E_OUTOFMEMORY : S_OK;
    }
};

// Records each connect attempt as one line of path, user and password, then takes the next
// scripted result. Refused attempts are recorded too, which lets the tests count retries. The
// password arrives here in plain form, so a match also proves that the enumerator has decrypted it
// correctly.
class FakeLocator final : public platform::RefCounted<IWbemLocator> {
public:
    HRESULT ConnectServer(BSTR path, BSTR user, BSTR password, BSTR, LONG, BSTR, IWbemContext*,
                          IWbemServices** out) noexcept override {
        Script& s = TheScript();
        s.connects.push_back(Text(path) + L"|" + Text(user) + L"|" + Text(password));
        const HRESULT hr = s.connectResults.empty() ? S_OK : s.connectResults.front();
        if (!s.connectResults.empty()) s.connectResults.pop_front();
        if (FAILED(hr)) return hr;
        *out = new (std::nothrow) FakeServices;
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }
};

class FakeLocatorFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) noexcept override {
        *object = nullptr;
        // Simulates a computer on which the locator cannot be made.
        if (TheScript().failCreate) return E_OUTOFMEMORY;
        // QueryInterface adds the reference that the caller receives, so the object outlives the
        // temporary holder.
        return platform::MakeRefCounted<FakeLocator>()->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

class ScriptedWmi : public ::testing::Test {
protected:
    void SetUp() override {
        // The script is global, so what an earlier test left in it has to go before the new one
        // starts.
        TheScript() = Script{};
        const auto factory = platform::MakeRefCounted<FakeLocatorFactory>();
        // Registering under the real class id makes COM hand out the fake locator in this process.
        // COM keeps its own reference to the factory, so the local pointer may go; the cookie is
        // what TearDown needs to revoke it.
        ASSERT_EQ(CoRegisterClassObject(CLSID_WbemLocator, factory.get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
    }
    void TearDown() override { CoRevokeClassObject(cookie_); }

    CFSEnumerator Remote(const wchar_t* computer, const wchar_t* user, const std::wstring& pw) {
        CFSEnumerator enumerator;
        // The callback writes into the fixture, so the returned enumerator must not outlive the
        // test.
        enumerator.SetConnectLog([this](const std::wstring& line) { log_.push_back(line); });
        // An empty password becomes an empty byte vector, which means "none"; it is not encrypted
        // as empty text.
        enumerator.SetComputer(false, computer, user,
                               pw.empty() ? std::vector<BYTE>{} : Protect(pw));
        return enumerator;
    }

    DWORD cookie_ = 0;
    std::vector<std::wstring> log_;
};

using Props = std::vector<std::pair<std::wstring, std::wstring>>;

// The drive types of WMI: 1, 2, 6 removable, 3 fixed, 4 network (left out), 5 CD-ROM, others 0.
TEST_F(ScriptedWmi, DrivesAndTheirTypes) {
    for (const auto& [type, name] :
         std::vector<std::pair<const wchar_t*, const wchar_t*>>{{L"1", L"A:"},
                                                                {L"2", L"B:"},
                                                                {L"3", L"C:"},
                                                                {L"4", L"N:"},
                                                                {L"5", L"D:"},
                                                                {L"6", L"R:"},
                                                                {L"7", L"X:"},
                                                                {L"0", L"Z:"}}) {
        // Each drive becomes one successful Next call. The eight rows give seven entries, because
        // type 4 is dropped.
        TheScript().steps.push_back(
            {S_OK, {{L"DriveType", type}, {L"Name", name}, {L"ProviderName", L""}}});
    }
    // The password in Cyrillic letters shows that protecting and restoring it keeps characters
    // outside ASCII.
    CFSEnumerator enumerator = Remote(L"server1", L"CORP\\operator", L"пароль");
    std::vector<FileSystemEntry> drives;
    ASSERT_TRUE(enumerator.GetDrives(true, drives));
    EXPECT_EQ(drives, (std::vector<FileSystemEntry>{{4, L"A:", false},
                                                    {4, L"B:", false},
                                                    {3, L"C:", false},
                                                    {19, L"D:", false},
                                                    {4, L"R:", false},
                                                    {0, L"X:", false},
                                                    {0, L"Z:", false}}));
    EXPECT_EQ(TheScript().connects,
              std::vector<std::wstring>{L"\\\\server1\\root\\cimv2|CORP\\operator|пароль"});
    EXPECT_EQ(TheScript().queries, std::vector<std::wstring>{L"SELECT * FROM Win32_LogicalDisk"});
    EXPECT_EQ(TheScript().blankets, 2) << "the services and the result each get the blanket";
    EXPECT_TRUE(log_.empty());
}

// The query texts for a folder, the root and a name with an apostrophe, byte for byte; folders
// by their type text or their class.
TEST_F(ScriptedWmi, ChildrenQueriesAndFolders) {
    CFSEnumerator enumerator = Remote(L"server1", L"operator", L"pw");
    Script& s = TheScript();
    // The first row is a folder by its type text; the second has another text but the directory
    // class. Name and extension are joined with a dot only if there is an extension: "Tools" stays
    // as it is, "Other" and "d" give "Other.d".
    s.steps = {{S_OK,
                {{L"FileType", L"File Folder"},
                 {L"__CLASS", L"Win32_Directory"},
                 {L"FileName", L"Tools"},
                 {L"Extension", L""},
                 {L"Name", L"c:\\x"}}},
               {S_OK,
                {{L"FileType", L"Folder"},
                 {L"__CLASS", L"Win32_Directory"},
                 {L"FileName", L"Other"},
                 {L"Extension", L"d"},
                 {L"Name", L"c:\\y"}}},
               {S_OK,
                {{L"FileType", L"Text Document"},
                 {L"__CLASS", L"CIM_DataFile"},
                 {L"FileName", L"readme"},
                 {L"Extension", L"txt"},
                 {L"Name", L"c:\\z"}}}};
    std::vector<FileSystemEntry> children;
    ASSERT_TRUE(enumerator.GetChildren({2, L"C:\\Program Files", false}, children));
    EXPECT_EQ(children,
              (std::vector<FileSystemEntry>{
                  {2, L"Tools", false}, {2, L"Other.d", false}, {1, L"readme.txt", false}}));
    // The steps are used up by now. The next two calls find nothing and still succeed; they serve
    // only to record their queries.
    ASSERT_TRUE(enumerator.GetChildren({3, L"C:", false}, children));
    ASSERT_TRUE(enumerator.GetChildren({2, L"D:\\it's/a\\b", false}, children));
    // The path is split at the drive and escaped for WQL: a slash turns into a backslash, a
    // closing backslash is added, each backslash is doubled and the apostrophe gets one in front.
    // "/a" thus ends up as "\\a", and the root of a drive is "\\" alone.
    EXPECT_EQ(
        s.queries,
        (std::vector<std::wstring>{
            LR"(SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\Program Files\\')",
            LR"(SELECT * FROM CIM_LogicalFile WHERE Drive='C:' AND Path='\\')",
            LR"(SELECT * FROM CIM_LogicalFile WHERE Drive='D:' AND Path='\\it\'s\\a\\b\\')"}));
    EXPECT_EQ(s.connects.size(), 1u) << "one connection serves every call";
}

// "localhost" with credentials is refused by WMI and tried again without them.
TEST_F(ScriptedWmi, LocalCredentialsRetry) {
    // Only the first connect is refused. The second finds no scripted result left and succeeds.
    TheScript().connectResults = {WBEM_E_LOCAL_CREDENTIALS};
    CFSEnumerator enumerator = Remote(L"localhost", L"admin", L"pw");
    std::vector<FileSystemEntry> drives;
    ASSERT_TRUE(enumerator.GetDrives(true, drives));
    EXPECT_EQ(TheScript().connects,
              (std::vector<std::wstring>{L"\\\\localhost\\root\\cimv2|admin|pw",
                                         L"\\\\localhost\\root\\cimv2|<null>|<null>"}));
    // A fresh script removes the connects of the first half, so the count below belongs to server1
    // alone.
    TheScript() = Script{};
    TheScript().connectResults = {WBEM_E_LOCAL_CREDENTIALS};
    CFSEnumerator other = Remote(L"server1", L"admin", L"pw");
    EXPECT_FALSE(other.GetDrives(true, drives)) << "no retry for another computer";
    EXPECT_EQ(TheScript().connects.size(), 1u);
}

// A failed connect: EnumDrives logs its line and fails, EnumChildren fails silently, and the
// next call connects again; without a user no user or password goes.
TEST_F(ScriptedWmi, FailedConnectIsLoggedAndTriedAgain) {
    // The third attempt has no entry and succeeds. The first error is Win32 code 1722, or 0x6BA,
    // which HRESULT_FROM_WIN32 turns into the 0x800706BA expected in the log line.
    TheScript().connectResults = {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), E_ACCESSDENIED};
    CFSEnumerator enumerator = Remote(L"server1", nullptr, L"");
    std::vector<FileSystemEntry> entries;
    EXPECT_FALSE(enumerator.GetDrives(true, entries));
    EXPECT_FALSE(enumerator.GetChildren({3, L"C:", false}, entries));
    // Two connects have failed, but only the one made for the drives has left a line.
    EXPECT_EQ(log_,
              std::vector<std::wstring>{L"EnumDrives caught exception during connect to 'server1', "
                                        L"HRESULT:0x800706BA"});
    EXPECT_TRUE(enumerator.GetDrives(true, entries));
    // Three attempts for three calls: a failed connection is not remembered, neither as a
    // connection nor as a lasting failure.
    EXPECT_EQ(TheScript().connects,
              (std::vector<std::wstring>(3, L"\\\\server1\\root\\cimv2|<null>|<null>")));
}

// A failing query, Next or time-out is raised; an object a timed-out Next did not deliver is
// never touched.
TEST_F(ScriptedWmi, QueryAndNextFailuresAreRaised) {
    struct Case {
        const char* label;
        HRESULT query;
        std::deque<Script::Step> steps;
        HRESULT raised;
    };
    const Props disk{{L"DriveType", L"3"}, {L"Name", L"C:"}, {L"ProviderName", L""}};
    // In the last two rows a good drive comes first, so the failure strikes in the middle of a
    // list. WBEM_S_TIMEDOUT is a success code that a plain FAILED test would let through; it has
    // to be raised as WBEM_E_TIMED_OUT.
    const Case cases[] = {
        {"query", WBEM_E_INVALID_QUERY, {}, WBEM_E_INVALID_QUERY},
        {"next", S_OK, {{S_OK, disk}, {RPC_E_DISCONNECTED, {}}}, RPC_E_DISCONNECTED},
        {"time-out", S_OK, {{S_OK, disk}, {WBEM_S_TIMEDOUT, {}}}, WBEM_E_TIMED_OUT},
    };
    for (const Case& c : cases) {
        // Both fields are overwritten for each row, so one case leaves nothing behind for the
        // next.
        TheScript().queryResult = c.query;
        TheScript().steps = c.steps;
        CFSEnumerator enumerator = Remote(L"server1", nullptr, L"");
        std::vector<FileSystemEntry> entries;
        try {
            enumerator.GetDrives(true, entries);
            ADD_FAILURE() << c.label << ": nothing raised";
        } catch (const _com_error& error) {
            EXPECT_EQ(error.Error(), c.raised) << c.label;
        }
    }
}

// SetComputer swaps enumerators on a change of the local flag only; a locator that cannot be
// made leaves none, and the operations then fail.
TEST_F(ScriptedWmi, SetComputerSwapsEnumerators) {
    // A new enumerator works on this computer without any call to SetComputer.
    CFSEnumerator enumerator;
    EXPECT_TRUE(enumerator.IsLocal());
    EXPECT_TRUE(enumerator.HasEnumerator());
    enumerator.SetComputer(false, L"server1", nullptr, {});
    EXPECT_FALSE(enumerator.IsLocal());
    std::vector<FileSystemEntry> entries;
    // The script has no steps, so the remote list is empty and the call still succeeds.
    EXPECT_TRUE(enumerator.GetDrives(true, entries));
    EXPECT_EQ(TheScript().connects.size(), 1u);
    enumerator.SetComputer(true, nullptr, nullptr, {});
    EXPECT_TRUE(enumerator.IsLocal());
    EXPECT_TRUE(enumerator.GetDrives(true, entries));
    EXPECT_EQ(TheScript().connects.size(), 1u) << "the local one does not use WMI";

    // The flag changes from local to remote below, so a new locator is needed, and its creation
    // now fails. The enumerator counts as remote but has nothing to work with.
    TheScript().failCreate = true;
    enumerator.SetComputer(false, L"server1", nullptr, {});
    EXPECT_FALSE(enumerator.IsLocal());
    EXPECT_FALSE(enumerator.HasEnumerator());
    EXPECT_FALSE(enumerator.GetDrives(true, entries));
    EXPECT_FALSE(enumerator.GetChildren({3, L"C:", false}, entries));
    enumerator.SetComputer(false, L"server2", nullptr, {});
    EXPECT_FALSE(enumerator.HasEnumerator()) << "the same flag changes nothing";
}

// ---- the real provider over TLS on loopback ----

class RemoteProvider : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        // The base class must be set up first, because the folders below are made under its
        // root().
        TemporaryRegistryTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // Settings kept in the user's configuration folder are redirected into the test's own
        // root.
        environment_.Set("XDG_CONFIG_HOME", (root() / "config").string());
        std::filesystem::create_directories(root() / "c" / "it's here" / "inner");
        std::ofstream(root() / "c" / "it's here" / "note.txt") << "x";
        // Only the folder for C: is created here, since the test lists no children of D: or N:.
        // The network drive is there to show that the real provider path leaves it out as well.
        const std::vector<DriveEntry> drives{{L'C', root() / "c", DRIVE_FIXED, {}},
                                             {L'D', root() / "d", DRIVE_CDROM, {}},
                                             {L'N', root() / "n", DRIVE_REMOTE, {}}};
        server_ = std::make_unique<platform::testing::LoopbackWmiServer>();
        // The server accepts only the scripted account, so the tests can fail a login simply by
        // using another password.
        ASSERT_EQ(server_->Start(drives, root() / "tls", L"server1", L"operator", L"right"), S_OK);
    }
    void TearDown() override {
        // The steps of SetUp are undone in reverse: the server stops while COM is still
        // initialised, and the base class goes last.
        server_.reset();
        environment_.Restore();
        CoUninitialize();
        TemporaryRegistryTest::TearDown();
    }

    std::unique_ptr<platform::testing::LoopbackWmiServer> server_;
    platform::testing::ScopedEnvironment environment_;
};

// Drives and a folder whose name holds an apostrophe, listed on the other computer with the
// account; a wrong password is refused at connect.
TEST_F(RemoteProvider, DrivesAndFoldersWithTheAccount) {
    // The callback holds a reference to this vector, so it is declared before the enumerator and
    // outlives it.
    std::vector<std::wstring> log;
    CFSEnumerator wrong;
    wrong.SetConnectLog([&](const std::wstring& line) { log.push_back(line); });
    wrong.SetComputer(false, L"server1", L"operator", Protect(L"wrong"));
    std::vector<FileSystemEntry> entries;
    EXPECT_FALSE(wrong.GetDrives(true, entries));
    // The code 0x80070005 is "access denied", so the server was reached and refused the account.
    EXPECT_EQ(log, std::vector<std::wstring>{L"EnumDrives caught exception during connect to "
                                             L"'server1', HRESULT:0x80070005"});

    CFSEnumerator enumerator;
    enumerator.SetComputer(false, L"server1", L"operator", Protect(L"right"));
    ASSERT_TRUE(enumerator.GetDrives(true, entries));
    EXPECT_EQ(entries, (std::vector<FileSystemEntry>{{3, L"C:", false}, {19, L"D:", false}}));
    entries.clear();
    ASSERT_TRUE(enumerator.GetChildren({3, L"C:", false}, entries));
    ASSERT_EQ(entries, (std::vector<FileSystemEntry>{{2, L"it's here", false}}));
    // Children come back as bare names, so the full path is put together here for the next call.
    // The apostrophe in it passes through the query escaping and the provider's parser.
    const FileSystemEntry folder{2, L"C:\\" + entries[0].name, false};
    entries.clear();
    ASSERT_TRUE(enumerator.GetChildren(folder, entries));
    EXPECT_EQ(entries,
              (std::vector<FileSystemEntry>{{2, L"inner", false}, {1, L"note.txt", false}}));
}

}  // namespace

namespace {

// The real locator refuses credentials for "localhost"; the retry without them lists this
// computer's drive table through the provider in process.
TEST(LocalhostThroughWmi, CredentialsRetriedWithout) {
    // The drive table is global to the process; the last line of the test puts this copy back.
    const auto saved = platform::DriveTable();
    ASSERT_TRUE(platform::SetDriveTable({{L'C', "/", DRIVE_FIXED, {}},
                                         {L'D', "/", DRIVE_CDROM, {}},
                                         {L'N', "/", DRIVE_REMOTE, {}}}));
    std::vector<std::wstring> log;
    CFSEnumerator enumerator;
    enumerator.SetConnectLog([&](const std::wstring& line) { log.push_back(line); });
    // No server is started in this test and no fake locator is registered, so the call goes to the
    // real one.
    enumerator.SetComputer(false, L"localhost", L"admin", Protect(L"pw"));
    std::vector<FileSystemEntry> drives;
    EXPECT_TRUE(enumerator.GetDrives(true, drives));
    EXPECT_EQ(drives, (std::vector<FileSystemEntry>{{3, L"C:", false}, {19, L"D:", false}}));
    // The refused first attempt is not logged, because the retry succeeds.
    EXPECT_TRUE(log.empty());
    CFSEnumerator other;
    other.SetConnectLog([&](const std::wstring& line) { log.push_back(line); });
    other.SetComputer(false, L"server-not-named", L"admin", Protect(L"pw"));
    EXPECT_FALSE(other.GetDrives(true, drives));
    // Here the credentials are no obstacle; the computer itself cannot be reached, and 0x800706BA
    // wraps Win32 code 1722, "server unavailable".
    EXPECT_EQ(log, std::vector<std::wstring>{L"EnumDrives caught exception during connect to "
                                             L"'server-not-named', HRESULT:0x800706BA"});
    ASSERT_TRUE(platform::SetDriveTable(saved));
}

}  // namespace
