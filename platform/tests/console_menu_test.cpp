// The console frame's console menu through real input: open, save and save as of the console
// file with the questions a person answers, the offer to save changes, failures shown with the
// system's text, and adding a registered snap-in whose add-snap-in pages run as a wizard before
// it is initialized.
#include "ui_test_support.h"

#include "ole/persist.h"

#include "com/activation.h"
#include "com/guid.h"
#include "com/ref_counted.h"
#include "controls/property_sheet.h"
#include "kernel/format_message.h"
#include "kernel/text_conversion.h"
#include "mmc/console_host.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/menu_driver.h"
#include "testing/ui/ui_script.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::HostOptions;
using platform::testing::ui::DialogDriver;
using platform::testing::ui::MenuDriver;
using platform::testing::ui::SheetDriver;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;
using Lines = std::vector<std::wstring>;

// {5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A21}
constexpr CLSID kMenuSample = {
    0x5E1A7C01, 0x2B3D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x21}};
// The text form must name the same class as kMenuSample: the add test registers the snap-in under
// this string and expects the sample's own pages to appear.
constexpr const wchar_t* kMenuSampleText = L"{5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A21}";
// The page template of the test resources and its edit.
constexpr int kPageTemplate = 350;
constexpr int kPageEdit = 311;
// The console menu's command ids.
constexpr UINT kOpen = 0xD001;
constexpr UINT kSave = 0xD002;
constexpr UINT kSaveAs = 0xD003;
constexpr UINT kAddSnapIn = 0xD004;
constexpr UINT kExit = 0xD005;
// The script finds the add dialog by this title and its list box by the id below, so both have to
// match what the host's dialog uses.
constexpr const wchar_t* kChoiceTitle = L"Добавление оснастки";
constexpr int kChoiceList = 1000;

// What the samples did, one line a call, and how the next ones behave.
struct Record {
    // Kept in call order, and the tests compare whole lists, so a missing, extra or misplaced call
    // fails them.
    Lines lines;
    // Raised by the MenuSample constructor and lowered by its destructor; TearDown expects it back
    // at 0.
    int live = 0;
    // Initialize fails this many times more.
    int fail_initialize = 0;
    // Holds until a test clears it, unlike fail_initialize, which counts itself down.
    bool fail_save = false;
    void Add(std::wstring line) { lines.push_back(std::move(line)); }
    // Leaves the list empty behind it, so a check sees just the calls made since the previous
    // Take.
    Lines Take() { return std::exchange(lines, {}); }
};
// COM creates the samples through the class factory, which has no argument for a recorder, so
// samples and tests share this one global.
Record record;

// Carries nothing but the type it was asked for. The transfer methods refuse, and TypeOf reads the
// member directly instead of going through a clipboard format.
class SampleObject final : public platform::RefCounted<IDataObject> {
public:
    explicit SampleObject(DATA_OBJECT_TYPES type) : type_(type) {}
    HRESULT GetData(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) noexcept override { return E_NOTIMPL; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) noexcept override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) noexcept override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) noexcept override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) noexcept override { return E_NOTIMPL; }
    DATA_OBJECT_TYPES type_;
};

// The cast is unchecked: a non-null object must be a SampleObject, as the ones handed out by the
// QueryDataObject methods here are. Null gives CCT_UNINITIALIZED, which QueryPagesFor then turns
// down.
DATA_OBJECT_TYPES TypeOf(IDataObject* object) {
    return object != nullptr ? static_cast<SampleObject*>(object)->type_ : CCT_UNINITIALIZED;
}

class SampleView final : public platform::RefCounted<IComponent> {
public:
    HRESULT Initialize(LPCONSOLE) noexcept override { return S_OK; }
    HRESULT Notify(LPDATAOBJECT, MMC_NOTIFY_TYPE, LPARAM, LPARAM) noexcept override { return S_OK; }
    HRESULT Destroy(MMC_COOKIE) noexcept override { return S_OK; }
    HRESULT QueryDataObject(MMC_COOKIE, DATA_OBJECT_TYPES type,
                            LPDATAOBJECT* out) noexcept override {
        *out = new (std::nothrow) SampleObject(type);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // S_FALSE leaves the choice to the console, which shows its standard list view.
    HRESULT GetResultViewType(MMC_COOKIE, LPOLESTR*, long*) noexcept override { return S_FALSE; }
    HRESULT GetDisplayInfo(RESULTDATAITEM*) noexcept override { return S_OK; }
    HRESULT CompareObjects(LPDATAOBJECT, LPDATAOBJECT) noexcept override { return S_FALSE; }
};

// A snap-in that keeps the computer it manages in its saved state, says it is dirty when told,
// and asks for the computer on its add-snap-in page.
class MenuSample final
    : public platform::RefCounted<IComponentData, IPersistStream, IExtendPropertySheet2> {
public:
    MenuSample() { ++record.live; }
    ~MenuSample() override { --record.live; }

    HRESULT Initialize(LPUNKNOWN) noexcept override {
        // Logged before the outcome is decided, so a failed start leaves its line too; the
        // rollback tests look for it.
        record.Add(L"Initialize " + computer_);
        if (record.fail_initialize == 0) return S_OK;
        // With 1 set, the first start fails and the next succeeds. That lets a test fail the new
        // snap-in and still have the old one restored.
        --record.fail_initialize;
        return E_FAIL;
    }
    HRESULT CreateComponent(LPCOMPONENT* out) noexcept override {
        *out = new (std::nothrow) SampleView();
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Notify(LPDATAOBJECT, MMC_NOTIFY_TYPE, LPARAM, LPARAM) noexcept override { return S_OK; }
    HRESULT Destroy() noexcept override {
        // Naming the computer shows which instance was closed when an old and a new sample are
        // both alive.
        record.Add(L"Destroy " + computer_);
        return S_OK;
    }
    HRESULT QueryDataObject(MMC_COOKIE, DATA_OBJECT_TYPES type,
                            LPDATAOBJECT* out) noexcept override {
        *out = new (std::nothrow) SampleObject(type);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDisplayInfo(SCOPEDATAITEM* item) noexcept override {
        // The item receives a bare pointer that the caller reads after this returns, so the text
        // has to live in a member; a local string would already be gone. It stays valid until the
        // next call or the end of the object.
        name_ = L"Образец (" + computer_ + L")";
        item->displayname = name_.data();
        return S_OK;
    }
    HRESULT CompareObjects(LPDATAOBJECT, LPDATAOBJECT) noexcept override { return S_FALSE; }

    HRESULT GetClassID(CLSID* id) noexcept override {
        *id = kMenuSample;
        return S_OK;
    }
    // By the IPersistStream contract S_OK means there are unsaved changes and S_FALSE means there
    // are none.
    HRESULT IsDirty() noexcept override { return dirty ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) noexcept override {
        wchar_t text[64] = {};
        ULONG read = 0;
        // Reads at most 63 characters, one fewer than the zeroed buffer holds, so the text is
        // terminated although Save writes no terminator.
        stream->Read(text, sizeof text - sizeof(wchar_t), &read);
        computer_ = text;
        record.Add(L"Load " + computer_);
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL clear) noexcept override {
        // Fails before dirty is cleared or a byte is written, so the changes still count as
        // unsaved afterwards.
        if (record.fail_save) return STG_E_MEDIUMFULL;
        // A caller that passes FALSE gets a copy of the state while the object stays dirty.
        if (clear) dirty = false;
        // Writes the bare characters with neither length nor terminator; the end of the stream
        // marks the end of the text for Load.
        return stream->Write(computer_.data(),
                             static_cast<ULONG>(computer_.size() * sizeof(wchar_t)), nullptr);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) noexcept override {
        size->QuadPart = 128;
        return S_OK;
    }

    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle,
                                LPDATAOBJECT object) noexcept override {
        // The type goes into the log as a decimal number: CCT_SNAPIN_MANAGER is 0x8002, so the add
        // test expects "pages 32770".
        record.Add(L"pages " + std::to_wstring(TypeOf(object)) + L" handle " +
                   std::to_wstring(handle));
        PROPSHEETPAGEW psp{};
        psp.dwSize = sizeof psp;
        psp.pszTemplate = MAKEINTRESOURCEW(kPageTemplate);
        psp.pfnDlgProc = &PageProcedure;
        // The window procedure is static and gets its object through this value. It is a plain
        // pointer without a reference, so the sample must outlive the sheet.
        psp.lParam = reinterpret_cast<LPARAM>(this);
        HPROPSHEETPAGE page = CreatePropertySheetPageW(&psp);
        return page != nullptr ? callback->AddPage(page) : E_FAIL;
    }
    HRESULT QueryPagesFor(LPDATAOBJECT object) noexcept override {
        // Pages are offered just for the add-snap-in wizard's object type; other types, and a null
        // object, give S_FALSE.
        return TypeOf(object) == CCT_SNAPIN_MANAGER ? S_OK : S_FALSE;
    }
    HRESULT GetWatermarks(LPDATAOBJECT, HBITMAP*, HBITMAP*, HPALETTE*, BOOL*) noexcept override {
        return S_FALSE;
    }

    // The wizard's only page: Finish takes the computer typed.
    static INT_PTR PageProcedure(HWND page, UINT message, WPARAM, LPARAM lparam) {
        if (message == WM_INITDIALOG) {
            // For a property page WM_INITDIALOG brings a pointer to its PROPSHEETPAGEW, whose
            // lParam is the sample. It is stored in the window now because later messages no
            // longer carry it.
            SetWindowLongPtrW(page, DWLP_USER,
                              reinterpret_cast<const PROPSHEETPAGEW*>(lparam)->lParam);
            return TRUE;
        }
        if (message != WM_NOTIFY) return FALSE;
        // Still null if a notification comes before WM_INITDIALOG has stored the pointer, hence
        // the test before it is used below.
        auto* self = reinterpret_cast<MenuSample*>(GetWindowLongPtrW(page, DWLP_USER));
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        // Naming Finish alone turns Back and Next off; the add test checks all three buttons. It
        // is done on activation because the sheet's buttons are set for the page being shown.
        if (header->code == PSN_SETACTIVE) PropSheet_SetWizButtons(GetParent(page), PSWIZB_FINISH);
        if (header->code == PSN_WIZFINISH && self != nullptr) {
            wchar_t text[64] = {};
            GetDlgItemTextW(page, kPageEdit, text, 64);
            // Finish comes before Initialize in the add sequence, so the sample already starts
            // with the typed computer: typing server1 gives "finish server1" and later "Initialize
            // server1".
            self->computer_ = text;
            record.Add(L"finish " + self->computer_);
        }
        // FALSE for the finish notification lets the sheet close.
        return FALSE;
    }

    // The value of a fresh sample, so "здесь" in an expected line points at an instance that was
    // neither loaded from a file nor changed by a test.
    std::wstring computer_ = L"здесь";
    std::wstring name_;
    // Set by the tests directly; changing computer_ alone does not raise it, which lets a test
    // alter the state without bringing up the offer to save.
    bool dirty = false;
};

class SampleFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) noexcept override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // The local pointer gives up its reference on return, leaving the caller with the one from
        // QueryInterface. If the interface is not supported, the object is destroyed here and the
        // live count falls back.
        com_ptr<MenuSample> object;
        object.attach(new (std::nothrow) MenuSample());
        if (!object) return E_OUTOFMEMORY;
        return object->QueryInterface(riid, out);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

bool RegisterSample() {
    // SetUp calls this for each test, but the static runs the registration once per process and
    // keeps its result, so a failure the first time is reported to the later tests as well.
    static const bool registered = [] {
        DWORD cookie = 0;
        auto factory = platform::MakeRefCounted<SampleFactory>();
        return SUCCEEDED(CoRegisterClassObject(kMenuSample, factory.get(), CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie));
    }();
    return registered;
}

// The system's text of a Win32 error, as a message shows it.
std::wstring SystemText(DWORD code) {
    wchar_t text[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, 512, nullptr);
    EXPECT_GT(length, 2u) << code;
    // System messages end in a carriage return and a line feed, which the message box text lacks,
    // so the last two characters are cut. A failed lookup gives an empty string, with the
    // expectation above already failed.
    return std::wstring(text, length > 2 ? length - 2 : 0);
}

void SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                              nullptr),
              ERROR_SUCCESS);
    // A null name with an empty value creates the key and writes nothing, which is how the
    // StandAlone key is made.
    if (name != nullptr || !value.empty()) {
        RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(opened);
}

// A snap-in registration as the registration scripts write it.
void RegisterSnapIn(HKEY root, const std::wstring& clsid, const std::wstring& name,
                    bool stand_alone) {
    const std::wstring key = L"Software\\Microsoft\\MMC\\SnapIns\\" + clsid;
    SetText(root, key, L"NameString", name);
    // The presence of this subkey is the mark; it holds no value. Without it the snap-in is left
    // out of the add list.
    if (stand_alone) SetText(root, key + L"\\StandAlone", nullptr, L"");
}

// Each test starts with a host that has one sample loaded, one view open, no console file and an
// empty log. The base fixture is set up first and torn down last, so the host lives entirely
// inside its temporary registry.
class ConsoleMenuTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        // Has to come before the host creates its sample: the constructor counts itself in live,
        // and a later reset would make the count go negative on release.
        record = Record{};
        ASSERT_TRUE(RegisterSample());
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(kMenuSample, nullptr), S_OK);
        host_->OpenView();
        // Drops the lines of the setup itself, such as "Initialize здесь", so that a test sees its
        // own calls.
        record.Take();
    }
    void TearDown() override {
        // The host is null if SetUp stopped at an assertion before creating it.
        if (host_) host_->Close();
        host_.reset();
        // Handles what closing left in the queue before the live samples are counted.
        platform::testing::Pump();
        EXPECT_EQ(record.live, 0) << "every sample is released";
        TemporaryRegistryTest::TearDown();
    }

    std::wstring Path(const std::string& name) const { return (root() / name).wstring(); }
    // A borrowed pointer to the snap-in loaded now. Opening a file, adding, removing or Restart
    // puts another object or none in its place, so it is fetched anew after those.
    MenuSample* Sample() const { return static_cast<MenuSample*>(host_->ComponentData()); }
    // The sample's computer changes; the frame shows its name anew.
    void SetComputer(const std::wstring& computer) {
        // The dirty flag is left alone, so opening another file after this brings no offer to
        // save.
        Sample()->computer_ = computer;
        ASSERT_EQ(host_->View(0).Select(host_->RootItem()), S_OK);
    }
    // A new host with a new sample managing computer, and no console file.
    void Restart(const std::wstring& computer) {
        host_->Close();
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_EQ(host_->AddSnapIn(kMenuSample, nullptr), S_OK);
        host_->OpenView();
        SetComputer(computer);
        // Both the old sample's Destroy and the new one's Initialize are dropped from the log.
        record.Take();
    }
    std::wstring RootName() const {
        // Reads the frame's title, so the tests check what a person sees, not the sample's member.
        // The title is empty when no snap-in is loaded.
        wchar_t text[256] = {};
        GetWindowTextW(host_->MainWindow(), text, 256);
        return text;
    }
    // A console file of the sample managing computer.
    std::wstring WriteFile(const std::string& name, const std::wstring& computer) {
        // A second host does the writing, so the one under test keeps its snap-in and its file
        // path.
        auto other = ConsoleHost::Create(HostOptions{});
        EXPECT_EQ(other->AddSnapIn(kMenuSample, nullptr), S_OK);
        static_cast<MenuSample*>(other->ComponentData())->computer_ = computer;
        other->OpenView();
        const std::wstring path = Path(name);
        EXPECT_EQ(other->Save(path), S_OK);
        // Closed before the log is emptied, so this sample's Destroy line goes too.
        other->Close();
        record.Take();
        return path;
    }
    // A click on the menu bar's console menu; script chooses in it.
    void ClickConsoleMenu() {
        HWND bar = FindWindowExW(host_->MainWindow(), nullptr, L"PlatformConsoleMenuBar", nullptr);
        ASSERT_NE(bar, nullptr);
        RECT rect{};
        GetWindowRect(bar, &rect);
        // Screen coordinates a little inside the bar's top left corner, which fall on its first
        // item, the console menu.
        platform::testing::ui::InputDriver().Click(POINT{rect.left + 20, rect.top + 10});
        // The menu and the dialogs it leads to run while the click is handled here, so the caller
        // must have its UiScript filled in before calling.
        platform::testing::Pump();
    }
    // The script's first step: the command chosen in the console menu.
    static UiScript& Choose(UiScript& script, UINT command) {
        return script.WhenPopupMenu([command](MenuDriver& m) { m.Choose(command); });
    }

    std::unique_ptr<ConsoleHost> host_;
};

// The console menu's items as the menu shows them: the file ones need a snap-in.
TEST_F(ConsoleMenuTest, MenuShowsTheConsoleCommands) {
    auto items = [&] {
        Lines shown;
        UiScript script;
        script.WhenPopupMenu([&](MenuDriver& m) {
            for (int i = 0; i < GetMenuItemCount(m.menu()); ++i) {
                const UINT state = GetMenuState(m.menu(), static_cast<UINT>(i), MF_BYPOSITION);
                // A separator has no text, so a dash stands for it and keeps its position in the
                // compared list.
                std::wstring line = (state & MF_SEPARATOR) != 0 ? L"-" : m.Text(i);
                if ((state & MF_GRAYED) != 0) line += L" (недоступно)";
                shown.push_back(line);
            }
            // Closes the menu without a command, so that listing the items changes nothing.
            m.Dismiss();
        });
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
        return shown;
    };
    EXPECT_EQ(items(), (Lines{L"&Открыть...", L"&Сохранить", L"Сохранить &как...", L"-",
                              L"&Добавить или удалить оснастку...", L"-", L"В&ыход"}));
    ASSERT_EQ(host_->RemoveSnapIn(), S_OK);
    EXPECT_EQ(record.Take(), (Lines{L"Destroy здесь"}));
    EXPECT_EQ(host_->ViewCount(), 0u);
    EXPECT_EQ(RootName(), L"");
    // Without a snap-in both save commands are grayed, while open, add and exit stay available.
    EXPECT_EQ(items(),
              (Lines{L"&Открыть...", L"&Сохранить (недоступно)", L"Сохранить &как... (недоступно)",
                     L"-", L"&Добавить или удалить оснастку...", L"-", L"В&ыход"}));
    // A second removal finds nothing to remove and reports S_FALSE, not an error.
    EXPECT_EQ(host_->RemoveSnapIn(), S_FALSE);
}

// Save without a file asks for a name as save as does; then it goes to that file unasked. A
// cancelled dialog writes nothing; a failed write shows the system's text and keeps the name.
TEST_F(ConsoleMenuTest, SaveAsksForANameOnce) {
    const std::wstring first = Path("first.msc");
    {
        UiScript script;
        // FALSE plays a person cancelling the file dialog.
        Choose(script, kSave).Answer(QuestionKind::kSaveFile, {FALSE, L""});
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(host_->FilePath().empty());
    }
    {
        UiScript script;
        Choose(script, kSave).Answer(QuestionKind::kSaveFile, {TRUE, first});
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(host_->FilePath(), first);
        // An asked line holds the kind of question, the dialog's title and the file it starts
        // from. The last part is empty here because the console has no file yet; the save as below
        // starts from the first one.
        EXPECT_EQ(script.asked(), (Lines{L"save file: Сохранить как | "}));
    }
    // A new value makes the second save visible: the reader at the end finds it in the file. The
    // dirty flag is not set, so an explicit Save writes regardless of it.
    Sample()->computer_ = L"второй";
    {
        UiScript script;
        Choose(script, kSave);
        ClickConsoleMenu();
        EXPECT_TRUE(script.asked().empty());
    }
    // The folder is never created, so writing there has to fail.
    const std::wstring missing = Path("missing/folder.msc");
    {
        UiScript script;
        Choose(script, kSaveAs)
            .Answer(QuestionKind::kSaveFile, {TRUE, missing})
            .AnswerMessageBox(IDOK);
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
        // An assertion, because the lines below index both entries.
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_EQ(script.asked()[0], L"save file: Сохранить как | " + first);
        EXPECT_EQ(script.asked()[1],
                  L"message box: Консоль | Не удалось сохранить файл консоли.\n\n" +
                      SystemText(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(host_->FilePath(), first);
    }
    auto reader = ConsoleHost::Create(HostOptions{});
    ASSERT_EQ(reader->Open(first), S_OK);
    // The file holds the second save, and the failed save as has not touched it. There is no
    // Destroy line since the reader started empty.
    EXPECT_EQ(record.Take(), (Lines{L"Load второй", L"Initialize второй"}));
    reader->Close();
}

// Open closes the loaded snap-in cleanly and loads the file's; a file that cannot be read or a
// snap-in that cannot start shows the system's text, and the console keeps what it had.
TEST_F(ConsoleMenuTest, OpenReplacesTheSnapIn) {
    const std::wstring other = WriteFile("other.msc", L"сервер");
    const std::wstring damaged = Path("damaged.msc");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // menu opens the file.
    std::ofstream(std::filesystem::path(damaged), std::ios::binary) << "not a console";
    SetComputer(L"первый");
    {
        UiScript script;
        Choose(script, kOpen)
            .Answer(QuestionKind::kOpenFile, {TRUE, damaged})
            .AnswerMessageBox(IDOK);
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_EQ(script.asked()[1],
                  L"message box: Консоль | Не удалось открыть файл консоли.\n\n" +
                      SystemText(ERROR_BAD_FORMAT));
        // No call at all: a file that cannot be read is rejected before the loaded snap-in is
        // closed.
        EXPECT_EQ(record.Take(), Lines{});
        EXPECT_EQ(RootName(), L"Образец (первый)");
    }
    {
        // One failure is used up by the file's sample, so the old one can start again when it is
        // restored.
        record.fail_initialize = 1;
        UiScript script;
        Choose(script, kOpen).Answer(QuestionKind::kOpenFile, {TRUE, other}).AnswerMessageBox(IDOK);
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
        ASSERT_EQ(script.asked().size(), 2u);
        // The E_FAIL returned by Initialize is shown as its code, 0x80004005.
        EXPECT_EQ(script.asked()[1],
                  L"message box: Консоль | Не удалось открыть файл консоли.\n\n"
                  L"Ошибка 0x80004005.");
        // The old snap-in comes back from its state after the file's failed to start.
        EXPECT_EQ(record.Take(), (Lines{L"Destroy первый", L"Load сервер", L"Initialize сервер",
                                        L"Load первый", L"Initialize первый"}));
        EXPECT_EQ(RootName(), L"Образец (первый)");
        EXPECT_TRUE(host_->FilePath().empty());
    }
    {
        UiScript script;
        Choose(script, kOpen).Answer(QuestionKind::kOpenFile, {TRUE, other});
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
        // The file dialog is the sole question: the computer was changed without setting dirty, so
        // nothing is offered for saving.
        EXPECT_EQ(script.asked(), (Lines{L"open file: Открыть | "}));
    }
    EXPECT_EQ(record.Take(), (Lines{L"Destroy первый", L"Load сервер", L"Initialize сервер"}));
    EXPECT_EQ(RootName(), L"Образец (сервер)");
    EXPECT_EQ(host_->FilePath(), other);
    EXPECT_EQ(host_->ViewCount(), 1u);
    EXPECT_EQ(record.live, 1) << "the old snap-in is released";
}

// Into a host without a snap-in the file opens straight away, its view on the static node,
// opened.
TEST_F(ConsoleMenuTest, OpenIntoAnEmptyHost) {
    const std::wstring other = WriteFile("other.msc", L"сервер");
    ASSERT_EQ(host_->RemoveSnapIn(), S_OK);
    // Drops the Destroy line of the removal, so the check below shows that opening made just the
    // two calls of the new sample.
    record.Take();
    UiScript script;
    Choose(script, kOpen).Answer(QuestionKind::kOpenFile, {TRUE, other});
    ClickConsoleMenu();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(record.Take(), (Lines{L"Load сервер", L"Initialize сервер"}));
    ASSERT_EQ(host_->ViewCount(), 1u);
    EXPECT_EQ(host_->View(0).DumpScopeTree(), L"+ Образец (сервер) *\n");
    EXPECT_EQ(RootName(), L"Образец (сервер)");
    EXPECT_EQ(host_->FilePath(), other);
}

// Changes the snap-in has not saved are offered to be saved before another file opens: Cancel
// keeps everything, No lets them go, Yes saves them first (asking for a name without a file),
// and a failed save keeps the snap-in.
TEST_F(ConsoleMenuTest, UnsavedChangesAreOffered) {
    const std::wstring other = WriteFile("other.msc", L"сервер");
    const std::wstring mine = Path("mine.msc");
    struct Case {
        const char* label;
        int answer;
        bool fail_save;
        // Serves twice: it is the expected list of questions and also decides, entry by entry,
        // which answers the script is given.
        Lines asked;
        Lines calls;
        const wchar_t* root;
    };
    const std::wstring offer = L"message box: Консоль | Сохранить изменения в консоли?";
    // The text belongs to the STG_E_MEDIUMFULL that the sample's Save returns, carried through to
    // the message box.
    const std::wstring save_failed =
        L"message box: Консоль | Не удалось сохранить файл консоли.\n\n"
        L"Недостаточно места на диске для завершения операции.";
    const Case cases[] = {
        {"cancel", IDCANCEL, false, {offer}, {}, L"Образец (правка)"},
        {"save fails",
         IDYES,
         true,
         {offer, L"save file: Сохранить как | ", save_failed},
         {},
         L"Образец (правка)"},
        {"no",
         IDNO,
         false,
         {offer, L"open file: Открыть | "},
         {L"Destroy правка", L"Load сервер", L"Initialize сервер"},
         L"Образец (сервер)"},
        {"yes",
         IDYES,
         false,
         {offer, L"save file: Сохранить как | ", L"open file: Открыть | "},
         {L"Destroy правка", L"Load сервер", L"Initialize сервер"},
         L"Образец (сервер)"},
    };
    for (const Case& c : cases) {
        Restart(L"правка");
        // Restart has just made a new sample with dirty false, so the flag must be set after it.
        Sample()->dirty = true;
        // Removes the file an earlier case may have saved, so the existence check at the end
        // speaks for this case alone.
        std::filesystem::remove(std::filesystem::path(mine));
        record.fail_save = c.fail_save;
        UiScript script;
        Choose(script, kOpen).AnswerMessageBox(c.answer);
        // Starts at 1 because the offer, entry 0, is answered above. For "yes" the loop adds a
        // save file and an open file answer; for "cancel" it adds none.
        for (std::size_t i = 1; i < c.asked.size(); ++i) {
            if (c.asked[i].starts_with(L"save file")) {
                script.Answer(QuestionKind::kSaveFile, {TRUE, mine});
            } else if (c.asked[i].starts_with(L"open file")) {
                script.Answer(QuestionKind::kOpenFile, {TRUE, other});
            } else {
                script.AnswerMessageBox(IDOK);
            }
        }
        ClickConsoleMenu();
        // Restart empties the log but leaves this flag, so it is cleared before the next case.
        record.fail_save = false;
        EXPECT_TRUE(script.done()) << c.label;
        EXPECT_EQ(script.asked(), c.asked) << c.label;
        EXPECT_EQ(record.Take(), c.calls) << c.label;
        EXPECT_EQ(RootName(), c.root) << c.label;
        // True for "yes" alone: "cancel" and "no" never save, and the failing save leaves no file
        // behind.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::path(mine)),
                  c.answer == IDYES && !c.fail_save)
            << c.label;
    }
}

// The add command lists the registered stand-alone snap-ins by name; the chosen one's pages run
// as a wizard with Finish only before it is initialized, and it takes the loaded one's place.
// Cancel in the list or the wizard changes nothing.
TEST_F(ConsoleMenuTest, AddSnapInRunsItsPagesFirst) {
    // Five registrations cover the filter: the sample, one without StandAlone, a key that is no
    // class id, one for the current user, and the sample again for the user under another name.
    RegisterSnapIn(HKEY_LOCAL_MACHINE, kMenuSampleText, L"Образец меню", true);
    RegisterSnapIn(HKEY_LOCAL_MACHINE, L"{5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A22}", L"Расширение",
                   false);
    RegisterSnapIn(HKEY_LOCAL_MACHINE, L"не класс", L"Ошибочная", true);
    RegisterSnapIn(HKEY_CURRENT_USER, L"{5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A23}", L"Архив", true);
    RegisterSnapIn(HKEY_CURRENT_USER, kMenuSampleText, L"Повтор", true);
    Lines listed;
    {
        UiScript script;
        Choose(script, kAddSnapIn).WhenTitled(kChoiceTitle, [&](DialogDriver& d) {
            const HWND list = d.Item(kChoiceList);
            const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                wchar_t text[128] = {};
                SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(text));
                listed.push_back(text);
            }
            d.Click(IDCANCEL);
        });
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
    }
    // Two of the five remain, sorted by name and drawn from both registry roots. The sample
    // registered twice is listed once, under its machine-wide name.
    EXPECT_EQ(listed, (Lines{L"Архив", L"Образец меню"}));
    EXPECT_EQ(record.Take(), Lines{});
    const auto choose_sample = [](DialogDriver& d) {
        // Index 1 is the sample in the sorted list checked above. The message changes the
        // selection without notifying the dialog, which therefore has to read it when OK is
        // clicked.
        SendMessageW(d.Item(kChoiceList), LB_SETCURSEL, 1, 0);
        d.Click(IDOK);
    };
    {
        UiScript script;
        Choose(script, kAddSnapIn)
            .WhenTitled(kChoiceTitle, choose_sample)
            .WhenSheet([](SheetDriver& s) { s.Cancel(); });
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
        // The pages were asked for, but neither Initialize nor Destroy followed: cancelling the
        // wizard leaves the loaded sample untouched.
        EXPECT_EQ(record.Take(), (Lines{L"pages 32770 handle 0"}));
        EXPECT_EQ(RootName(), L"Образец (здесь)");
        // The instance created for the wizard has been released, leaving the loaded one.
        EXPECT_EQ(record.live, 1);
    }
    // Set inside the sheet step and checked after it, so a sheet that never appeared fails the
    // test as well.
    bool finish_only = false;
    {
        UiScript script;
        Choose(script, kAddSnapIn)
            .WhenTitled(kChoiceTitle, choose_sample)
            .WhenSheet([&](SheetDriver& s) {
                wchar_t title[64] = {};
                GetWindowTextW(s.sheet(), title, 64);
                EXPECT_STREQ(title, L"Образец меню");
                finish_only =
                    s.Enabled(ID_WIZFINISH) && !s.Enabled(ID_WIZNEXT) && !s.Enabled(ID_WIZBACK);
                // The click gives the edit the focus, which the typed keys need to reach it.
                s.PageDriver().Click(kPageEdit).Type(L"server1");
                s.Finish();
            });
        ClickConsoleMenu();
        EXPECT_TRUE(script.done());
    }
    EXPECT_TRUE(finish_only);
    // The wizard finishes on the new instance while the old one is still loaded; the old one is
    // destroyed next and the new one started last. No Load appears, since the new sample's state
    // comes from its page.
    EXPECT_EQ(record.Take(), (Lines{L"pages 32770 handle 0", L"finish server1", L"Destroy здесь",
                                    L"Initialize server1"}));
    EXPECT_EQ(RootName(), L"Образец (server1)");
    EXPECT_EQ(host_->ViewCount(), 1u);
    EXPECT_EQ(host_->View(0).Selection(), host_->RootItem());
    EXPECT_EQ(record.live, 1);
}

// A snap-in that fails to start in place of the loaded one leaves the loaded one as it was,
// brought back from its state; with no registered snap-in the command says so.
TEST_F(ConsoleMenuTest, FailedAddKeepsTheLoadedSnapIn) {
    SetComputer(L"первый");
    com_ptr<IComponentData> data;
    ASSERT_EQ(CoCreateInstance(kMenuSample, nullptr, CLSCTX_INPROC_SERVER, IID_IComponentData,
                               data.put_void()),
              S_OK);
    record.fail_initialize = 1;
    // The caller gets the new snap-in's error even though restoring the old one succeeded.
    EXPECT_EQ(host_->ReplaceSnapIn(kMenuSample, data.get()), E_FAIL);
    // "здесь" is the new sample with its default computer; its failed start uses up
    // fail_initialize, so the restored sample starts normally.
    EXPECT_EQ(record.Take(), (Lines{L"Destroy первый", L"Initialize здесь", L"Load первый",
                                    L"Initialize первый"}));
    // The test's own reference would keep the rejected sample alive and make the count below 2.
    data.reset();
    EXPECT_EQ(record.live, 1);
    // This test registers no snap-in, so the command shows a message box in place of the list.
    UiScript script;
    Choose(script, kAddSnapIn).AnswerMessageBox(IDOK);
    ClickConsoleMenu();
    EXPECT_EQ(script.asked(), (Lines{L"message box: Консоль | Нет зарегистрированных оснасток."}));
}

// Ctrl+S in the scope tree saves to the console file; Exit offers unsaved changes first and
// then ends the thread's loop.
TEST_F(ConsoleMenuTest, KeysAndExit) {
    const std::wstring path = Path("keys.msc");
    // Gives the console its file path, without which Ctrl+S would ask for a name.
    ASSERT_EQ(host_->Save(path), S_OK);
    Sample()->computer_ = L"ключи";
    // Walks down from the frame through the MDI client, its first child of whatever class, and the
    // view window to the scope tree.
    HWND tree = FindWindowExW(
        FindWindowExW(
            FindWindowExW(FindWindowExW(host_->MainWindow(), nullptr, L"MDIClient", nullptr),
                          nullptr, nullptr, nullptr),
            nullptr, L"MMCViewWindow", nullptr),
        nullptr, L"SysTreeView32", nullptr);
    ASSERT_NE(tree, nullptr);
    // Key input goes to the window with the focus, and the test wants the shortcut to work from
    // the tree.
    SetFocus(tree);
    {
        UiScript script;
        // Control is pressed first and released last, so it is held while S goes down and up;
        // false presses a key and true releases it.
        platform::testing::ui::InputDriver()
            .Key(VK_CONTROL, false)
            .Key('S', false)
            .Key('S', true)
            .Key(VK_CONTROL, true);
        platform::testing::Pump();
        EXPECT_TRUE(script.asked().empty());
    }
    auto reader = ConsoleHost::Create(HostOptions{});
    ASSERT_EQ(reader->Open(path), S_OK);
    // The computer set after the first save is in the file, which proves that the keys wrote it.
    EXPECT_EQ(record.Take(), (Lines{L"Load ключи", L"Initialize ключи"}));
    reader->Close();

    Sample()->dirty = true;
    UiScript script;
    // No discards the changes, so Exit goes ahead without asking for anything more.
    script.WhenPopupMenu([](MenuDriver& m) { m.Choose(kExit); }).AnswerMessageBox(IDNO);
    HWND bar = FindWindowExW(host_->MainWindow(), nullptr, L"PlatformConsoleMenuBar", nullptr);
    RECT rect{};
    GetWindowRect(bar, &rect);
    platform::testing::ui::InputDriver().Click(POINT{rect.left + 20, rect.top + 10});
    bool quit = false;
    MSG msg;
    // The test runs its own loop here so that it can see WM_QUIT. PeekMessageW returns when the
    // queue is empty, so the test fails instead of hanging if the exit never posts it.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(quit);
    EXPECT_EQ(script.asked(), (Lines{L"message box: Консоль | Сохранить изменения в консоли?"}));
}

}  // namespace
