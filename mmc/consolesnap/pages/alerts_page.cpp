// The notifications page.
#include "alerts_page.h"

#include "alerts_sheet.h"
#include "app_settings_protocol.h"
#include "message_text_dialog.h"
#include "oas_node.h"
#include "trusted_zone_lists.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "datastruct/product_info.h"
#include "localizer/general_localizer.h"

#include "controls/header.h"
#include "controls/image_list.h"
#include "user/message.h"
#include "user/resource_loaders.h"

#include <algorithm>
#include <map>

namespace Orvex {

namespace {

// Shows one row per event type and lets the selected rows be edited together. Each row carries its
// event type, which leads through Selected and FindRecord to a record in the list now in force,
// the policy's when locked and the page's own otherwise. OnInitDialog creates the records that are
// missing, UpdateSelection merges the flags of the selected records into the boxes, and the click
// handlers write straight into those records. StoreToSettings first reads the boxes back and then
// hands over the own list. Sorting reorders only the rows, not the records.
constexpr UINT kTypeColumnText = 350;
constexpr UINT kSheetTitleText = 422;
constexpr int kAscendingMark = 201;
constexpr int kDescendingMark = 202;
// Indexed by severity minus one, so the order must stay error, warning, information.
constexpr int kSeverityIcons[] = {108, 111, 115};
// The boxes that stand for a flag of the record. Locking, filling and reading back all loop over
// this array, and an id added here also needs its own case in Flag.
constexpr int kBoxes[] = {CAlertsPropertyPage::kTerminalUsersId,
                          CAlertsPropertyPage::kNetworkUsersId,
                          CAlertsPropertyPage::kAdminNetsendId,
                          CAlertsPropertyPage::kAdminCmdExecId, CAlertsPropertyPage::kAdminEmailId};

// Returns a reference, so the same mapping serves for reading and for writing a flag. An id
// without a case of its own ends at the e-mail flag; pass only ids from kBoxes.
bool& Flag(CAlertsPropertyPage::Record& record, int box) {
    switch (box) {
        case CAlertsPropertyPage::kTerminalUsersId:
            return record.NotifyTerminalUsers;
        case CAlertsPropertyPage::kNetworkUsersId:
            return record.NotifyNetworkUsersUsingNetsend;
        case CAlertsPropertyPage::kAdminNetsendId:
            return record.NotifyAdminUsingNetsend;
        case CAlertsPropertyPage::kAdminCmdExecId:
            return record.NotifyAdminUsingCmdExec;
        default:
            return record.NotifyAdminUsingEmail;
    }
}

// The names are looked up once, on the first call, and kept for the life of the process. Without
// the text source, or for a type that is not listed, the number itself is the name.
std::wstring EventName(LONG type) {
    static const std::map<LONG, std::wstring> names = [] {
        std::map<LONG, std::wstring> result;
        const auto texts = detail::TaskTexts();
        for (const LONG t : NotifiedEventTypes()) {
            result[t] = texts ? texts->EventTypeText(t) : std::to_wstring(t);
        }
        return result;
    }();
    const auto found = names.find(type);
    return found != names.end() ? found->second : std::to_wstring(type);
}

// Only a three-state box can show that the selected records differ; a two-state one is used for a
// single record and after a click.
void SetBoxStyle(HWND page, int id, bool threeState) {
    ::SendDlgItemMessageW(page, id, BM_SETSTYLE, threeState ? BS_AUTO3STATE : BS_AUTOCHECKBOX,
                          TRUE);
}

}  // namespace

// Rows are inserted in this order, and a type left out here gets neither a row nor a record of its
// own from the page.
const std::vector<LONG>& NotifiedEventTypes() {
    static const std::vector<LONG> types{4111, 8194, 4101, 4102, 8227, 8202, 8204, 8206, 8200, 4136,
                                         4144, 4135, 4143, 4866, 8210, 4110, 8240, 8241, 4115};
    return types;
}

// Serves both as the severity of a newly created record and as the sort key of the icon column. An
// unknown type such as 9000 returns 9000, which sorts after 3 and gets no icon.
LONG DefaultEventSeverity(LONG eventType) {
    switch (eventType) {
        case 8194:
        case 8202:
        case 8200:
        case 4135:
        case 4143:
        case 8210:
        case 4110:
        case 4115:
        case 4117:
            return 1;
        case 4111:
        case 8227:
        case 8204:
        case 8206:
        case 4136:
        case 4144:
        case 4866:
        case 8240:
        case 8241:
        case 4160:
            return 2;
        case 4101:
        case 4102:
            return 3;
        default:
            return eventType;
    }
}

bool IsUserNotifiableEvent(LONG eventType) { return eventType == 8194 || eventType == 4160; }

CAlertsPropertyPage::CAlertsPropertyPage(const ConnectionHolder& connection, int* cleanPages,
                                         int* pages)
    : CSmartPropertyPage(246, connection, cleanPages, pages, 5, GUID_NULL) {}

// The handles are still null when the dialog was never created, because only OnInitDialog loads
// them.
CAlertsPropertyPage::~CAlertsPropertyPage() {
    for (HBITMAP bitmap : bitmaps_) {
        if (bitmap != nullptr) ::DeleteObject(bitmap);
    }
    if (images_ != nullptr) ImageList_Destroy(images_);
}

// Assigning through the list's base class takes over the record pointers. An edit made on the page
// therefore changes records that the caller's settings hold too, even before StoreToSettings runs.
void CAlertsPropertyPage::LoadFromSettings(const Settings::NotificationSettings& settings) {
    using Base = Settings::SharedList<Record>::Base;
    const bool isLocked = settings.EventsAlertOptions.locked;
    // The list has a single lock for all event types, so the boxes are locked together and not row
    // by row.
    for (const int id : kBoxes) SetPolicyLock(id, isLocked);
    static_cast<Base&>(working_.EventsAlertOptions.value) =
        static_cast<const Base&>(settings.EventsAlertOptions.value);
    static_cast<Base&>(working_.EventsAlertOptions.policyValue) =
        static_cast<const Base&>(settings.EventsAlertOptions.policyValue);
    working_.EventsAlertOptions.locked = isLocked;
}

void CAlertsPropertyPage::StoreToSettings(Settings::NotificationSettings& settings) {
    // Picks up the boxes of the current selection; earlier selections were already written by
    // their clicks.
    if (m_hWnd != nullptr) ReadBack();
    settings.EventsAlertOptions.value = working_.EventsAlertOptions.value;
}

bool CAlertsPropertyPage::StorePageData() {
    return StoreAppSection(
        m_hWnd, connection(), kNotificationSection,
        std::function<void(Settings::NotificationSettings&)>(
            [this](Settings::NotificationSettings& settings) { StoreToSettings(settings); }));
}

bool CAlertsPropertyPage::ApplySettings() {
    return SendAppSection(m_hWnd, connection(), kNotificationSection);
}

// Returns the live list, not a copy, so records found through it are the ones that the handlers
// change.
Settings::SharedList<CAlertsPropertyPage::Record>& CAlertsPropertyPage::shownList() {
    return locked() ? working_.EventsAlertOptions.policyValue : working_.EventsAlertOptions.value;
}

CAlertsPropertyPage::RecordPtr CAlertsPropertyPage::FindRecord(LONG type) {
    for (const RecordPtr& record : shownList()) {
        // Null entries are skipped, and if a type occurs twice the first record wins.
        if (record && record->EventType == type) return record;
    }
    return nullptr;
}

std::vector<CAlertsPropertyPage::RecordPtr> CAlertsPropertyPage::Selected() {
    std::vector<RecordPtr> records;
    const HWND list = GetDlgItem(kListId);
    // Starting from -1 makes the search include row 0; each further step looks after the row just
    // found and ends when the control answers -1.
    for (int row = static_cast<int>(
             ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         row >= 0; row = static_cast<int>(::SendMessageW(
                       list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The row's parameter is the event type and not a position, so it stays right after
        // sorting. A type without a record in the shown list is left out, and the result can be
        // shorter than the selection.
        if (RecordPtr record = FindRecord(static_cast<LONG>(item.lParam))) {
            records.push_back(record);
        }
    }
    return records;
}

bool CAlertsPropertyPage::MessengerUnavailable() {
    // Without a connection the system version is unknown, and the message boxes stay on offer.
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    system_info info;
    connection()->GetImpl()->GetServiceStateCache().GetSystemInfo(info);
    return info.WindowsMajorVersion > 5;
}

LRESULT CAlertsPropertyPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                          BOOL& handled) {
    ModifiedStateGuard guard(*this);
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    for (int i = 0; i < 2; ++i) {
        bitmaps_[i] = static_cast<HBITMAP>(::LoadImageW(
            GetResourceInstance(), MAKEINTRESOURCEW(i == 0 ? kAscendingMark : kDescendingMark),
            IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    }
    const HWND list = GetDlgItem(kListId);
    images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
    for (const int icon : kSeverityIcons) {
        const auto handle = static_cast<HICON>(::LoadImageW(
            GetResourceInstance(), MAKEINTRESOURCEW(icon), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
        ImageList_AddIcon(images_, handle);
        // The image list keeps its own copy of the picture, so the icon handle can go at once.
        if (handle != nullptr) ::DestroyIcon(handle);
    }
    ::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
    LVCOLUMNW column{};
    // The first column has no title: it is just wide enough for the 16-pixel severity icon.
    column.mask = LVCF_WIDTH;
    column.cx = 20;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    const std::wstring title = LoadText(kTypeColumnText);
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = 335;
    column.pszText = const_cast<wchar_t*>(title.c_str());
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);

    int row = 0;
    for (const LONG type : NotifiedEventTypes()) {
        RecordPtr record = FindRecord(type);
        if (!record) {
            // The settings may lack a type that the page lists. A record with default values takes
            // its place and joins the page's own list, so a later store writes it as well.
            record = boost::shared_ptr<Record>(new Record());
            record->EventType = type;
            record->EventSeverity = DefaultEventSeverity(type);
            if (IsUserNotifiableEvent(type)) {
                record->NotifyTerminalUsers = true;
                record->NotifyNetworkUsersUsingNetsend = true;
            }
            working_.EventsAlertOptions.value.push_back(record);
        }
        const std::wstring name = EventName(type);
        LVITEMW item{};
        item.mask = LVIF_IMAGE | LVIF_PARAM;
        item.iItem = row;
        // Severities 1 to 3 become images 0 to 2, so a warning, 2, shows image 1. Other values
        // would point outside the image list and get no image.
        item.iImage = record->EventSeverity >= 1 && record->EventSeverity <= 3
                          ? static_cast<int>(record->EventSeverity - 1)
                          : I_IMAGENONE;
        // The key by which Selected and Compare recognise the row.
        item.lParam = type;
        const int at = static_cast<int>(
            ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // An insert can only fill the item itself, so the name in column 1 needs a second message,
        // sent to the index that the insert returned.
        item.mask = LVIF_TEXT;
        item.iItem = at;
        item.iSubItem = 1;
        item.pszText = const_cast<wchar_t*>(name.c_str());
        ::SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        ++row;
    }
    // Must come before the selection below: row 0 is then the first row of the sorted list, not
    // the first type inserted.
    Sort(0);
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    UpdateSelection();
    return TRUE;
}

void CAlertsPropertyPage::UpdateSelection() {
    const std::vector<RecordPtr> records = Selected();
    // With nothing selected the boxes keep what they last showed.
    if (records.empty()) return;
    const bool several = records.size() > 1;
    current_ = several ? nullptr : records.front();
    bool userNotifiable = true;
    for (const RecordPtr& record : records) {
        // One unsuitable type is enough to switch the user controls off: 8194 alone leaves them
        // enabled, 8194 together with 4101 does not.
        userNotifiable = userNotifiable && IsUserNotifiableEvent(record->EventType);
    }
    for (const int box : kBoxes) {
        // The style comes before the state, because a two-state box cannot show the indeterminate
        // one.
        SetBoxStyle(m_hWnd, box, several);
        std::size_t on = 0;
        for (const RecordPtr& record : records) on += Flag(*record, box) ? 1 : 0;
        // With three records selected, none set gives unchecked, three give checked, and one or
        // two give indeterminate.
        const UINT state = on == 0                ? BST_UNCHECKED
                           : on == records.size() ? BST_CHECKED
                                                  : BST_INDETERMINATE;
        CheckDlgButton(box, state);
    }
    for (const int id : {kTerminalUsersId, kNetworkUsersId, kUserMessageId}) {
        EnableControl(id, userNotifiable);
    }
    for (const int id : {kAdminNetsendId, kAdminCmdExecId, kAdminEmailId}) EnableControl(id, true);
    // Comes after the general enabling so that it has the last word. The boxes are only shown as
    // unchecked: the records keep their flags, since ReadBack passes over disabled boxes.
    if (MessengerUnavailable()) {
        for (const int id : {kNetworkUsersId, kAdminNetsendId}) {
            SetBoxStyle(m_hWnd, id, false);
            CheckDlgButton(id, BST_UNCHECKED);
            EnableControl(id, false);
        }
    }
}

// Writes the boxes into every selected record. It relies on UpdateSelection having filled them for
// the same selection.
void CAlertsPropertyPage::ReadBack() {
    const std::vector<RecordPtr> records = Selected();
    for (const int box : kBoxes) {
        // Disabled boxes (locked, not offered, not for these events) say nothing of the flags.
        if (::IsWindowEnabled(GetDlgItem(box)) == FALSE) continue;
        const UINT state = IsDlgButtonChecked(box);
        // Indeterminate means the records differ, and each keeps its own flag.
        if (state == BST_INDETERMINATE) continue;
        for (const RecordPtr& record : records) Flag(*record, box) = state == BST_CHECKED;
    }
}

LRESULT CAlertsPropertyPage::OnBoxClicked(WORD, WORD id, HWND, BOOL&) {
    // The box has already switched itself when the click arrives, so this is the new state. For a
    // mixed selection the click moves indeterminate to unchecked, which clears the flag in all
    // selected records.
    const UINT state = IsDlgButtonChecked(id);
    // From here on the box alternates between checked and unchecked until the selection changes.
    SetBoxStyle(m_hWnd, id, false);
    if (state == BST_INDETERMINATE) return 0;
    for (const RecordPtr& record : Selected()) Flag(*record, id) = state == BST_CHECKED;
    SetDirty(true);
    return 0;
}

LRESULT CAlertsPropertyPage::OnMessageText(WORD, WORD id, HWND, BOOL&) {
    const std::vector<RecordPtr> records = Selected();
    if (records.empty()) return 0;
    const bool several = records.size() > 1;
    const bool user = id == kUserMessageId;
    std::wstring text;
    LONG type = 0;
    // Several records may hold different texts, so the dialog then starts empty and with type 0
    // instead of showing one of them.
    if (!several) {
        text = user ? records.front()->UserMessage : records.front()->AdminMessage;
        type = records.front()->EventType;
    }
    INT_PTR result = IDCANCEL;
    if (user) {
        UserMsgTextDlg dialog(connection(), text, locked(), several, type);
        result = dialog.DoModal(m_hWnd);
    } else {
        AdminMsgTextDlg dialog(connection(), text, locked(), several, type);
        result = dialog.DoModal(m_hWnd);
    }
    if (result != IDOK) return 0;
    // After OK all the selected records share the one text, whatever each held before.
    for (const RecordPtr& record : records)
        (user ? record->UserMessage : record->AdminMessage) = text;
    SetDirty(true);
    return 0;
}

LRESULT CAlertsPropertyPage::OnAdminSettings(WORD, WORD, HWND, BOOL&) {
    const std::vector<RecordPtr> records = Selected();
    if (records.empty()) return 0;
    const std::wstring title = LoadText(kSheetTitleText);
    if (records.size() == 1) {
        // The sheet works on its own copy and writes the record only on OK, so a cancelled sheet
        // needs no undoing here.
        CAllertsPropertySheet sheet(title, records.front(), connection(), locked());
        sheet.AddPages();
        if (sheet.DoModal(m_hWnd) == IDOK) SetDirty(true);
        return 0;
    }
    // For several records the sheet edits a blank one, since there is no common starting value to
    // show.
    const RecordPtr edited(new Record());
    CAllertsPropertySheet sheet(title, edited, connection(), locked());
    sheet.AddPages();
    // A blank record that comes back unchanged counts as no edit. Without this test, a plain OK
    // would reset the settings of all the selected records to defaults.
    if (sheet.DoModal(m_hWnd) != IDOK || *edited == Record()) return 0;
    // Only the fields edited in the sheet are copied. Event type, severity, flags and message
    // texts differ from record to record and must stay.
    for (const RecordPtr& record : records) {
        record->AdminNetsendSettings = edited->AdminNetsendSettings;
        record->EmailSettings = edited->EmailSettings;
        record->CmdExecSettings = edited->CmdExecSettings;
        record->EnableThroughput = edited->EnableThroughput;
        record->ThroughputLimit = edited->ThroughputLimit;
        record->ThroughputPeriod = edited->ThroughputPeriod;
    }
    SetDirty(true);
    return 0;
}

LRESULT CAlertsPropertyPage::OnItemChanged(int, LPNMHDR header, BOOL&) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // The control also reports focus and other state changes. Only a flip of the selected bit
    // matters: a row that merely gains focus has the same selected bit in both states and is
    // ignored.
    if ((change->uChanged & LVIF_STATE) == 0 ||
        ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) == 0) {
        return 0;
    }
    UpdateSelection();
    return 0;
}

LRESULT CAlertsPropertyPage::OnColumnClick(int, LPNMHDR header, BOOL&) {
    Sort(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
    return 0;
}

// Called by the list control with the parameters of two rows, which are event types, and with the
// page pointer that Sort passes. It must read ascending_ before Sort turns it over.
int CAlertsPropertyPage::Compare(LPARAM first, LPARAM second, LPARAM page) {
    const auto* self = reinterpret_cast<const CAlertsPropertyPage*>(page);
    const bool ascending = self->ascending_[self->sortColumn_];
    int result = 0;
    if (self->sortColumn_ == 0) {
        // The key is the default severity of the type, not the one stored in the record.
        const LONG a = DefaultEventSeverity(static_cast<LONG>(first));
        const LONG b = DefaultEventSeverity(static_cast<LONG>(second));
        result = a < b ? -1 : (a > b ? 1 : 0);
        return ascending ? result : -result;
    }
    // The direction goes into the text comparison itself, so the result is not negated here as it
    // is for the severity.
    return CompareTexts(EventName(static_cast<LONG>(first)), EventName(static_cast<LONG>(second)),
                        ascending);
}

void CAlertsPropertyPage::Sort(int column) {
    // ascending_ and marks_ have exactly two entries, and the index 1 - column below needs 0 or 1.
    if (column != 0 && column != 1) return;
    sortColumn_ = column;
    const HWND list = GetDlgItem(kListId);
    ::SendMessageW(
        list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
        reinterpret_cast<LPARAM>(static_cast<PFNLVCOMPARE>(&CAlertsPropertyPage::Compare)));
    // ascending_ holds the direction of the next sort. The first Sort(0) runs ascending, shows the
    // ascending mark and leaves false behind, so a second click on that column sorts descending.
    const bool wasAscending = ascending_[column];
    ascending_[column] = !wasAscending;
    // The other column starts ascending again when it is next clicked.
    ascending_[1 - column] = true;
    marks_[column] = wasAscending ? kAscendingMark : kDescendingMark;
    marks_[1 - column] = 0;
    const HWND headerWindow = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    if (headerWindow == nullptr) return;
    for (int i = 0; i < 2; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        ::SendMessageW(headerWindow, HDM_GETITEMW, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(&item));
        // The format is read first and only the bitmap bits are changed, so the column keeps its
        // alignment and text flags. Clearing them also removes the mark from the column sorted
        // before.
        item.fmt &= ~(HDF_BITMAP | HDF_BITMAP_ON_RIGHT);
        item.mask = HDI_FORMAT;
        if (marks_[i] != 0) {
            item.mask |= HDI_BITMAP;
            item.fmt |= HDF_BITMAP | HDF_BITMAP_ON_RIGHT;
            item.hbm = bitmaps_[marks_[i] == kAscendingMark ? 0 : 1];
        }
        ::SendMessageW(headerWindow, HDM_SETITEMW, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(&item));
    }
}

}  // namespace Orvex
