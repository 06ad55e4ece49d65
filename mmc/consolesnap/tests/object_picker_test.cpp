// The console's object picker over the layer's picker: the options of each Select, the
// selection list read back (the medium released on every path), the SID of a path, and the
// Part's cases through the person's dialog driven by input.
#include "hyper/object_picker.h"

#include "ui_host/layer_dialogs.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/ref_counted.h"
#include "crt/wide_compare.h"
#include "kernel/computer_name.h"
#include "kernel/global_memory.h"
#include "registry/registry.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/remote_host.h"
#include "testing/temporary_registry.h"
#include "testing/ui/ui_script.h"
#include "user/clipboard_format.h"
#include "user/controls.h"
#include "user/message.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Orvex::ObjectPicker;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::UiScript;

// The ids by which the tests reach the controls of the layer's picker dialog; they have to agree
// with that dialog's template, or the scripted clicks and reads find no control.
constexpr int kNamesEdit = 0x481;
constexpr int kCheckNames = 0x482;
constexpr int kAdvanced = 0x483;
constexpr int kSearchList = 0x484;

std::wstring Computer() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // The size counts characters and includes the terminator, which is why it repeats the array's
    // length.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &size);
    return name;
}

// What a recording picker was told, and what its data object hands out.
struct Recorded {
    // The structures are flat copies, so pointers inside them may outlive what they point to. The
    // tests read only their plain numbers; the target's text is kept apart as a string of its own.
    DSOP_INIT_INFO info{};
    DSOP_SCOPE_INIT_INFO scope{};
    std::wstring target;
    int initialized = 0;
    // Anything but S_OK makes InvokeDialog return this value without a data object. S_FALSE plays
    // the person's Cancel.
    HRESULT invoke = S_OK;
    // The list's items (name, path); an item count beyond them makes a bad block.
    std::vector<std::pair<std::wstring, std::wstring>> items;
    // Zero means the true number of items is written to the list. Another value is written as it
    // stands, while the block still holds only the real items.
    ULONG claimed = 0;
    // handedOut counts successful GetData calls and released counts destroyed Releasers; a Select
    // that lets go of each medium leaves the two equal.
    int released = 0;
    int handedOut = 0;
};
// Doubles as the switch between the pickers: while it is null, RecordingClassObject passes
// requests on to the real factory. It points into the running fixture, so the recording objects
// may be used only between SetUp and TearDown.
Recorded* g_recorded = nullptr;

// Frees the block when the medium is released, and counts.
class Releaser final : public platform::RefCounted<IUnknown> {
public:
    // Takes over the block. With pUnkForRelease set, ReleaseStgMedium releases that object and
    // leaves the memory to it, so the block is freed once, here, when the last reference goes.
    explicit Releaser(HGLOBAL memory) : memory_(memory) {}
    ~Releaser() override {
        GlobalFree(memory_);
        ++g_recorded->released;
    }

private:
    HGLOBAL memory_;
};

// The data object of a finished dialog. It builds a new selection list from g_recorded->items on
// each GetData; the other methods are stubs, as only the list's content and the release of its
// medium are under test.
class RecordedData final : public platform::RefCounted<IDataObject> {
public:
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) noexcept override {
        // Only the exact request is served: the registered selection list format, in global
        // memory, as content, the whole of it (lindex -1) and for no device. A Select that asks
        // otherwise gets no medium, and handedOut stays 0.
        if (format->cfFormat != RegisterClipboardFormatW(CFSTR_DSOP_DS_SELECTION_LIST) ||
            format->tymed != TYMED_HGLOBAL || format->lindex != -1 ||
            format->dwAspect != DVASPECT_CONTENT || format->ptd != nullptr) {
            return DV_E_FORMATETC;
        }
        const std::size_t count = g_recorded->items.size();
        // The block holds the list's header, then the selection entries, then the texts. Room for
        // one entry is kept even for an empty list, because DS_SELECTION_LIST itself declares one.
        std::size_t size = offsetof(DS_SELECTION_LIST, aDsSelection) +
                           (count > 0 ? count : 1) * sizeof(DS_SELECTION);
        // The texts begin here, right behind the last entry.
        const std::size_t head = size;
        for (const auto& [name, path] : g_recorded->items)
            size += (name.size() + path.size() + 2) * 4;
        HGLOBAL memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
        auto* bytes = static_cast<BYTE*>(GlobalLock(memory));
        auto* list = reinterpret_cast<DS_SELECTION_LIST*>(bytes);
        // With one item and claimed at 1000000 the header promises far more entries than the block
        // has, so a reader has to check the count against the block's size before it walks the
        // entries.
        list->cItems = g_recorded->claimed != 0 ? g_recorded->claimed : static_cast<ULONG>(count);
        auto* text = reinterpret_cast<wchar_t*>(bytes + head);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& [name, path] = g_recorded->items[i];
            // The entries point into the same block, so a name or path is valid only until the
            // medium is released; a Select has to copy its texts before that.
            list->aDsSelection[i].pwzName = text;
            // The extra character copies the terminator, and the cursor then moves past it, so the
            // texts lie end to end without overlapping.
            std::wmemcpy(text, name.c_str(), name.size() + 1);
            text += name.size() + 1;
            list->aDsSelection[i].pwzADsPath = text;
            std::wmemcpy(text, path.c_str(), path.size() + 1);
            text += path.size() + 1;
        }
        GlobalUnlock(memory);
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // The medium receives the Releaser's one reference through detach. Releasing the medium
        // therefore destroys the Releaser, which frees the block and raises the released count.
        medium->pUnkForRelease = platform::MakeRefCounted<Releaser>(memory).detach();
        ++g_recorded->handedOut;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) noexcept override { return S_OK; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) noexcept override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) noexcept override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) noexcept override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) noexcept override { return E_NOTIMPL; }
};

// Stands in for the layer's picker: Initialize notes what it was told, and InvokeDialog answers at
// once from g_recorded without showing a window.
class RecordingPicker final : public platform::RefCounted<IDsObjectPicker> {
public:
    HRESULT Initialize(PDSOP_INIT_INFO info) noexcept override {
        g_recorded->info = *info;
        // Only the first scope is kept. That is enough while each Select passes exactly one, which
        // OptionsOfEachSelect checks through cDsScopeInfos.
        g_recorded->scope = info->aDsScopeInfos[0];
        // A null target is noted as a text of its own, so that the tests can tell it from an empty
        // computer name.
        g_recorded->target =
            info->pwzTargetComputer != nullptr ? info->pwzTargetComputer : L"<null>";
        ++g_recorded->initialized;
        return S_OK;
    }
    HRESULT InvokeDialog(HWND, IDataObject** out) noexcept override {
        *out = nullptr;
        // S_FALSE takes this way out too, so a cancelled dialog leaves the out pointer null, just
        // as a failure does.
        if (g_recorded->invoke != S_OK) return g_recorded->invoke;
        *out = platform::MakeRefCounted<RecordedData>().detach();
        return S_OK;
    }
};

class Factory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) noexcept override {
        // QueryInterface takes the caller's reference and the temporary drops its own at the end
        // of the statement. If the interface is not supported, the new picker is destroyed right
        // there.
        return platform::MakeRefCounted<RecordingPicker>()->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// The layer's own class object, fetched once and held for the rest of the process, since the
// replacing registration stays in force after the fixture is gone.
IClassFactory* g_real = nullptr;
bool g_unregistered = false;

// The class object function registered for the picker. The order of the checks matters: the
// unregistered state wins even while a recording is set, and without a recording the request goes
// to the real factory, which is what the dialog tests need when they run after a
// RecordedPickerTest.
HRESULT RecordingClassObject(REFIID riid, void** object) noexcept {
    if (g_unregistered) return REGDB_E_CLASSNOTREG;
    if (g_recorded == nullptr) return g_real->QueryInterface(riid, object);
    // One factory serves all recording tests. Its detached reference stays with the static, so
    // callers releasing theirs cannot destroy it.
    static IClassFactory* factory = platform::MakeRefCounted<Factory>().detach();
    return factory->QueryInterface(riid, object);
}

// Puts the recording picker in the place of the layer's for the test, the real one after.
class RecordedPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs for the first test only. The real class object has to be fetched before the
        // registration, because a later request would reach RecordingClassObject, which needs
        // g_real to forward to.
        if (g_real == nullptr) {
            void* real = nullptr;
            ASSERT_EQ(CoGetClassObject(CLSID_DsObjectPicker, CLSCTX_INPROC_SERVER, nullptr,
                                       IID_IClassFactory, &real),
                      S_OK);
            g_real = static_cast<IClassFactory*>(real);
            platform::RegisterInprocClass(CLSID_DsObjectPicker, &RecordingClassObject);
        }
        g_recorded = &recorded_;
    }
    void TearDown() override {
        // Both switches go back, so that the next test in the process meets the real picker again.
        g_recorded = nullptr;
        g_unregistered = false;
    }
    Recorded recorded_;
};

// Each row: a Select and the options it gives the picker.
TEST_F(RecordedPickerTest, OptionsOfEachSelect) {
    struct Case {
        const char* name;
        int select;  // 0 account, 1 account with SID, 2 with SID and groups, 3 computer, 4 many
        ULONG type, scope, uplevel, downlevel, options;
    };
    // The numbers stand in the order of the fields above. Asking for a SID adds 0x10 to the scope
    // (0x2 becomes 0x12), and allowing groups adds 0x80 more (0x92) and changes both filters. The
    // last row differs from the third only in its multiselect flag.
    const Case cases[] = {
        {"account", 0, 7, 0x2, 0x2, 0x80000001, 0},
        {"account with SID", 1, 7, 0x12, 0x2, 0x80000001, 0},
        {"account or group with SID", 2, 7, 0x92, 0x30E, 0x80020007, 0},
        {"computer", 3, 0xFE, 0x2, 0x800, 0x80000008, 0},
        {"accounts with SIDs", 4, 7, 0x92, 0x30E, 0x80020007, DSOP_FLAG_MULTISELECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning to the member keeps its address, so g_recorded stays valid while counts and
        // texts start afresh for the row.
        recorded_ = Recorded{};
        recorded_.invoke = S_FALSE;
        ObjectPicker picker(L"SRV1");
        std::wstring name = L"kept";
        std::wstring sid = L"kept";
        std::vector<std::pair<std::wstring, std::wstring>> list;
        // A value no row expects, so that a row whose Select was never called fails.
        HRESULT hr = E_UNEXPECTED;
        switch (c.select) {
            case 0:
                hr = picker.SelectAccount(nullptr, name);
                break;
            case 1:
                hr = picker.SelectAccountWithSid(nullptr, name, sid, false);
                break;
            case 2:
                hr = picker.SelectAccountWithSid(nullptr, name, sid, true);
                break;
            case 3:
                hr = picker.SelectComputer(nullptr, name);
                break;
            default:
                hr = picker.SelectAccountsWithSid(nullptr, list);
                break;
        }
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(name, L"kept");
        EXPECT_EQ(sid, L"kept");
        EXPECT_EQ(recorded_.initialized, 1);
        EXPECT_EQ(recorded_.info.cbSize, sizeof(DSOP_INIT_INFO));
        EXPECT_EQ(recorded_.target, L"SRV1");
        EXPECT_EQ(recorded_.info.cDsScopeInfos, 1U);
        EXPECT_EQ(recorded_.info.flOptions, c.options);
        EXPECT_EQ(recorded_.info.cAttributesToFetch, 0U);
        EXPECT_EQ(recorded_.scope.cbSize, sizeof(DSOP_SCOPE_INIT_INFO));
        EXPECT_EQ(recorded_.scope.flType, c.type);
        EXPECT_EQ(recorded_.scope.flScope, c.scope);
        EXPECT_EQ(recorded_.scope.FilterFlags.Uplevel.flBothModes, c.uplevel);
        EXPECT_EQ(recorded_.scope.FilterFlags.flDownlevel, c.downlevel);
    }
    // This computer is no target.
    recorded_ = Recorded{};
    recorded_.invoke = S_FALSE;
    std::wstring name;
    EXPECT_EQ(ObjectPicker(nullptr).SelectAccount(nullptr, name), S_FALSE);
    EXPECT_EQ(recorded_.target, L"<null>");
}

// Each row: the list the picker hands back, and what a Select reads from it; the medium is
// released whatever the outcome.
TEST_F(RecordedPickerTest, ReadsTheSelectionList) {
    const std::wstring root = L"S-1-22-1-0";
    struct Case {
        const char* name;
        int select;
        std::vector<std::pair<std::wstring, std::wstring>> items;
        ULONG claimed;
        HRESULT hr;
        std::wstring name_out;
        std::wstring sid_out;
    };
    const Case cases[] = {
        {"domain user", 0, {{L"user", L"WinNT://DOMAIN/user"}}, 0, S_OK, L"DOMAIN\\user", L"kept"},
        {"same user with its SID",
         1,
         {{L"user", L"LDAP://<SID=010500000000000515000000a1b2c3d4e5f60718293a4b5c51040000>"}},
         0,
         S_OK,
         L"user",
         L"S-1-5-21-3569595041-403175141-1548433961-1105"},
        {"well-known by name",
         2,
         {{L"SYSTEM", L"WinNT://NT AUTHORITY/SYSTEM"}},
         0,
         S_OK,
         L"SYSTEM",
         L"S-1-5-18"},
        {"no SID and no account",
         1,
         {{L"nobody-here-9", L"WinNT://X/nobody-here-9"}},
         0,
         S_OK,
         L"nobody-here-9",
         L""},
        {"computer", 3, {{L"SRV-07", L"WinNT://SRV-07"}}, 0, S_OK, L"SRV-07", L"kept"},
        {"empty list", 0, {}, 0, E_FAIL, L"kept", L"kept"},
        {"count beyond the block", 0, {{L"a", L"WinNT://D/a"}}, 1000000, E_FAIL, L"kept", L"kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded_ = Recorded{};
        recorded_.items = c.items;
        recorded_.claimed = c.claimed;
        ObjectPicker picker(nullptr);
        std::wstring name = L"kept";
        std::wstring sid = L"kept";
        HRESULT hr = E_UNEXPECTED;
        if (c.select == 0) hr = picker.SelectAccount(nullptr, name);
        if (c.select == 1) hr = picker.SelectAccountWithSid(nullptr, name, sid, false);
        if (c.select == 2) hr = picker.SelectAccountWithSid(nullptr, name, sid, true);
        if (c.select == 3) hr = picker.SelectComputer(nullptr, name);
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(name, c.name_out);
        EXPECT_EQ(sid, c.sid_out);
        // Checked for the failing rows as well: the empty list and the excessive count are found
        // only after the medium was handed out, and it still has to be released.
        EXPECT_EQ(recorded_.handedOut, 1);
        EXPECT_EQ(recorded_.released, 1);
    }
    // Several accounts: in order, each with its SID, one looked up by name; appended.
    recorded_ = Recorded{};
    recorded_.items = {{L"root", L"WinNT://H/root"},
                       {L"u", L"LDAP://<SID=01010000000000050b000000>"},
                       {L"Everyone", L"WinNT://NT AUTHORITY/Everyone"}};
    // An entry already in the list shows that the Select adds to it instead of replacing it.
    std::vector<std::pair<std::wstring, std::wstring>> list = {{L"before", L""}};
    EXPECT_EQ(ObjectPicker(nullptr).SelectAccountsWithSid(nullptr, list), S_OK);
    const std::vector<std::pair<std::wstring, std::wstring>> want = {
        {L"before", L""}, {L"root", root}, {L"u", L"S-1-5-11"}, {L"Everyone", L"S-1-1-0"}};
    EXPECT_EQ(list, want);
    EXPECT_EQ(recorded_.released, 1);
    // A failing picker's result comes back unchanged.
    recorded_ = Recorded{};
    recorded_.invoke = E_ACCESSDENIED;
    std::wstring name;
    // A failure of the dialog itself passes through as it is, unlike a missing class, which every
    // Select turns into E_FAIL.
    EXPECT_EQ(ObjectPicker(nullptr).SelectComputer(nullptr, name), E_ACCESSDENIED);
}

// Without the picker's class every Select fails with E_FAIL.
TEST_F(RecordedPickerTest, UnregisteredPickerFailsEverySelect) {
    // Makes RecordingClassObject answer REGDB_E_CLASSNOTREG before the ObjectPicker is built; the
    // Selects are expected to report E_FAIL in its place.
    g_unregistered = true;
    ObjectPicker picker(nullptr);
    std::wstring name;
    std::wstring sid;
    std::vector<std::pair<std::wstring, std::wstring>> list;
    EXPECT_EQ(picker.SelectAccount(nullptr, name), E_FAIL);
    EXPECT_EQ(picker.SelectAccountWithSid(nullptr, name, sid, true), E_FAIL);
    EXPECT_EQ(picker.SelectComputer(nullptr, name), E_FAIL);
    EXPECT_EQ(picker.SelectAccountsWithSid(nullptr, list), E_FAIL);
    EXPECT_EQ(recorded_.initialized, 0);
}

TEST(SidFromADsPath, OnlySidPaths) {
    struct Case {
        const wchar_t* path;
        const wchar_t* sid;
    };
    // In the first row 01 is the revision, 01 the number of parts, the next six bytes hold the
    // authority 5, and 12000000 is one little-endian part, 0x12 = 18, hence S-1-5-18. The third
    // row has 11 of the 12 bytes its count of one calls for. The closing bracket may be absent, as
    // the second row shows.
    const Case cases[] = {
        {L"LDAP://<SID=010100000000000512000000>", L"S-1-5-18"},
        {L"LDAP://<SID=010100000000000512000000", L"S-1-5-18"},
        {L"LDAP://<SID=0101000000000005120000>", L""},  // shorter than its count says
        {L"LDAP://<SID=010000000000000>", L"S-1-0"},    // a header alone: a SID of no parts
        {L"LDAP://<SID=0102>", L""},                    // under the header
        {L"LDAP://<SID=zz01000000000005>", L""},        // not hexadecimal
        {L"LDAP://<SID=>", L""},
        {L"WinNT://DOMAIN/user", L""},
        {L"ldap://<SID=010100000000000512000000>", L""},  // the prefix is exact
        {nullptr, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvex::SidFromADsPath(c.path), c.sid) << (c.path != nullptr ? "" : "null");
    }
    // Lower-case digits are read as upper-case ones.
    EXPECT_EQ(Orvex::SidFromADsPath(L"LDAP://<SID=010100000000000512000000>"),
              Orvex::SidFromADsPath(L"LDAP://<SID=010100000000000512000000>"));
}

TEST(AccountNameFromADsPath, LastTwoParts) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    };
    // Only the last two parts count, so a leading FOREST is dropped. A text without a slash comes
    // back unchanged, and null gives an empty text.
    const Case cases[] = {
        {L"WinNT://DOMAIN/user", L"DOMAIN\\user"},
        {L"WinNT://NT AUTHORITY/SYSTEM", L"NT AUTHORITY\\SYSTEM"},
        {L"WinNT://FOREST/DOMAIN/user", L"DOMAIN\\user"},
        {L"DOMAIN\\user", L"DOMAIN\\user"},
        {L"plain", L"plain"},
        {nullptr, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Orvex::AccountNameFromADsPath(c.path), c.name);
}

// The scripts find the dialog by its title, which depends on the kinds of object a Select allows.
// Waiting for one of these titles thus also checks that the right kinds were asked for.
const wchar_t* kAccountsTitle = L"Выбор: \"Пользователи\"";
const wchar_t* kGroupsTitle = L"Выбор: \"Пользователи\" или \"Группы\"";
const wchar_t* kComputerTitle = L"Выбор: \"Компьютер\"";

// Types the names into the person's dialog and presses OK.
std::function<void(DialogDriver&)> Enter(const std::wstring& names) {
    // The names are captured by value, because the script runs this step later, when the caller's
    // argument may already be gone.
    return [names](DialogDriver& d) { d.Click(kNamesEdit).Type(names).Click(IDOK); };
}

// The Part's cases through the person's dialog.
TEST(ObjectPickerDialog, AccountsByName) {
    const std::wstring computer = Computer();
    {
        // A user picked by SelectAccount comes back as DOMAIN\user.
        UiScript script;
        // The step has to be in place before the Select is called, since the call returns only
        // once the dialog has been closed.
        script.WhenTitled(kAccountsTitle, Enter(L"root"));
        std::wstring name;
        EXPECT_EQ(ObjectPicker(nullptr).SelectAccount(nullptr, name), S_OK);
        // A local account has this computer's name as its domain part.
        EXPECT_EQ(name, computer + L"\\root");
    }
    {
        // The same user by SelectAccountWithSid: its plain name and its SID.
        UiScript script;
        script.WhenTitled(kAccountsTitle, Enter(L"root"));
        std::wstring name;
        std::wstring sid;
        EXPECT_EQ(ObjectPicker(nullptr).SelectAccountWithSid(nullptr, name, sid, false), S_OK);
        EXPECT_EQ(name, L"root");
        EXPECT_EQ(sid, L"S-1-22-1-0");
    }
    {
        // A well-known principal keeps its WinNT path; its SID comes from the name lookup.
        UiScript script;
        script.WhenTitled(kGroupsTitle, Enter(L"NT AUTHORITY\\SYSTEM"));
        std::wstring name;
        std::wstring sid;
        EXPECT_EQ(ObjectPicker(nullptr).SelectAccountWithSid(nullptr, name, sid, true), S_OK);
        EXPECT_EQ(name, L"SYSTEM");
        EXPECT_EQ(sid, L"S-1-5-18");
    }
    {
        // Three accounts in the order typed.
        UiScript script;
        // Semicolons separate the names. The list includes a group, so the Select that allows
        // groups is the one to use, and its dialog carries the other title.
        script.WhenTitled(kGroupsTitle, Enter(L"root; Everyone; Administrators"));
        std::vector<std::pair<std::wstring, std::wstring>> list;
        EXPECT_EQ(ObjectPicker(nullptr).SelectAccountsWithSid(nullptr, list), S_OK);
        const std::vector<std::pair<std::wstring, std::wstring>> want = {
            {L"root", L"S-1-22-1-0"},
            {L"Everyone", L"S-1-1-0"},
            {L"Administrators", L"S-1-5-32-544"}};
        EXPECT_EQ(list, want);
    }
}

// Cancel leaves the caller's texts; a name without an account is told and keeps the dialog
// (driven by the layer's template).
TEST(ObjectPickerDialog, CancelAndUnknownNames) {
    std::wstring checked;
    std::wstring title;
    UiScript script;
    // The steps follow the order of events: the unknown name is typed and checked, the message box
    // is confirmed, and the second dialog step then acts on the same dialog, which is still open.
    script
        .WhenDialog(
            platform::ui_host::kObjectPickerDialog,
            [](DialogDriver& d) { d.Click(kNamesEdit).Type(L"no-such-9").Click(kCheckNames); })
        .AnswerMessageBox(IDOK)
        .WhenDialog(platform::ui_host::kObjectPickerDialog, [&](DialogDriver& d) {
            // The text and the title are read before Cancel, as the window is gone by the time the
            // Select returns.
            checked = d.Text(kNamesEdit);
            wchar_t text[64] = {};
            GetWindowTextW(d.dialog(), text, 64);
            title = text;
            d.Click(IDCANCEL);
        });
    std::wstring name = L"kept";
    std::wstring sid = L"kept";
    EXPECT_EQ(ObjectPicker(nullptr).SelectAccountWithSid(nullptr, name, sid, false), S_FALSE);
    EXPECT_EQ(name, L"kept");
    EXPECT_EQ(sid, L"kept");
    EXPECT_EQ(checked, L"no-such-9");
    EXPECT_EQ(title, kAccountsTitle);
    ASSERT_EQ(script.asked().size(), 1U);
    EXPECT_NE(script.asked()[0].find(L"Не удалось найти объект с именем \"no-such-9\"."),
              std::wstring::npos);
}

class ObjectPickerComputers : public platform::testing::TemporaryRegistryTest {};

// The computers offered: this one and those of the hosts table.
TEST_F(ObjectPickerComputers, ThisOneAndTheHostsTable) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Remoting\\Hosts\\server1", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The key's name alone makes the entry; no value is written under it.
    RegCloseKey(key);
    std::vector<std::wstring> offered;
    UiScript script;
    script.WhenTitled(kComputerTitle, [&](DialogDriver& d) {
        d.Click(kAdvanced);
        d.Pump();
        const HWND list = d.Item(kSearchList);
        // The offered names are copied out during the step, because the list box goes away with
        // the dialog.
        const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXT is given no buffer length, so a host name added to this test has to fit
            // in 63 characters and the terminator.
            wchar_t text[64] = {};
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            offered.push_back(text);
        }
        // Typed in capitals on purpose: the name returned is expected in the hosts table's
        // spelling, server1.
        d.Click(kNamesEdit).Type(L"SERVER1").Click(IDOK);
    });
    std::wstring name;
    EXPECT_EQ(ObjectPicker(nullptr).SelectComputer(nullptr, name), S_OK);
    EXPECT_EQ(name, L"server1");
    std::vector<std::wstring> want = {Computer(), L"server1"};
    // The offered list is expected in order without regard to case. A computer called ZED would
    // come after server1 here, though a plain comparison would put it first.
    std::sort(want.begin(), want.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(offered, want);
}

}  // namespace

namespace {

// Another computer's accounts come from its account directory: the stand-in daemon on a
// loopback port named in the hosts table.
class ObjectPickerRemote : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        // The base comes first because the steps below use its root() folder and the registry in
        // which the host is named.
        TemporaryRegistryTest::SetUp();
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // Port 0 lets the system pick a free port. The real number is known only once the daemon
        // is ready, so Ready comes before Port, and the host is named last.
        daemon_ = std::make_unique<platform::testing::ChildProcess>(
            SERVICE_DAEMON,
            std::vector<std::string>{"--data", (root() / "data").string(), "--port", "0"});
        ASSERT_TRUE(daemon_->Ready());
        ASSERT_TRUE(platform::testing::NameLoopbackHost(L"server1", daemon_->Port()));
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the daemon is stopped before the environment and
        // the base's folder and registry are taken down.
        daemon_.reset();
        CoUninitialize();
        environment_.Restore();
        TemporaryRegistryTest::TearDown();
    }
    std::unique_ptr<platform::testing::ChildProcess> daemon_;

private:
    platform::testing::ScopedEnvironment environment_;
};

TEST_F(ObjectPickerRemote, AccountsOfTheTargetComputer) {
    UiScript script;
    // One script serves both Selects below: the groups title belongs to the first, and the
    // accounts title to the second, whose dialog stays open after the message and is then
    // cancelled.
    script.WhenTitled(kGroupsTitle, Enter(L"root; NT AUTHORITY\\SYSTEM"))
        .WhenTitled(kAccountsTitle, Enter(L"no-such-account-7"))
        .AnswerMessageBox(IDOK)
        .WhenTitled(kAccountsTitle, [](DialogDriver& d) { d.Click(IDCANCEL); });
    std::vector<std::pair<std::wstring, std::wstring>> list;
    EXPECT_EQ(ObjectPicker(L"server1").SelectAccountsWithSid(nullptr, list), S_OK);
    const std::vector<std::pair<std::wstring, std::wstring>> want = {{L"root", L"S-1-22-1-0"},
                                                                     {L"SYSTEM", L"S-1-5-18"}};
    EXPECT_EQ(list, want);
    // A name the other computer does not know is told.
    std::wstring name = L"kept";
    EXPECT_EQ(ObjectPicker(L"server1").SelectAccount(nullptr, name), S_FALSE);
    EXPECT_EQ(name, L"kept");
    // Confirms that no step was left over, and so that the message about the unknown name really
    // appeared.
    EXPECT_TRUE(script.done());
}

}  // namespace
