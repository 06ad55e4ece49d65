/*
 * Two property pages edit one reporting settings record. On the first, SetSettings keeps a copy of
 * the record, ShowComponent turns one component's event store into tick-box rows, and StoreList
 * writes the rows back to the copy before another component is shown or the page is stored. The
 * second holds the storage periods and the journal folder in plain members that are read back from
 * its controls. Both pages store into and send section 4, and each changes just its own fields of
 * it. The event list keeps its tick flags itself and draws its boxes, and levels_ on the page must
 * stay in step with the list's rows.
 */
#include "report_pages.h"

#include "app_settings_protocol.h"
#include "path_helpers.h"
#include "path_validator.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "controls/list_view.h"
#include "controls/up_down.h"
#include "user/draw.h"
#include "user/resource_loaders.h"
#include "user/system_metrics.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <numeric>

namespace Orvex {

namespace {

using EventStore = Settings::ReportingSettings::EventStoreSettings;
using StoreField = Settings::Lockable<EventStore> Settings::ReportingSettings::*;

// Turns a component code into its bit in EventRow::components, so C(5) is 0x20 and C(12) is
// 0x1000. Codes must stay below 32, since a wider shift of this type is undefined.
constexpr std::uint32_t C(int component) { return 1u << component; }

// The event rows: type, text, text shown for script checking (0: the same), level, whether the
// row has an event-log box, the components whose list holds it.
struct EventRow {
    // The key matched against EventType in the stored custom events. It is unique only together
    // with a component: 0x2015 has one row for component 2 and another for 12.
    long type;
    UINT text;
    // Used just when the list shows component 2: type 0x2002 then reads text 293 there and text
    // 274 in the other lists.
    UINT scriptText;
    // Serves three purposes: the index of the row's icon, the first sort key, and the value
    // compared with the severity threshold in ApplySeverity. It has to stay within 0 to 2, the
    // images that Prepare loads.
    int level;
    bool eventLog;
    std::uint32_t components;
};

// The order of the rows here does not reach the screen, because SortRows orders them by level and
// text. Within one component a type must appear once, as two rows of the same type would write to
// the same stored event.
constexpr EventRow kEventRows[] = {
    {0x101F, 290, 0, 2, true, C(6)},
    {0x1020, 290, 0, 2, true, C(5)},
    {0x1021, 311, 0, 0, false, C(5)},
    {0x1022, 312, 0, 1, false, C(5)},
    {0x1023, 313, 0, 0, false, C(5)},
    {0x1024, 314, 0, 1, false, C(5)},
    {0x1025, 276, 0, 0, false, C(5)},
    {0x1026, 286, 0, 1, false, C(5)},
    {0x1027, 315, 0, 2, true, C(5)},
    {0x1028, 316, 0, 1, true, C(5)},
    {0x1029, 462, 0, 0, false, C(5)},
    {0x102A, 463, 0, 1, false, C(5)},
    {0x102B, 313, 0, 0, false, C(6)},
    {0x102C, 314, 0, 1, false, C(6)},
    {0x102D, 276, 0, 0, false, C(6)},
    {0x102E, 286, 0, 1, false, C(6)},
    {0x102F, 317, 0, 2, true, C(6)},
    {0x1030, 788, 0, 1, true, C(6)},
    {0x1031, 462, 0, 0, false, C(6)},
    {0x1032, 463, 0, 1, false, C(6)},
    {0x2002, 274, 293, 2, true, C(1) | C(10) | C(12) | C(11) | C(2) | C(3)},
    {0x2003, 273, 0, 0, false, C(1) | C(10) | C(12) | C(2) | C(3)},
    {0x2004, 287, 0, 1, false, C(1) | C(10) | C(12) | C(2) | C(3)},
    {0x2005, 288, 0, 2, true, C(1) | C(10) | C(12) | C(3)},
    {0x2007, 276, 0, 0, false, C(1) | C(10) | C(12) | C(11) | C(3)},
    {0x2008, 286, 0, 2, true, C(1) | C(10) | C(12) | C(11) | C(3)},
    {0x2009, 275, 0, 0, false, C(1) | C(10) | C(12) | C(11) | C(3)},
    {0x200A, 285, 0, 2, true, C(1) | C(10) | C(12) | C(11) | C(3)},
    {0x200B, 278, 0, 0, false, C(1) | C(10) | C(12) | C(3)},
    {0x200C, 284, 0, 1, true, C(1) | C(10) | C(12) | C(3)},
    {0x200D, 277, 0, 0, false, C(1) | C(10) | C(12) | C(11) | C(3)},
    {0x200E, 283, 0, 1, true, C(1) | C(10) | C(12) | C(11) | C(3)},
    {0x2011, 792, 0, 0, false, C(1) | C(10) | C(12) | C(3)},
    {0x2012, 290, 0, 2, true, C(1) | C(10) | C(12) | C(13) | C(11) | C(2) | C(3) | C(4)},
    {0x2013, 791, 0, 0, false, C(1) | C(10) | C(12) | C(3)},
    {0x2015, 295, 0, 0, false, C(2)},
    {0x2015, 891, 0, 0, false, C(12)},
    {0x2016, 294, 0, 0, false, C(2)},
    {0x2016, 892, 0, 2, true, C(12)},
    {0x2018, 688, 0, 0, false, C(3)},
    {0x2019, 689, 0, 2, true, C(3)},
    {0x2020, 425, 0, 0, false, C(4)},
    {0x2021, 310, 0, 1, false, C(4)},
    {0x2022, 298, 0, 0, false, C(4)},
    {0x2023, 299, 0, 1, false, C(4)},
    {0x2024, 300, 0, 0, false, C(4)},
    {0x2025, 306, 0, 1, false, C(4)},
    {0x2026, 301, 0, 0, false, C(4)},
    {0x2027, 305, 0, 2, false, C(4)},
    {0x202A, 302, 0, 0, false, C(4)},
    {0x202B, 307, 0, 1, false, C(4)},
    {0x202C, 429, 0, 2, true, C(4)},
    {0x202D, 581, 0, 2, false, C(4)},
    {0x202E, 582, 0, 0, false, C(4)},
    {0x202F, 580, 0, 2, false, C(1) | C(10) | C(12) | C(2) | C(3) | C(4)},
    {0x2030, 565, 0, 1, false, C(4)},
    {0x2031, 564, 0, 1, false, C(4)},
    {0x2033, 631, 0, 1, false, C(4)},
    {0x2034, 632, 0, 0, false, C(4)},
    {0x2035, 633, 0, 2, false, C(4)},
    {0x2036, 868, 0, 2, false, C(10)},
    {0x2037, 864, 0, 2, true, C(10)},
    {0x2038, 869, 0, 0, true, C(10)},
    {0x2039, 865, 0, 2, true, C(10)},
    {0x203A, 870, 0, 2, true, C(10)},
    {0x203B, 871, 0, 2, true, C(10)},
    {0x203C, 872, 0, 1, false, C(10)},
    {0x203D, 866, 0, 2, true, C(10)},
    {0x203E, 873, 0, 0, false, C(10)},
    {0x203F, 867, 0, 2, true, C(10)},
    {0x2040, 874, 0, 1, false, C(10)},
    {0x2041, 875, 0, 1, false, C(10)},
    {0x2042, 877, 0, 0, false, C(11)},
    {0x2043, 878, 0, 0, false, C(11)},
    {0x2044, 879, 0, 2, true, C(11)},
    {0x2045, 880, 0, 0, false, C(11)},
    {0x2046, 881, 0, 1, true, C(11)},
    {0x2047, 893, 0, 0, false, C(13)},
    {0x2048, 894, 0, 2, true, C(13)},
    {0x2049, 895, 0, 1, true, C(13)},
    {0x2050, 896, 0, 2, true, C(13)},
    {0x2100, 579, 0, 2, false, C(12) | C(3) | C(4)},
};

// The components of the combo in order: code, text, record field, product component (0:
// always listed).
struct ComponentEntry {
    // Kept as the combo's item data and also used as the bit number in C(), so it has to agree
    // with the masks in kEventRows.
    int code;
    UINT text;
    StoreField field;
    // A separate numbering from code: the entry with code 2 asks the product for component 3.
    int productComponent;
};

const ComponentEntry kComponents[] = {
    {1, 109, &Settings::ReportingSettings::FileMonitorEventsStoreSettings, 1},
    {10, 862, &Settings::ReportingSettings::NetAppMonitorEventsStoreSettings, 10},
    {12, 889, &Settings::ReportingSettings::ICAPScannerEventsStoreSettings, 12},
    {13, 886, &Settings::ReportingSettings::ApplicationControlEventsStoreSettings, 13},
    {11, 876, &Settings::ReportingSettings::NubisServiceEventsStoreSettings, 11},
    {2, 110, &Settings::ReportingSettings::SCEventsStoreSettings, 3},
    {3, 113, &Settings::ReportingSettings::OdsEventsStoreSettings, 0},
    {4, 116, &Settings::ReportingSettings::UpdateEventsStoreSettings, 0},
    {5, 114, &Settings::ReportingSettings::QuarantineEventsStoreSettings, 0},
    {6, 115, &Settings::ReportingSettings::BackupEventsStoreSettings, 0},
};

// The fields the page edits and writes back.
constexpr StoreField kEditedFields[] = {
    &Settings::ReportingSettings::BLEventsStoreSettings,
    &Settings::ReportingSettings::QuarantineEventsStoreSettings,
    &Settings::ReportingSettings::HBEventsStoreSettings,
    &Settings::ReportingSettings::BackupEventsStoreSettings,
    &Settings::ReportingSettings::FileMonitorEventsStoreSettings,
    &Settings::ReportingSettings::NetAppMonitorEventsStoreSettings,
    &Settings::ReportingSettings::OdsEventsStoreSettings,
    &Settings::ReportingSettings::SCEventsStoreSettings,
    &Settings::ReportingSettings::UpdateEventsStoreSettings,
    &Settings::ReportingSettings::WebTMEventsStoreSettings,
    &Settings::ReportingSettings::MailTMEventsStoreSettings,
    &Settings::ReportingSettings::NubisServiceEventsStoreSettings,
    &Settings::ReportingSettings::ICAPScannerEventsStoreSettings,
    &Settings::ReportingSettings::ApplicationControlEventsStoreSettings,
};

// The result points into the static table and stays valid. A code without an entry gives null,
// which ShowComponent and StoreList take as a reason to do nothing.
const ComponentEntry* FindComponent(int code) {
    for (const ComponentEntry& entry : kComponents) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// Severity items: text, item data.
constexpr struct {
    UINT text;
    // Written to EventSeverity as it is, except for the custom item, which StoreList saves as 3
    // together with the UseCustomEvents flag.
    LRESULT data;
} kSeverities[] = {{185, 4}, {184, 2}, {182, 1}, {320, CReportPropertyPage::kCustomSeverity}};

constexpr UINT kEventColumnText = 269;
constexpr UINT kReportsColumnText = 270;
constexpr UINT kAuditColumnText = 630;
constexpr UINT kEventLogColumnText = 271;
constexpr UINT kAllEventsText = 272;
constexpr UINT kCaptionText = 141;
constexpr UINT kFolderTitle = 135;

constexpr int kMinDays = 1;
constexpr int kMaxDays = 365;
constexpr std::size_t kMaxText = 2000;

// Returns a reference and not a copy, so what StoreList writes lands in the policy value when the
// field is locked and in the ordinary value otherwise.
EventStore& InForce(Settings::Lockable<EventStore>& field) {
    return field.locked ? field.policyValue : field.value;
}

}  // namespace

// ---- The event list.

CReportListView::~CReportListView() {
    if (images_ != nullptr) ImageList_Destroy(images_);
}

// The list must already be attached to its window, since all the set-up goes through messages to
// it. The column order is fixed by the rest of the class: 0 is the event text, 1 the reports box,
// 2 the event-log box.
void CReportListView::Prepare() {
    const struct {
        UINT text;
        int width;
    } columns[] = {{kEventColumnText, 253}, {kReportsColumnText, 55}, {kEventLogColumnText, 65}};
    for (int i = 0; i < 3; ++i) {
        std::wstring text = LoadText(columns[i].text);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text.data();
        column.cx = columns[i].width;
        SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
    // The loading order gives the image indexes, which must equal the row levels: icon 115 is
    // image 0, 111 is image 1 and 108 is image 2. The all-events row asks for image 3, which is
    // past the end, so it has no icon.
    for (WORD icon : {WORD{115}, WORD{111}, WORD{108}}) {
        if (HICON handle = LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(icon))) {
            ImageList_AddIcon(images_, handle);
        }
    }
    SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
    rows_.clear();
}

// Empties the flags and the control together, because a row's index in rows_ is also its item
// index in the control.
void CReportListView::RemoveRows() {
    rows_.clear();
    if (IsWindow()) SendMessage(LVM_DELETEALLITEMS, 0, 0);
}

// The first row added after RemoveRows becomes row 0, the all-events row, and the caller gives it
// its starting ticks. Later rows can only take those ticks away. The flags are kept even when
// there is no window yet.
void CReportListView::AddRow(const std::wstring& text, int image, long eventType,
                             std::uint32_t flags) {
    rows_.push_back({eventType, flags});
    if (!rows_.empty() && rows_.size() > 1) {
        for (int column : {1, 2}) {
            // One unticked box is enough to clear row 0 in that column. A row without an event-log
            // box does not count for column 2, so row 0 can stay ticked there.
            if ((flags & Present(column)) != 0 && (flags & Ticked(column)) == 0) {
                rows_[0].flags &= ~Ticked(column);
            }
        }
    }
    if (!IsWindow()) return;
    std::wstring copy = text;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = static_cast<int>(rows_.size() - 1);
    item.pszText = copy.data();
    item.iImage = image;
    item.lParam = eventType;
    SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Expects levels in the order the rows were added, without row 0: levels[0] belongs to row 1. The
// caller's vector is not reordered, so ShowComponent has to rebuild its own levels afterwards.
void CReportListView::SortRows(const std::vector<int>& levels) {
    // With row 0 and at most one event row there is nothing to order.
    if (rows_.size() <= 2) return;
    // Rows other than row 0 with their texts, levels and images, re-added in order.
    struct Entry {
        Row row;
        int level;
        std::wstring text;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 1; i < rows_.size(); ++i) {
        wchar_t buffer[512] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = buffer;
        item.cchTextMax = 512;
        // The texts live only in the control, so they are read back before the rows are removed.
        // Without a window they stay empty and the level alone decides the order.
        if (IsWindow()) {
            SendMessage(LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        }
        entries.push_back({rows_[i], i - 1 < levels.size() ? levels[i - 1] : 0, buffer});
    }
    // Lower levels come first, and within a level the texts compare by character code. For
    // example, a level 0 row comes before every level 2 row whatever their texts are.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.level != b.level) return a.level < b.level;
        return a.text < b.text;
    });
    // Row 0 is saved before RemoveRows clears it and is put back directly, not through AddRow,
    // since its ticks already sum up the rows below.
    const Row first = rows_[0];
    std::wstring firstText = LoadText(kAllEventsText);
    RemoveRows();
    rows_.push_back(first);
    if (IsWindow()) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.pszText = firstText.data();
        item.iImage = 3;
        SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    for (Entry& e : entries) {
        rows_.push_back(e.row);
        if (!IsWindow()) continue;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = static_cast<int>(rows_.size() - 1);
        item.pszText = e.text.data();
        // The level doubles as the image here, which works because AddRow was given the same
        // number for both.
        item.iImage = e.level;
        item.lParam = e.row.eventType;
        SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

// The common guard for the other methods: a row out of range, or column 0, simply has no box, so
// callers may pass positions they have not checked.
bool CReportListView::HasBox(std::size_t row, int column) const {
    return row < rows_.size() && (column == 1 || column == 2) &&
           (rows_[row].flags & Present(column)) != 0;
}

bool CReportListView::IsChecked(std::size_t row, int column) const {
    return HasBox(row, column) && (rows_[row].flags & Ticked(column)) != 0;
}

// Rows without a box in the column are passed over, so a column in which no event row has a box
// counts as fully ticked. There must be a row 0, which SetCheck ensures by testing the row first.
void CReportListView::SyncRowZero(int column) {
    bool all = true;
    for (std::size_t i = 1; i < rows_.size(); ++i) {
        if (HasBox(i, column) && !IsChecked(i, column)) all = false;
    }
    if (all) {
        rows_[0].flags |= Ticked(column);
    } else {
        rows_[0].flags &= ~Ticked(column);
    }
}

// Setting row 0 sets the whole column, while setting another row recomputes row 0. It neither
// looks at enabled_ nor tells the parent, so ApplySeverity can use it on a disabled list without
// marking the page as changed.
void CReportListView::SetCheck(std::size_t row, int column, bool value) {
    if (!HasBox(row, column)) return;
    const auto set = [&](std::size_t at) {
        // Keeps the ticked flag off rows that have no box in this column when row 0 sets them all.
        if (!HasBox(at, column)) return;
        if (value) {
            rows_[at].flags |= Ticked(column);
        } else {
            rows_[at].flags &= ~Ticked(column);
        }
    };
    if (row == 0) {
        for (std::size_t i = 0; i < rows_.size(); ++i) set(i);
    } else {
        set(row);
        SyncRowZero(column);
    }
    if (IsWindow()) Invalidate();
}

// Only the flag changes and the window itself stays enabled, so the list can still be scrolled and
// its rows selected. Clicks on boxes are ignored and the boxes are drawn as inactive.
void CReportListView::Enable(bool enable) {
    enabled_ = enable;
    if (IsWindow()) Invalidate();
}

RECT CReportListView::BoxRect(std::size_t row, int column) {
    RECT cell{};
    // LVM_GETSUBITEMRECT takes its input in the rectangle it fills: the column number in top and
    // the kind of rectangle in left.
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    SendMessage(LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
    const int side = GetSystemMetrics(SM_CXMENUCHECK) - GetSystemMetrics(SM_CXBORDER);
    RECT box = cell;
    const int width = cell.right - cell.left;
    const int height = cell.bottom - cell.top;
    // Centres a square of the check mark's size in the cell. With a side of 14 in a cell 55 wide,
    // the box runs from 20 to 34 past the cell's left edge. A cell no larger than the side is used
    // in full.
    if (width > side) {
        box.left = cell.left + (width - side) / 2;
        box.right = box.left + side;
    }
    if (height > side) {
        box.top = cell.top + (height - side) / 2;
        box.bottom = box.top + side;
    }
    return box;
}

LRESULT CReportListView::OnButtonDown(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    handled = FALSE;  // the list selects the row as well
    // The casts to short keep the sign, as a mouse position can be negative.
    const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        RECT bounds{};
        bounds.left = LVIR_BOUNDS;
        if (SendMessage(LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds)) == 0) continue;
        // Only the height is compared here, since the box test below settles the horizontal
        // position.
        if (point.y < bounds.top || point.y >= bounds.bottom) continue;
        for (int column : {1, 2}) {
            const RECT box = BoxRect(row, column);
            if (point.x >= box.left && point.x < box.right && point.y >= box.top &&
                point.y < box.bottom && enabled_ && HasBox(row, column)) {
                // The tick changes at once, but the parent is told by a posted message, so the
                // page reacts after the list has finished with this click.
                SetCheck(row, column, !IsChecked(row, column));
                ::PostMessageW(GetParent(), WM_REPORT_BOX_TOGGLED, 0, 0);
            }
        }
        break;
    }
    return 0;
}

// Paints the two box columns itself and leaves the text column to the control. The list has to be
// asked at the prepaint stages for subitem notices, or the later stage would not arrive.
LRESULT CReportListView::CustomDraw(NMLVCUSTOMDRAW* draw) {
    const DWORD stage = draw->nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
    if (stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) return CDRF_DODEFAULT;
    const int column = draw->iSubItem;
    if (column != 1 && column != 2) return CDRF_DODEFAULT;
    const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    SendMessage(LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
    // Mirrors the control's own rule: a selected row is highlighted while the list has the focus,
    // or at all times with LVS_SHOWSELALWAYS. Otherwise the box cells would differ from the text
    // cell beside them.
    const bool selected =
        (SendMessage(LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0 &&
        (::GetFocus() == m_hWnd || (GetStyle() & LVS_SHOWSELALWAYS) != 0);
    // The background is filled even for a cell without a box, because CDRF_SKIPDEFAULT stops the
    // control from painting anything there.
    FillRect(draw->nmcd.hdc, &cell, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (HasBox(row, column)) {
        RECT box = cell;
        box.top += 1;
        box.bottom -= 1;
        UINT state = DFCS_BUTTONCHECK;
        if (IsChecked(row, column)) state |= DFCS_CHECKED;
        if (!enabled_) state |= DFCS_INACTIVE;
        DrawFrameControl(draw->nmcd.hdc, &box, DFC_BUTTON, state);
    }
    return CDRF_SKIPDEFAULT;
}

// ---- The report page.

CReportPropertyPage::CReportPropertyPage(const ConnectionHolder& connection, int* cleanPages,
                                         int* pages)
    : CSmartPropertyPage(IDD, connection, cleanPages, pages, 0, GUID_NULL) {}

void CReportPropertyPage::SetSettings(const Settings::ReportingSettings& settings) {
    settings_ = settings;
    // The lock of this one store stands for the whole page: it locks the severity combo and the
    // list for whichever component is shown.
    const bool locked = settings_.FileMonitorEventsStoreSettings.locked;
    SetPolicyLock(kSeverityCombo, locked);
    if (locked) {
        policyLocked_ = true;
        list_.Enable(false);
    }
    if (IsWindow()) {
        ModifiedStateGuard guard(*this);
        // Passes false because the rows still on screen belong to the previous settings. Storing
        // them now would overwrite the copy just taken.
        ShowComponent(1, false);
    }
}

LRESULT CReportPropertyPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                          BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    // Attach before Prepare, which sends its messages to this window.
    list_.SubclassWindow(GetDlgItem(kEventList));
    list_.Prepare();
    for (const auto& severity : kSeverities) {
        const std::wstring text = LoadText(severity.text);
        const LRESULT at = SendDlgItemMessage(kSeverityCombo, CB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(text.c_str()));
        // The item data is set at the index the combo returned, and the code later looks items up
        // by data and not by position.
        SendDlgItemMessage(kSeverityCombo, CB_SETITEMDATA, static_cast<WPARAM>(at), severity.data);
    }
    CServiceStateCache* cache = connection() && connection()->GetImpl() != nullptr
                                    ? &connection()->GetImpl()->GetServiceStateCache()
                                    : nullptr;
    for (const ComponentEntry& entry : kComponents) {
        // Entries tied to a product component need the state cache to confirm it. Without a
        // connection only the entries with 0 are listed, which are codes 3, 4, 5 and 6.
        if (entry.productComponent != 0 &&
            (cache == nullptr || !cache->ProductHasComponent(entry.productComponent))) {
            continue;
        }
        const std::wstring text = LoadText(entry.text);
        const LRESULT at = SendDlgItemMessage(kComponentCombo, CB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(text.c_str()));
        SendDlgItemMessage(kComponentCombo, CB_SETITEMDATA, static_cast<WPARAM>(at), entry.code);
    }
    if (policyLocked_) list_.Enable(false);
    ShowComponent(1, false);
    ApplySeverity(SelectedData(kSeverityCombo));
    // Comes last, so that filling the controls does not leave the page marked as changed.
    SetDirty(false);
    return TRUE;
}

// Gives the item data of the selected entry, not its index, or CB_ERR when nothing is selected.
LRESULT CReportPropertyPage::SelectedData(int id) const {
    const LRESULT at = ::SendMessageW(::GetDlgItem(m_hWnd, id), CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return CB_ERR;
    return ::SendMessageW(::GetDlgItem(m_hWnd, id), CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
}

// Applies a severity choice to the rows. A preset overwrites the ticks and disables the list. The
// custom choice keeps the ticks as they are and enables the list unless a policy locks it. Any
// other value, such as CB_ERR, changes nothing.
void CReportPropertyPage::ApplySeverity(LRESULT data) {
    if (data == kCustomSeverity) {
        list_.Enable(!policyLocked_);
        return;
    }
    // The lowest level that gets ticked. Data 1 ticks level 2 only, data 2 ticks levels 1 and 2,
    // and 3 or 4 tick all. With data 2, event 0x1022 of level 1 is ticked and 0x1021 of level 0 is
    // not.
    int level = 0;
    if (data == 1) {
        level = 2;
    } else if (data == 2) {
        level = 1;
    } else if (data != 3 && data != 4) {
        return;
    }
    // Each SetCheck invalidates the list, so drawing is held back until all rows are done. The
    // Enable call at the end then repaints it.
    if (list_.IsWindow()) list_.SendMessage(WM_SETREDRAW, FALSE, 0);
    const auto& rows = list_.Rows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // levels_ has no entry for row 0, hence the shift by one. Row 0 is not set here, as
        // SetCheck keeps it in step.
        const bool on = i - 1 < levels_.size() && levels_[i - 1] >= level;
        for (int column : {1, 2}) {
            if (list_.HasBox(i, column)) list_.SetCheck(i, column, on);
        }
    }
    if (list_.IsWindow()) list_.SendMessage(WM_SETREDRAW, TRUE, 0);
    list_.Enable(false);
}

// Rebuilds the list for a component from the settings copy. Pass storeShown as true only when the
// rows on screen hold edits worth keeping, as on a change in the component combo.
void CReportPropertyPage::ShowComponent(int component, bool storeShown) {
    if (list_.IsWindow()) {
        std::wstring header =
            LoadText(component == 5 || component == 6 ? kAuditColumnText : kReportsColumnText);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = header.data();
        list_.SendMessage(LVM_SETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    }
    const LRESULT count = SendDlgItemMessage(kComponentCombo, CB_GETCOUNT, 0, 0);
    LRESULT found = CB_ERR;
    for (LRESULT i = 0; i < count; ++i) {
        if (SendDlgItemMessage(kComponentCombo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) ==
            component) {
            found = i;
        }
    }
    const ComponentEntry* entry = FindComponent(component);
    // A component that the product lacks, and so is not in the combo, leaves the rows and
    // component_ as they were.
    if (found == CB_ERR || entry == nullptr) return;
    SendDlgItemMessage(kComponentCombo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    // Has to run before component_, the rows and the severity combo change, because StoreList
    // reads all three and would otherwise save one component's choices under another.
    if (storeShown) StoreList(0);
    component_ = component;
    list_.RemoveRows();
    levels_.clear();
    // Row 0 starts ticked in both columns, and AddRow clears a tick as soon as an event row
    // arrives without it.
    list_.AddRow(LoadText(kAllEventsText), 3, 0,
                 CReportListView::kReportsPresent | CReportListView::kReportsTicked |
                     CReportListView::kLogPresent | CReportListView::kLogTicked);

    const EventStore& store = (settings_.*(entry->field)).Effective();
    // The custom flag outranks the stored number. Without the flag a stored 3 selects the item
    // with data 4, and both values lead to all events being ticked.
    LRESULT severity = store.UseCustomEvents      ? kCustomSeverity
                       : store.EventSeverity == 3 ? 4
                                                  : store.EventSeverity;
    const LRESULT items = SendDlgItemMessage(kSeverityCombo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < items; ++i) {
        if (SendDlgItemMessage(kSeverityCombo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) ==
            severity) {
            SendDlgItemMessage(kSeverityCombo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
    }
    for (const EventRow& row : kEventRows) {
        if ((row.components & C(component)) == 0) continue;
        bool reports = false;
        bool log = false;
        // An event with no stored entry is shown unticked. There is no early exit, so the last of
        // several entries for the same type counts.
        for (const auto& params : store.CustomEvents) {
            if (params && params->EventType == row.type) {
                reports = params->WriteToReports;
                log = params->WriteToEventLog;
            }
        }
        std::uint32_t flags = CReportListView::kReportsPresent;
        if (reports) flags |= CReportListView::kReportsTicked;
        if (row.eventLog) {
            flags |= CReportListView::kLogPresent;
            if (log) flags |= CReportListView::kLogTicked;
        }
        const UINT text = component == 2 && row.scriptText != 0 ? row.scriptText : row.text;
        list_.AddRow(LoadText(text), row.level, row.type, flags);
        levels_.push_back(row.level);
    }
    // levels_ is still in the order of adding here, which is what SortRows expects.
    list_.SortRows(levels_);
    // The levels follow the rows' new order.
    std::vector<int> sorted;
    // Both the component and the type must match, as a type's level can depend on the component:
    // 0x2016 is level 0 for component 2 but level 2 for 12. With levels in the old order,
    // ApplySeverity would tick the wrong rows.
    for (std::size_t i = 1; i < list_.Rows().size(); ++i) {
        for (const EventRow& row : kEventRows) {
            if ((row.components & C(component)) != 0 && row.type == list_.Rows()[i].eventType) {
                sorted.push_back(row.level);
                break;
            }
        }
    }
    levels_ = std::move(sorted);
    // For a preset this replaces the ticks just loaded from the custom events, so the list shows
    // what the preset means.
    ApplySeverity(SelectedData(kSeverityCombo));
}

LRESULT CReportPropertyPage::OnComponent(WORD, WORD, HWND, BOOL&) {
    const LRESULT data = SelectedData(kComponentCombo);
    if (data != CB_ERR) ShowComponent(static_cast<int>(data), true);
    return 0;
}

LRESULT CReportPropertyPage::OnSeverity(WORD, WORD, HWND, BOOL&) {
    SetDirty(true);
    // Going from a preset to the custom choice keeps the preset's ticks as the starting point for
    // the user's own selection.
    ApplySeverity(SelectedData(kSeverityCombo));
    return 0;
}

LRESULT CReportPropertyPage::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header == nullptr || header->idFrom != static_cast<UINT_PTR>(kEventList) ||
        header->code != static_cast<UINT>(NM_CUSTOMDRAW)) {
        handled = FALSE;
        return 0;
    }
    const LRESULT result = list_.CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lparam));
    // A dialog procedure's return value does not carry a notification's result. The list would not
    // see the drawing flags unless they were stored in DWLP_MSGRESULT.
    SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return result;
}

LRESULT CReportPropertyPage::OnToggled(UINT, WPARAM, LPARAM, BOOL&) {
    SetDirty(true);
    return 0;
}

// Takes 0 for the component on screen. The rows and the severity are read from the controls, so
// another code would receive the shown component's choices.
void CReportPropertyPage::StoreList(int component) {
    if (component == 0) component = component_;
    const ComponentEntry* entry = FindComponent(component);
    if (entry == nullptr) return;
    EventStore& store = InForce(settings_.*(entry->field));
    const LRESULT severity = SelectedData(kSeverityCombo);
    // Custom, and also no selection, is saved as 3, while the presets keep their item data of 4, 2
    // or 1.
    store.EventSeverity =
        severity == kCustomSeverity || severity == CB_ERR ? 3 : static_cast<LONG>(severity);
    store.UseCustomEvents = severity == kCustomSeverity;
    const auto& rows = list_.Rows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const bool reports = list_.IsChecked(i, 1);
        const bool log = list_.IsChecked(i, 2);
        bool found = false;
        for (auto& params : store.CustomEvents) {
            if (params && params->EventType == rows[i].eventType) {
                params->WriteToReports = reports;
                params->WriteToEventLog = log;
                found = true;
            }
        }
        // An entry is created only when there is a tick to record, since a missing entry already
        // reads as unticked. An existing entry is updated even when both ticks are off.
        if (!found && (reports || log)) {
            store.CustomEvents.push_back(
                boost::make_shared<EventStore::EventParams>(rows[i].eventType, reports, log));
        }
    }
}

bool CReportPropertyPage::StorePageData() {
    // Only the component on screen needs storing here, because OnComponent saved the others when
    // the user moved away from them. Without a window the settings go out as they were given.
    if (IsWindow()) StoreList(0);
    return StoreAppSection(m_hWnd, connection(), 4,
                           std::function<void(Settings::ReportingSettings&)>(
                               [this](Settings::ReportingSettings& record) {
                                   for (const StoreField field : kEditedFields) {
                                       // Copies the whole field with its lock and policy value,
                                       // because StoreList may have written to either value.
                                       record.*field = settings_.*field;
                                   }
                               }));
}

bool CReportPropertyPage::ApplySettings() { return SendAppSection(m_hWnd, connection(), 4); }

// ---- The additional page.

CReportAdditionalPage::CReportAdditionalPage(const ConnectionHolder& connection, int* cleanPages,
                                             int* pages)
    : CSmartPropertyPage(IDD, connection, cleanPages, pages, 0, GUID_NULL) {}

// Each period's edit box and spin share one lock, apart from that of the tick box, and the browse
// button follows the folder's lock. Before the window exists the values wait in the members until
// OnInitDialog shows them.
void CReportAdditionalPage::SetSettings(const Settings::ReportingSettings& settings) {
    SetPolicyLock(kTaskPeriodBox, settings.UseTaskJournalsStorePeriod.locked);
    SetPolicyLock(kTaskPeriod, settings.TaskJournalsStorePeriod.locked);
    SetPolicyLock(kTaskPeriodSpin, settings.TaskJournalsStorePeriod.locked);
    SetPolicyLock(kAuditPeriodBox, settings.UseAuditStorePeriod.locked);
    SetPolicyLock(kAuditPeriod, settings.AuditStorePeriod.locked);
    SetPolicyLock(kAuditPeriodSpin, settings.AuditStorePeriod.locked);
    SetPolicyLock(kFolder, settings.JournalsStoreFolder.locked);
    SetPolicyLock(kBrowse, settings.JournalsStoreFolder.locked);
    useTaskPeriod_ = settings.UseTaskJournalsStorePeriod.Effective();
    taskPeriod_ = settings.TaskJournalsStorePeriod.Effective();
    useAuditPeriod_ = settings.UseAuditStorePeriod.Effective();
    auditPeriod_ = settings.AuditStorePeriod.Effective();
    folder_ = settings.JournalsStoreFolder.Effective();
    if (IsWindow()) {
        ModifiedStateGuard guard(*this);
        ShowValues();
        UpdateDependents();
    }
}

LRESULT CReportAdditionalPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                            BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    for (int spin : {kTaskPeriodSpin, kAuditPeriodSpin}) {
        SendDlgItemMessage(spin, UDM_SETRANGE32, kMinDays, kMaxDays);
    }
    ShowValues();
    UpdateDependents();
    SendDlgItemMessage(kWarningIcon, STM_SETICON,
                       reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)));
    // Until this is set, change notices that come from creating and filling the controls do not
    // mark the page as changed.
    initialised_ = true;
    SetDirty(false);
    return TRUE;
}

void CReportAdditionalPage::ShowValues() {
    // Setting an edit control's text sends EN_CHANGE at once, from inside the call. The flag makes
    // OnEditChange ignore those notices.
    settingText_ = true;
    CheckDlgButton(kTaskPeriodBox, useTaskPeriod_ ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kAuditPeriodBox, useAuditPeriod_ ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(kTaskPeriod, static_cast<UINT>(taskPeriod_), FALSE);
    SetDlgItemInt(kAuditPeriod, static_cast<UINT>(auditPeriod_), FALSE);
    SetDlgItemText(kFolder, folder_.c_str());
    settingText_ = false;
}

void CReportAdditionalPage::UpdateDependents() {
    const bool task = IsDlgButtonChecked(kTaskPeriodBox) == BST_CHECKED;
    EnableControl(kTaskPeriod, task);
    EnableControl(kTaskPeriodSpin, task);
    const bool audit = IsDlgButtonChecked(kAuditPeriodBox) == BST_CHECKED;
    EnableControl(kAuditPeriod, audit);
    EnableControl(kAuditPeriodSpin, audit);
}

LRESULT CReportAdditionalPage::OnBox(WORD, WORD, HWND, BOOL&) {
    if (initialised_) SetDirty(true);
    UpdateDependents();
    return 0;
}

LRESULT CReportAdditionalPage::OnBrowse(WORD, WORD, HWND, BOOL&) {
    // The name is passed only for a remote connection. A local or absent connection gives an empty
    // name.
    const std::wstring computer =
        connection() && !connection()->IsLocal() ? connection()->GetComputerName() : L"";
    const std::wstring folder =
        BrowseForFolder(m_hWnd, LoadText(kFolderTitle), computer, true, L"");
    if (folder.empty()) return 0;
    // settingText_ is not raised here on purpose of effect: the resulting EN_CHANGE goes through
    // OnEditChange, which marks the page as changed.
    SetDlgItemText(kFolder, folder.c_str());
    return 0;
}

LRESULT CReportAdditionalPage::OnEditChange(WORD, WORD id, HWND, BOOL& handled) {
    if (id != kTaskPeriod && id != kAuditPeriod && id != kFolder) {
        handled = FALSE;
        return 0;
    }
    if (settingText_ || !initialised_) return 0;
    SetDirty(true);
    if (id != kFolder) {
        // The flag is up around the call so that a change to the field made inside it does not
        // come back here as another edit.
        settingText_ = true;
        GetClampedInt(id, kMinDays, kMaxDays);
        settingText_ = false;
    }
    return 0;
}

void CReportAdditionalPage::ReadControls() {
    useTaskPeriod_ = IsDlgButtonChecked(kTaskPeriodBox) == BST_CHECKED;
    useAuditPeriod_ = IsDlgButtonChecked(kAuditPeriodBox) == BST_CHECKED;
    const auto number = [this](int id) {
        wchar_t text[10] = {};
        GetDlgItemTextW(m_hWnd, id, text, 10);
        // Nine digits at most fit the buffer, so the number cannot overflow a long. Empty or
        // non-numeric text reads as 0 and becomes 1, and 999 becomes 365.
        return std::clamp(static_cast<int>(std::wcstol(text, nullptr, 10)), kMinDays, kMaxDays);
    };
    taskPeriod_ = number(kTaskPeriod);
    auditPeriod_ = number(kAuditPeriod);
    // One character more than the text length makes room for the terminator, and the resize below
    // cuts the string to what was really copied.
    std::wstring value(static_cast<std::size_t>(::GetWindowTextLengthW(GetDlgItem(kFolder))) + 1,
                       L'\0');
    value.resize(static_cast<std::size_t>(
        GetDlgItemTextW(m_hWnd, kFolder, value.data(), static_cast<int>(value.size()))));
    if (value.size() > kMaxText) value.resize(kMaxText);
    folder_ = value;
}

// Checks the folder before the page may be left. On a bad path it shows the error, puts the focus
// in the field and returns false, with folder_ still as typed. On success folder_ holds the
// normalized path.
bool CReportAdditionalPage::OnKillActive() {
    ReadControls();
    const std::wstring normalized = NormalizeFolderPath(folder_);
    VLSTD::StringValidators::PathValidator<wchar_t> validator(
        static_cast<unsigned>(PathCheckOptions(normalized)), 0);
    if (!validator.Validate(normalized)) {
        ShowPathError(m_hWnd, validator.errorCode());
        ::SetFocus(GetDlgItem(kFolder));
        return false;
    }
    // The field is rewritten only when normalizing changed the text, with the flag up so that this
    // does not count as an edit by the user.
    if (!folder_.empty() && normalized != folder_) {
        settingText_ = true;
        SetDlgItemText(kFolder, normalized.c_str());
        settingText_ = false;
    }
    folder_ = normalized;
    return true;
}

bool CReportAdditionalPage::StorePageData() {
    if (IsWindow()) ReadControls();
    std::wstring folder = folder_;
    // A non-empty folder is stored with a closing separator: D:\Reports becomes D:\Reports\, a
    // path already ending in either slash is kept, and an empty one stays empty.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    // The function passed here refers to the local folder string, so it has to be run before this
    // method returns and must not be kept for later.
    return StoreAppSection(
        m_hWnd, connection(), 4,
        std::function<void(Settings::ReportingSettings&)>([&](Settings::ReportingSettings& record) {
            // Only the ordinary values are written, so the locks and policy values in the record
            // stay as they are.
            record.UseTaskJournalsStorePeriod.value = useTaskPeriod_;
            record.TaskJournalsStorePeriod.value = static_cast<unsigned short>(taskPeriod_);
            record.UseAuditStorePeriod.value = useAuditPeriod_;
            record.AuditStorePeriod.value = static_cast<unsigned short>(auditPeriod_);
            record.JournalsStoreFolder.value = folder;
        }));
}

bool CReportAdditionalPage::ApplySettings() { return SendAppSection(m_hWnd, connection(), 4); }

}  // namespace Orvex
