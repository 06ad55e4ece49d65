/*
 * Keeps statistics as rows of its own, apart from the list view that shows them, and fills them
 * from task records. CStatListView remembers which list item shows each row, so a value can be set
 * while its row's group is hidden. TaskStatisticsTable adds the rows of a task type, decodes each
 * VARIANT into that type's record and writes the numbers by row position when the record differs
 * from the last one. Clear also forgets the hidden groups, so building rows must be followed by
 * ApplyView. A BSTR replaces the table with one line of text.
 */
#include "stat_list_view.h"

#include "module.h"

#include "datastruct/record_io.h"

#include "controls/common_controls.h"
#include "controls/list_view.h"
#include "user/control_messages.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <algorithm>
#include <exception>

namespace Orvex::TreePane {
namespace {

constexpr int kValueColumnWidth = 80;

std::wstring NumberText(int number) { return std::to_wstring(number); }

}  // namespace

CStatListView::~CStatListView() { FreeBoldFont(); }

// Runs from WM_DESTROY and again from the destructor; the handle is set to null so that the second
// call deletes nothing.
void CStatListView::FreeBoldFont() {
    if (boldFont_ != nullptr) ::DeleteObject(boldFont_);
    boldFont_ = nullptr;
    boldSelected_ = false;
}

LRESULT CStatListView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    FreeBoldFont();
    handled = FALSE;
    return 0;
}

BOOL CStatListView::SubclassWindow(HWND hwnd) {
    if (!CWindowImplBase::SubclassWindow(hwnd)) return FALSE;
    // A window that already exists has had its WM_CREATE, so OnCreate will not run for it and the
    // columns are set up here.
    Reset();
    return TRUE;
}

LRESULT CStatListView::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The control must process WM_CREATE before Reset sends it column and style messages. A result
    // of -1 means that creation failed, so there is no list to set up.
    const LRESULT result = DefWindowProc();
    if (result != -1) Reset();
    handled = TRUE;
    return result;
}

LRESULT CStatListView::OnMouseWheel(UINT message, WPARAM wparam, LPARAM lparam, BOOL&) {
    return DefWindowProc(message, wparam, lparam);
}

LRESULT CStatListView::OnReflectedNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header == nullptr || header->code != NM_CUSTOMDRAW) {
        handled = FALSE;
        return 0;
    }
    return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lparam));
}

// Leaves exactly two columns whatever the control had before: existing ones are rewritten, absent
// ones inserted, surplus ones deleted. The rows and the hidden groups are lost.
void CStatListView::Reset() {
    Clear();
    CListViewCtrl list = List();
    list.SetExtendedListViewStyle(LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const std::wstring name = LoadText(5111);
    const std::wstring value = LoadText(5112);
    const int columns = list.GetHeader().GetItemCount();
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<LPWSTR>(name.c_str());
    if (columns > 0) {
        list.SetColumn(0, &column);
    } else {
        list.InsertColumn(0, &column);
    }
    column.pszText = const_cast<LPWSTR>(value.c_str());
    if (columns > 1) {
        list.SetColumn(1, &column);
    } else {
        list.InsertColumn(1, &column);
    }
    // Deletes from the right, because removing a column shifts the indexes of those after it.
    for (int i = list.GetHeader().GetItemCount() - 1; i >= 2; --i) list.DeleteColumn(i);
    FitColumns();
}

// Every group counts as listed afterwards. Without a window only the stored rows are dropped.
void CStatListView::Clear() {
    rows_.clear();
    hiddenGroups_.clear();
    if (m_hWnd != nullptr) List().DeleteAllItems();
}

void CStatListView::InsertItem(Row& row, int index) {
    CListViewCtrl list = List();
    row.item = list.InsertItem(index, row.name.c_str());
    // The temporary string from NumberText lives until the end of this full expression, so its
    // pointer stays valid during the call.
    list.SetItemText(row.item, 1,
                     row.text.empty() ? NumberText(row.number).c_str() : row.text.c_str());
}

// Returns the position in rows_, which SetNumber and SetText expect; it is not the list item's
// index. With three hidden rows before it, a new row has index 3, but the control appends it as
// item 0 and InsertItem stores that 0 in row.item.
int CStatListView::AddRow(const std::wstring& name, bool highlight, int group, bool redraw) {
    const int index = static_cast<int>(rows_.size());
    Row row;
    row.name = name;
    row.group = group;
    row.highlight = highlight;
    if (Listed(group) && m_hWnd != nullptr) InsertItem(row, index);
    rows_.push_back(std::move(row));
    if (redraw) FitHeight();
    return index;
}

// The number is stored even when the row is not listed and appears once its group is listed again.
// Clearing the text matters, since a non-empty text would take precedence over the number at the
// next listing. An index out of range is ignored.
void CStatListView::SetNumber(int row, int number) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    Row& r = rows_[static_cast<std::size_t>(row)];
    r.text.clear();
    r.number = number;
    if (Listed(r.group) && r.item >= 0) List().SetItemText(r.item, 1, NumberText(number).c_str());
}

void CStatListView::SetText(int row, const std::wstring& text) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    Row& r = rows_[static_cast<std::size_t>(row)];
    r.text = text;
    if (Listed(r.group) && r.item >= 0) List().SetItemText(r.item, 1, text.c_str());
}

void CStatListView::SetGroupVisible(int group, bool visible, bool fitHeight) {
    // Both set operations tell whether the set changed, so asking for the state a group already
    // has does not rebuild the list.
    const bool changed =
        visible ? hiddenGroups_.erase(group) != 0 : hiddenGroups_.insert(group).second;
    if (!changed) return;
    // Relists from the start, because hiding rows renumbers the items after them. With 3 rows in
    // group 0 followed by 13 in group 1, hiding group 1 leaves items 0 to 2 and gives the other 13
    // rows item -1, which keeps the setters from touching the control for them.
    List().DeleteAllItems();
    int index = 0;
    for (Row& row : rows_) {
        row.item = -1;
        if (!Listed(row.group)) continue;
        InsertItem(row, index++);
    }
    if (fitHeight) FitHeight();
    FitColumns();
}

// The value column has a fixed width and the name column takes the rest: a client width of 300
// gives 220 and 80.
void CStatListView::FitColumns() {
    RECT client{};
    GetClientRect(&client);
    CListViewCtrl list = List();
    list.SetColumnWidth(0, client.right - client.left - kValueColumnWidth);
    list.SetColumnWidth(1, kValueColumnWidth);
}

void CStatListView::FitHeight() {
    CListViewCtrl list = List();
    list.SetColumnWidth(1, 32767);
    const SIZE view = list.ApproximateViewRect(-1, -1, list.GetItemCount() - 1);
    RECT window{};
    RECT client{};
    GetWindowRect(&window);
    GetClientRect(&client);
    // The height outside the client area is added back, because SetWindowPos takes the outer size.
    // A window of 200 with a client height of 196 gives a frame of 4; with a view of 150 the new
    // height is 4 + 150 + 2 = 156.
    const int frame = (window.bottom - window.top) - (client.bottom - client.top);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left, frame + view.cy + 2,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    list.SetColumnWidth(1, kValueColumnWidth);
}

// Custom drawing arrives in stages, and each answer asks for the next: the list's stage requests
// items, the item's stage requests subitems and a call after painting. Colour and font are set at
// the subitem stage, and the font is put back after the item.
LRESULT CStatListView::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    if (draw == nullptr) return CDRF_DODEFAULT;
    const DWORD stage = draw->nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (stage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        const int item = static_cast<int>(draw->nmcd.dwItemSpec);
        // The item index is matched against row.item, so hidden rows with -1 are not found. The
        // test uses the number even when the row shows a text.
        const auto found = std::find_if(rows_.begin(), rows_.end(), [item](const Row& row) {
            return row.item == item && row.highlight && row.number != 0;
        });
        if (found == rows_.end()) return CDRF_DODEFAULT;
        draw->clrText = highlightColor_;
        // The font is selected once per item: boldSelected_ is still set when the second column is
        // drawn, so previousFont_ is not overwritten with the bold font itself. If no bold font
        // can be made, the row is drawn in the highlight colour only.
        if (boldDrawing_ && !boldSelected_) {
            if (boldFont_ == nullptr) {
                LOGFONTW font{};
                const auto listFont = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
                if (::GetObjectW(
                        listFont != nullptr ? listFont : ::GetStockObject(DEFAULT_GUI_FONT),
                        sizeof font, &font) != 0) {
                    font.lfWeight = FW_BOLD;
                    boldFont_ = ::CreateFontIndirectW(&font);
                }
            }
            if (boldFont_ != nullptr) {
                previousFont_ = ::SelectObject(draw->nmcd.hdc, boldFont_);
                boldSelected_ = true;
                return CDRF_NEWFONT;
            }
        }
        return CDRF_DODEFAULT;
    }
    // Puts the earlier font back into the device context, so the items drawn next are not bold as
    // well.
    if (stage == CDDS_ITEMPOSTPAINT && boldSelected_) {
        ::SelectObject(draw->nmcd.hdc, previousFont_);
        boldSelected_ = false;
    }
    return CDRF_DODEFAULT;
}

// The statistics table.

namespace {

struct RowText {
    UINT text;
    bool highlight;
};

// The order of these tables is the order of the values: the Write overloads give value n to row n,
// counting the short table first and then the full one. A row added or moved here needs the same
// change in the matching Write.
constexpr RowText kIcapShort[] = {{5166, true}, {5167, true}, {5168, true}};
constexpr RowText kIcapFull[] = {{5180, false}, {5181, false}, {5182, false}, {5183, false},
                                 {5184, false}, {5185, false}, {5186, false}, {5187, false},
                                 {5188, false}, {5189, false}, {5190, false}, {5191, false},
                                 {5192, false}};
constexpr RowText kNubisShort[] = {{5223, false}, {5224, true}, {5225, false}};
constexpr RowText kNubisFull[] = {{5186, false}, {5189, false}, {5188, false},
                                  {5180, false}, {5182, false}, {5184, false}};
constexpr RowText kAppControl[] = {{5226, true}, {5227, false}, {5185, false}, {5228, false}};
constexpr RowText kIntegrity[] = {{5256, false}, {5257, false}, {5258, true}};
constexpr RowText kRuleGenerator[] = {
    {5251, false}, {5252, false}, {5253, false}, {5254, false}, {5255, true}};

constexpr ULONG kIcapTask = 514;
constexpr ULONG kNubisTask = 4102;
constexpr ULONG kAppControlTask = 4103;
constexpr ULONG kIntegrityTask = 8195;
constexpr ULONG kRuleGeneratorTask = 8196;

template <std::size_t N>
void AddRows(CStatListView& list, const RowText (&rows)[N], int group) {
    // No height fitting per row, since the rows are added in bulk.
    for (const RowText& row : rows) list.AddRow(LoadText(row.text), row.highlight, group, false);
}

int AsNumber(ULONG value) { return static_cast<int>(value); }

}  // namespace

void TaskStatisticsTable::SetTaskType(ULONG type) {
    taskType_ = type;
    BuildRows();
    ApplyView();
}

void TaskStatisticsTable::ToggleFullView() {
    fullView_ = !fullView_;
    BuildRows();
    ApplyView();
}

// Needed whenever the rows are rebuilt: new rows start at 0, and a remembered record equal to the
// next one would make WriteIfChanged skip it and leave those zeros standing.
void TaskStatisticsTable::ForgetRecords() {
    nubis_ = {};
    icap_ = {};
    appControl_ = {};
    ruleGenerator_ = {};
    integrity_ = {};
}

// Short rows go into group 0 and the additional ones into group 1, which ApplyView hides or lists.
// An unknown task type leaves the list empty.
void TaskStatisticsTable::BuildRows() {
    if (list_ == nullptr) return;
    list_->Clear();
    rowsBuilt_ = true;
    ForgetRecords();
    switch (taskType_) {
        case kIcapTask:
            AddRows(*list_, kIcapShort, 0);
            AddRows(*list_, kIcapFull, 1);
            break;
        case kNubisTask:
            AddRows(*list_, kNubisShort, 0);
            AddRows(*list_, kNubisFull, 1);
            break;
        case kAppControlTask:
            AddRows(*list_, kAppControl, 0);
            break;
        case kIntegrityTask:
            AddRows(*list_, kIntegrity, 0);
            break;
        case kRuleGeneratorTask:
            AddRows(*list_, kRuleGenerator, 0);
            break;
        default:
            break;
    }
}

void TaskStatisticsTable::ApplyView() {
    if (list_ != nullptr) list_->SetGroupVisible(1, fullView_, false);
}

bool TaskStatisticsTable::SetStatistics(ULONG type, const VARIANT& statistics) {
    if (list_ == nullptr || statistics.vt == VT_EMPTY) return false;
    if (statistics.vt == VT_BSTR) {
        // Enters text mode once: Reset restores both columns, then the value column is removed and
        // a single row is added to hold the text.
        if (!textMode_ || !rowsBuilt_) {
            textMode_ = true;
            rowsBuilt_ = true;
            list_->Reset();
            list_->Clear();
            list_->List().DeleteColumn(1);
            list_->AddRow(L"", false, 0, false);
            lastText_.clear();
        }
        const std::wstring text = statistics.bstrVal != nullptr ? statistics.bstrVal : L"";
        if (text != lastText_) {
            lastText_ = text;
            CListViewCtrl list = list_->List();
            list.SetItemText(0, 0, text.c_str());
            RECT client{};
            list_->GetClientRect(&client);
            const int measured = list.GetStringWidth(text.c_str()) + 20;
            // At least 218 wide, but the client width less 2 has the last word. In a client of
            // 300, a text measuring 100 gives max(218, 120) = 218, and one measuring 400 gives
            // min(420, 298) = 298.
            int width = std::max(218, measured);
            width = std::min(width, static_cast<int>(client.right - client.left) - 2);
            list.SetColumnWidth(0, width);
        }
        return false;
    }
    taskType_ = type;
    // Coming from text mode, Reset brings back the value column that was deleted there.
    if (textMode_ || !rowsBuilt_) {
        textMode_ = false;
        rowsBuilt_ = true;
        list_->Reset();
        BuildRows();
        ApplyView();
        // This call's values are shown at once; a finished task sends no further record.
        WriteValues(statistics);
        return true;
    }
    WriteValues(statistics);
    return false;
}

// A value that cannot be decoded, whether by a false result or an exception, leaves the numbers
// shown and the last record as they were.
template <class Record>
void TaskStatisticsTable::WriteIfChanged(const VARIANT& statistics, Record& last) {
    Record record{};
    try {
        if (!FromVariant(statistics, record)) return;
    } catch (const std::exception&) {
        return;
    }
    if (record == last) return;
    last = record;
    Write(record);
}

// The task type decides which record the VARIANT is decoded as; the record's type then selects the
// Write overload.
void TaskStatisticsTable::WriteValues(const VARIANT& statistics) {
    switch (taskType_) {
        case kIcapTask:
            WriteIfChanged(statistics, icap_);
            break;
        case kNubisTask:
            WriteIfChanged(statistics, nubis_);
            break;
        case kAppControlTask:
            WriteIfChanged(statistics, appControl_);
            break;
        case kIntegrityTask:
            WriteIfChanged(statistics, integrity_);
            break;
        case kRuleGeneratorTask:
            WriteIfChanged(statistics, ruleGenerator_);
            break;
        default:
            break;
    }
}

// The display order of the counter keys must follow kIcapShort and then kIcapFull, as rows are
// filled by position.
void TaskStatisticsTable::Write(const IcapTaskStatistics& record) {
    int row = 0;
    for (const std::uint32_t key : kScanCounterDisplayOrder) {
        list_->SetNumber(row++, AsNumber(ScanCounterByKey(record.Scan, key)));
    }
}

// The first three values fill the short rows and the other six the full ones; they are written in
// the short view too.
void TaskStatisticsTable::Write(const NubisTaskStatistics& r) {
    const ULONG values[] = {r.FileRequestsSent, r.UntrustedVerdicts, r.RequestErrors,
                            r.Disinfected,      r.Deleted,           r.BackedUp,
                            r.NotDisinfected,   r.NotDeleted,        r.NotBackedUp};
    int row = 0;
    for (const ULONG value : values) list_->SetNumber(row++, AsNumber(value));
}

void TaskStatisticsTable::Write(const AppControlTaskStatistics& r) {
    const ULONG values[] = {r.ProcessesBlocked, r.StartsAllowed, r.ProcessingErrors,
                            r.AverageRequestTime};
    int row = 0;
    for (const ULONG value : values) list_->SetNumber(row++, AsNumber(value));
}

void TaskStatisticsTable::Write(const CheckAppIntegrityTaskStatistics& r) {
    const ULONG values[] = {r.FilesChecked, r.ModulesConfirmed, r.ModulesViolated};
    int row = 0;
    for (const ULONG value : values) list_->SetNumber(row++, AsNumber(value));
}

void TaskStatisticsTable::Write(const RuleGeneratorTaskStatistics& r) {
    const ULONG values[] = {r.FilesProcessed, r.CertificateRules, r.HashRules, r.PathRules,
                            r.RuleErrors};
    int row = 0;
    for (const ULONG value : values) list_->SetNumber(row++, AsNumber(value));
}

}  // namespace Orvex::TreePane
