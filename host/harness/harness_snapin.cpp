// The harness snap-in: task kinds and states through the snap-in's localizer, a failed call's
// text through its error helper, both as the console's nodes show them; the wait dialog over a
// connection to the embedded service, and the page base's policy lock.
#include "harness_snapin.h"

#include "smart_property_page.h"
#include "wait_dialog.h"

#include "blgate/interfaces.h"
#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "consolesnap_testing/clock_time.h"
#include "hyper/hyper_controls.h"
#include "localizer/general_localizer.h"
#include "sample/sample_snapin.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "controls/property_sheet.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/timer.h"
#include "user/window.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::harness {
namespace {

// String resource id that LoadText turns into the title of the failed call's message box.
constexpr UINT kProductNameText = 141;
// A task id the service has no task of.
constexpr const wchar_t* kMissingTask = L"00000000-0000-0000-0000-0000000000ff";
// The wait dialog's kind that loads a task's settings.
constexpr int kLoadTaskSettingsKind = 0;
// The policy page's template and its controls.
constexpr WORD kPolicyPageDialog = 520;
constexpr int kLockedBoxId = 521;

// The time the snap-in's clocks show: 10:00:00 on the program's virtual clock, so that their
// hands move as the tests move that clock.
SYSTEMTIME VirtualLocalTime() {
    // Ten hours in milliseconds, added to the tick count and wrapped at 24 hours. With 3,725,000
    // ms of ticks the sum is 39,725,000, which the divisions below split into 11:02:05. The date
    // is fixed and does not move on when the time wraps past midnight.
    constexpr ULONGLONG kStart = 10ull * 3600 * 1000;
    const ULONGLONG now = (kStart + GetTickCount64()) % (24ull * 3600 * 1000);
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 22;
    time.wDayOfWeek = 2;
    time.wHour = static_cast<WORD>(now / 3'600'000);
    time.wMinute = static_cast<WORD>(now / 60'000 % 60);
    time.wSecond = static_cast<WORD>(now / 1000 % 60);
    time.wMilliseconds = static_cast<WORD>(now % 1000);
    return time;
}

// The connection the wait dialog runs its command on, bound to the embedded service.
Orvex::ConnectionHolder& Connection() {
    // Empty until UseHarnessSnapIn assigns it. The reference returned here lets that function and
    // StopHarnessSnapIn replace the holder in place.
    static Orvex::ConnectionHolder connection;
    return connection;
}
BLGate::IController*& Controller() {
    // A plain pointer that takes no reference. It is set and cleared together with Connection(),
    // so whoever owns the controller keeps it alive in between.
    static BLGate::IController* controller = nullptr;
    return controller;
}

// Builds the table afresh on each call, so the list shows the tasks as they are when its node is
// selected. Any failure returns the headings alone, which the list shows as empty.
sample::ListTable TaskTable(BLGate::IController* controller) {
    sample::ListTable table{{L"Имя", L"Тип", L"Состояние"}, {}};
    // The localizer's constructor can throw, so it is built inside the try block, and the optional
    // keeps it usable after the block ends.
    std::optional<CGeneralLocalizer> texts;
    try {
        texts.emplace(GetHelpFolder().c_str(), 4096);
    } catch (const std::exception&) {
        return table;
    }
    Orvex::CTaskListCache cache;
    if (FAILED(cache.Load(controller))) return table;
    std::vector<Orvex::TaskListEntry> entries;
    cache.GetTasksByTypeMask(0, entries);
    for (const Orvex::TaskListEntry& entry : entries) {
        // The cells follow the order of the headings above: name, kind, state.
        table.rows.push_back(
            {Orvex::TaskListEntry::GetName(entry),
             texts->TaskTypeText(static_cast<LONG>(entry.Info.PersistentInfo.Type)),
             texts->TaskStateText(entry.GetState())});
    }
    return table;
}

// Asks for a task id the service does not have, so the call is expected to fail and its code is
// turned into text for the message box. A success shows nothing.
void StopMissingTask(BLGate::IController* controller, HWND owner) {
    platform::unique_bstr id(SysAllocString(kMissingTask));
    const HRESULT hr = controller->StopTask(id.get());
    if (SUCCEEDED(hr)) return;
    MessageBoxW(owner, GetErrorMessage(hr, nullptr, std::wstring()).c_str(),
                LoadText(kProductNameText).c_str(), MB_ICONERROR);
}

// Loads the first listed task's settings through the wait dialog, the form's root as owner.
void LoadSettings(HWND form) {
    Orvex::CTaskListCache cache;
    std::vector<Orvex::TaskListEntry> entries;
    // The connection is tested first, so the controller is not used before UseHarnessSnapIn has
    // set it. No connection, a failed load and an empty list all leave the entries empty and share
    // the one exit below.
    if (Connection() && SUCCEEDED(cache.Load(Controller()))) cache.GetTasksByTypeMask(0, entries);
    if (entries.empty()) {
        SetDlgItemTextW(form, sample::kStatusText, kSettingsNotLoadedText);
        return;
    }
    // A reference into the vector, which outlives the modal dialog because both belong to this
    // function.
    const Orvex::TaskInfo& info = entries.front().Info;
    Orvex::CWaitDlg dialog(Connection().operator->(), kLoadTaskSettingsKind,
                           static_cast<int>(info.PersistentInfo.Type),
                           info.PersistentInfo.PersistentTaskId, 0, std::wstring());
    // The form is a child window, so its top-level ancestor is the owner that gets disabled while
    // the dialog runs. Any result other than IDOK, a cancel included, is reported as not loaded.
    const INT_PTR result = dialog.DoModal(GetAncestor(form, GA_ROOT));
    SetDlgItemTextW(form, sample::kStatusText,
                    result == IDOK ? kSettingsLoadedText : kSettingsNotLoadedText);
}

// A page whose check box the policy locks; it stores and sends nothing.
class PolicyPage final : public Orvex::CSmartPropertyPage {
public:
    PolicyPage()
        : CSmartPropertyPage(kPolicyPageDialog, Connection(), nullptr, nullptr, 0, GUID_NULL) {}

    BEGIN_MSG_MAP(PolicyPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    CHAIN_MSG_MAP(Orvex::CSmartPropertyPage)
    END_MSG_MAP()

    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

private:
    // The message map picks this handler ahead of the chained base map, so the base's own
    // initialisation has to be called here. It comes before the lock, which needs the dialog's
    // controls set up.
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
        CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
        SetPolicyLock(kLockedBoxId, true);
        return TRUE;
    }
};

void ShowPolicyPage(HWND form) {
    // The sheet deletes the page when it releases it.
    auto* page = new PolicyPage();
    HPROPSHEETPAGE handle = page->Create();
    // Without a handle no sheet will ever take the page over, so it is deleted here. Past this
    // point the page must not be deleted by hand.
    if (handle == nullptr) {
        delete page;
        return;
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE is left out, so the sheet reads phpage as an array of ready handles. The
    // call is modal, which keeps the handle on this stack frame valid while the sheet is open.
    header.dwFlags = PSH_PROPTITLE;
    header.hwndParent = GetAncestor(form, GA_ROOT);
    header.pszCaption = L"Образец";
    header.nPages = 1;
    header.phpage = &handle;
    PropertySheetW(&header);
}

// The link check box of each form, with the form's status text telling its state.
std::map<HWND, std::unique_ptr<Orvex::CHyperCheckBox>>& LinkBoxes() {
    // Keyed by form window, so several forms can each have a box. An entry owns the object that
    // subclasses the button and must last as long as that button does.
    static std::map<HWND, std::unique_ptr<Orvex::CHyperCheckBox>> boxes;
    return boxes;
}

// Called only after a click, so a new form shows no state text until the box is first toggled.
void ShowLinkState(HWND form, const Orvex::CHyperCheckBox& box) {
    SetDlgItemTextW(form, sample::kStatusText,
                    box.IsChecked() ? kLinkBoxTickedText : kLinkBoxClearText);
}

// The column at x 330 lies to the right of the form's edits, which end at 90 + 220 = 310. For a
// child window the menu argument carries the control id.
void MakeButton(HWND form, const wchar_t* caption, int id, int y) {
    CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 330,
                    y, 180, 24, form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                    nullptr);
}

// Placed at x 420, just after the form's command button, which ends at 250 + 160 = 410 in the same
// row.
void MakeLinkBox(HWND form) {
    HWND button = CreateWindowExW(
        0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX, 420, 68, 300, 24, form,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLinkBoxId)), nullptr, nullptr);
    auto box = std::make_unique<Orvex::CHyperCheckBox>(true, false);
    // On failure the box is dropped and the map gets no entry, so LinkBoxMessage passes over this
    // form's messages.
    if (button == nullptr || !box->SubclassWindow(button)) return;
    box->SetText(kLinkBoxCaption);
    LinkBoxes()[form] = std::move(box);
}

// Returns true when the message is dealt with. On false the caller goes on with its own handling,
// and the result is left untouched.
bool LinkBoxMessage(HWND form, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto found = LinkBoxes().find(form);
    if (found == LinkBoxes().end()) return false;
    Orvex::CHyperCheckBox& box = *found->second;
    if (message == WM_DRAWITEM && wparam == static_cast<WPARAM>(kLinkBoxId)) {
        *result = box.DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return true;
    }
    // BS_CHECKBOX does not change its own state on a click, so the box is toggled here. The result
    // keeps the 0 that FormProcedure starts with.
    if (message == WM_COMMAND && LOWORD(wparam) == kLinkBoxId && HIWORD(wparam) == BN_CLICKED) {
        box.Toggle();
        ShowLinkState(form, box);
        return true;
    }
    // The form's child windows are already gone when it gets this message, so the object can be
    // freed. Neither the box reference nor the iterator may be used afterwards. Returning false
    // still lets the default procedure finish.
    if (message == WM_NCDESTROY) LinkBoxes().erase(found);
    return false;
}

void MakeExtras(HWND form) {
    MakeButton(form, kLoadSettingsCaption, kLoadSettingsId, 10);
    MakeButton(form, kPolicyPageCaption, kPolicyPageId, 38);
    MakeLinkBox(form);
}

// Runs ahead of the form's own switch; returning true stops the form from seeing the message.
bool ExtrasMessage(HWND form, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
        if (LOWORD(wparam) == kLoadSettingsId) {
            LoadSettings(form);
            *result = 0;
            return true;
        }
        if (LOWORD(wparam) == kPolicyPageId) {
            ShowPolicyPage(form);
            *result = 0;
            return true;
        }
    }
    return LinkBoxMessage(form, message, wparam, lparam, result);
}

}  // namespace

bool UseHarnessSnapIn(BLGate::IController* controller) {
    if (controller == nullptr) return false;
    // The connection is fetched before anything global is changed, so a failed call leaves the
    // earlier setup as it was.
    Orvex::ConnectionHolder connection =
        Orvex::CBLConnectorRegistry::Instance()->GetConnection(true, L"");
    if (!connection) return false;
    connection->GetImpl()->SetService(controller, nullptr);
    Connection() = connection;
    Controller() = controller;
    Orvex::testing::SetClockTime(&VirtualLocalTime);
    // This lambda and the next capture the plain pointer, so the controller must stay alive for as
    // long as the sample can call them.
    sample::SetTableSource([controller] { return TaskTable(controller); });
    sample::SetFormCommand(kFailingCommandCaption,
                           [controller](HWND owner) { StopMissingTask(controller, owner); });
    // A form reads the command's caption and makes its extras during WM_CREATE, so this setup has
    // to come before the form is opened.
    sample::SetFormExtras({&MakeExtras, &ExtrasMessage});
    return true;
}

void StopHarnessSnapIn() {
    // The service is released while the holder still has the connection, and only then is the
    // holder emptied. With no connection this step is skipped, so a second call does no harm.
    if (Connection()) Connection()->GetImpl()->ReleaseService();
    Connection() = Orvex::ConnectionHolder();
    Controller() = nullptr;
    Orvex::testing::SetClockTime(nullptr);
}

}  // namespace host::harness
