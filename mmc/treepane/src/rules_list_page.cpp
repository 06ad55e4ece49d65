// The rule list page: rows made on request from the settings record, the rule dialogs for adding
// and editing, and deletion after a question.
#include "rules_list_page.h"

#include "module.h"
#include "new_state_page.h"
#include "rule_dialogs.h"
#include "ui_utils.h"

#include "localizer/task_settings_readers.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/message_box.h"
#include "user/paint.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>
#include <vector>

namespace Orvex::TreePane {
namespace {

using Settings::ApplicationControlRule;

// Shows the application-control rules in a list that asks for its cell texts, and lets the user
// add, edit and delete them. SetData reads the record into settings_, and GetSettings hands it
// back with the changes made here. Rules picks the list that is both shown and changed, so row
// numbers are positions in it, and each change in its length must be passed on through
// SetItemCount. Links, keys and double clicks lead to the same add, edit and delete methods.
constexpr WORD kDialogId = 268;
constexpr int kLinkBoxId = 411;
constexpr int kAddLinkId = 410;
constexpr int kDefaultRulesLinkId = 408;
constexpr int kEditLinkId = 324;
constexpr int kDeleteLinkId = 325;
constexpr int kTestLinkId = 326;
constexpr UINT kDeleteQuestion = 5248;
constexpr UINT kCaption = 5051;
constexpr COLORREF kWhite = RGB(255, 255, 255);

struct Column {
    UINT header;
    int width;
};
// The position here is also the subitem number given to RuleCellText, so a change of order must be
// made in its cases 0 to 6 too.
constexpr Column kColumns[] = {{5231, 100}, {5234, 100}, {5232, 100}, {5236, 100},
                               {5235, 100}, {5230, 300}, {5233, 100}};

// Maps consecutive codes to consecutive texts: code 2 in the range 1 to 3 with first text 5239
// loads 5240. A code outside the range gives an empty text.
std::wstring TextOfCode(LONG code, LONG first, LONG last, UINT firstText) {
    if (code < first || code > last) return std::wstring();
    return LoadText(firstText + static_cast<UINT>(code - first));
}

HINSTANCE DialogInstance() {
    const HINSTANCE instance = GetResourceInstance();
    // The resource instance may lack this dialog; the module's own instance is then used to create
    // it.
    if (::FindResourceW(instance, MAKEINTRESOURCEW(kDialogId), RT_DIALOG) != nullptr) {
        return instance;
    }
    return GetModuleInstance();
}

}  // namespace

// The list view.

CRulesListView::~CRulesListView() {
    // Detaches the window procedure while the object still exists, so later messages to the list
    // do not reach a destroyed object.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) UnsubclassWindow();
}

// Posts instead of calling, so the list finishes its mouse message before the parent opens a modal
// dialog.
LRESULT CRulesListView::OnDoubleClick(UINT, WPARAM, LPARAM, BOOL&) {
    ::PostMessageW(GetParent(), WM_RULE_LIST_DBLCLK, 0, 0);
    return 0;
}

// Answers the message here, which keeps it from the list's default handling and so from the
// parent.
LRESULT CRulesListView::OnContextMenu(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

// Cell texts.

std::wstring RuleKindText(LONG kind) { return TextOfCode(kind, 1, 3, 5239); }

std::wstring RuleCellText(const ApplicationControlRule& rule, int column) {
    switch (column) {
        case 0:
            return TextOfCode(rule.ActionOfRule.code, 1, 2, 5237);
        case 1:
            return SidToAccountName(rule.UserOrGroupOfRule);
        case 2:
            return RuleKindText(rule.TypeOfRule.code);
        case 3:
            return LoadText(rule.RuleExcludes.empty() ? 5137 : 5136);
        case 4:
            return TextOfCode(rule.TargetTypeOfRule.code, 1, 2, 5245);
        case 5:
            return rule.NameOfRule;
        case 6:
            return TextOfCode(rule.OriginTypeOfRule.code, 1, 3, 5242);
        default:
            return std::wstring();
    }
}

void CopyCellText(const std::wstring& text, wchar_t* buffer, int size) {
    if (buffer == nullptr || size < 1) return;
    // One place is kept for the terminator. Ten characters into a buffer of 8 give room 7: seven
    // are copied, and the last three of them become dots, leaving four characters of the text.
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    const std::size_t count = std::min(text.size(), room);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = L'\0';
    // Dots only where they fit before the terminator with a character left of them.
    if (text.size() > room && room >= 3) std::fill_n(buffer + room - 3, 3, L'.');
}

// The page.

CRulesListPage::CRulesListPage()
    : CSmartDialog(kDialogId), CLinksCollection<CRulesListPage>(kLinkColor) {}

CRulesListPage::~CRulesListPage() {
    // The window is destroyed before the brush and background are freed, because its painting uses
    // both.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    background_.Free();
    if (whiteBrush_ != nullptr) ::DeleteObject(whiteBrush_);
}

HWND CRulesListPage::CreatePage(HWND parent) {
    return CreateIn(DialogInstance(), kDialogId, parent, 0);
}

// Returns a reference to the policy's list when the collection is locked and to the own list
// otherwise. Callers change the rules through it, so additions and deletions affect the list on
// display.
Settings::SharedList<ApplicationControlRule>& CRulesListPage::Rules() {
    auto& collection = settings_.RuleCollection;
    return collection.locked ? collection.policyValue : collection.value;
}

LRESULT CRulesListPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    if (const HWND list = ::GetDlgItem(m_hWnd, kListId); list != nullptr) {
        // The list's rectangle is kept in the page's client coordinates as the starting layout
        // from which OnSize calculates.
        rulesList_.SubclassWindow(list);
        ::GetWindowRect(list, &listRect_);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&listRect_), 2);
        rulesList_.List().SetExtendedListViewStyle(LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP,
                                                   LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
        int index = 0;
        for (const Column& column : kColumns) {
            rulesList_.List().InsertColumn(index, LoadText(column.header).c_str(), LVCFMT_LEFT,
                                           column.width, index);
            ++index;
        }
        ResetList();
        // What stands below the list moves with its bottom edge.
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            RECT rect{};
            ::GetWindowRect(child, &rect);
            ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
            if (rect.top >= listRect_.bottom) below_.push_back({child, POINT{rect.left, rect.top}});
        }
    }
    whiteBrush_ = ::CreateSolidBrush(kWhite);
    background_.Load(m_hWnd);
    // Adds the links by control id; OnLinkClicked receives the same ids.
    for (int id : {kAddLinkId, kDefaultRulesLinkId, kEditLinkId, kDeleteLinkId, kTestLinkId}) {
        AddLink(id, true);
    }
    return TRUE;
}

HRESULT CRulesListPage::Init(int taskType, IUnknown* callback) {
    taskType_ = taskType;
    // Drops the former task pad first, so a null callback leaves none and the links then do
    // nothing.
    taskPad_.reset();
    if (callback != nullptr) {
        static_cast<void>(callback->QueryInterface(IID_IVLTaskPad, taskPad_.put_void()));
    }
    return S_OK;
}

HRESULT CRulesListPage::SetData(const VARIANT&, const VARIANT& settings, const VARIANT&,
                                const VARIANT&, const wchar_t*, const wchar_t*) {
    if (settings.vt != VT_BSTR && taskType_ == kAppControlTaskType) {
        Settings::ApplicationControlSettings record;
        if (!ReadApplicationControlSettings(settings, record)) return E_INVALIDARG;
        // Compares with the record last received, not with the edited one, so receiving the same
        // data again does not discard the user's changes.
        if (hasData_ && record == received_) return S_OK;
        // settings_ must be assigned before the record is moved into received_, since the move may
        // empty it.
        settings_ = record;
        received_ = std::move(record);
        hasData_ = true;
    }
    ResetList();
    if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return S_OK;
}

void CRulesListPage::GetSettings(Settings::ApplicationControlSettings& settings) const {
    settings = settings_;
}

void CRulesListPage::ResetList() {
    if (rulesList_.m_hWnd == nullptr) return;
    // Goes through zero so that the list starts afresh even when the new count equals the old one,
    // then scrolls to the top.
    rulesList_.List().SetItemCount(0);
    rulesList_.List().SetItemCount(static_cast<int>(Rules().size()));
    rulesList_.List().EnsureVisible(0, FALSE);
}

void CRulesListPage::OnLinkClicked(int id) {
    if (!taskPad_) return;
    switch (id) {
        case kAddLinkId:
            AddRule();
            break;
        case kEditLinkId:
            EditSelectedRule();
            break;
        case kDeleteLinkId:
            DeleteSelectedRules();
            break;
        default:
            break;
    }
}

void CRulesListPage::AddRule() {
    CRulePropertiesDlg dialog;
    dialog.SetRule(ApplicationControlRule{});
    if (dialog.DoModal(m_hWnd) != IDOK) return;
    // The dialog's window is gone by now, so GetRule returns the copy that its OK handler stored.
    auto rule = boost::make_shared<ApplicationControlRule>();
    dialog.GetRule(*rule);
    rule->OriginTypeOfRule = Settings::OriginTypeEnumeration{2};
    auto& rules = Rules();
    rules.push_back(std::move(rule));
    if (rulesList_.m_hWnd == nullptr) return;
    const int last = static_cast<int>(rules.size()) - 1;
    rulesList_.List().SetItemCount(static_cast<int>(rules.size()));
    rulesList_.List().EnsureVisible(last, FALSE);
    // Clears the old selection so that the new rule alone is selected. Each search starts after
    // the row just cleared, so changing its state does not disturb the loop.
    for (int row = rulesList_.List().GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = rulesList_.List().GetNextItem(row, LVNI_SELECTED)) {
        rulesList_.List().SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    rulesList_.List().SetSelectionMark(-1);
    rulesList_.List().SetItemState(last, LVIS_SELECTED | LVIS_FOCUSED,
                                   LVIS_SELECTED | LVIS_FOCUSED);
}

void CRulesListPage::EditSelectedRule() {
    // Needs exactly one selected row; Enter or a double click with none or several does nothing.
    if (rulesList_.m_hWnd == nullptr || rulesList_.List().GetSelectedCount() != 1) return;
    const int row = rulesList_.List().GetNextItem(-1, LVNI_SELECTED);
    auto& rules = Rules();
    if (row < 0 || static_cast<std::size_t>(row) >= rules.size() || !rules[row]) return;
    CRulePropertiesDlg dialog;
    dialog.SetRule(*rules[row]);
    if (dialog.DoModal(m_hWnd) != IDOK) return;
    auto edited = boost::make_shared<ApplicationControlRule>();
    dialog.GetRule(*edited);
    // Compared before the origin is set, so pressing OK without a change keeps the rule and its
    // origin as they were.
    if (*edited == *rules[row]) return;
    edited->OriginTypeOfRule = Settings::OriginTypeEnumeration{2};
    // A new object replaces the old one instead of being written into it, so any other holder of
    // the old pointer keeps the rule it had.
    rules[row] = std::move(edited);
    rulesList_.List().RedrawItems(row, row);
}

void CRulesListPage::DeleteSelectedRules() {
    if (rulesList_.m_hWnd == nullptr || rulesList_.List().GetSelectedCount() == 0) return;
    if (MessageBoxW(m_hWnd, LoadText(kDeleteQuestion).c_str(), LoadText(kCaption).c_str(),
                    MB_ICONQUESTION | MB_YESNO) != IDYES) {
        return;
    }
    // The rows are collected first because their selection is cleared before anything is erased.
    // The list keeps selection by row number, and rules moving up into those rows would otherwise
    // appear selected.
    std::vector<int> rows;
    for (int row = rulesList_.List().GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = rulesList_.List().GetNextItem(row, LVNI_SELECTED)) {
        rows.push_back(row);
    }
    for (int row : rows) rulesList_.List().SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
    std::sort(rows.begin(), rows.end());
    auto& rules = Rules();
    // Goes from the last row to the first: with rows 1 and 3, erasing 1 first would move the rule
    // of row 3 to row 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (static_cast<std::size_t>(*it) < rules.size()) rules.erase(rules.begin() + *it);
    }
    rulesList_.List().SetSelectionMark(-1);
    rulesList_.List().SetItemCount(static_cast<int>(rules.size()));
}

LRESULT CRulesListPage::OnGetDispInfo(int, NMHDR* header, BOOL&) {
    auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
    // The list may ask for other item data, such as an image; only requests for text are answered.
    if ((info->item.mask & LVIF_TEXT) == 0) return 0;
    const auto& rules = Rules();
    const int row = info->item.iItem;
    std::wstring text;
    // A row beyond the rules or a null entry yields an empty cell, so a request made while the
    // count is changing is still answered.
    if (row >= 0 && static_cast<std::size_t>(row) < rules.size() && rules[row]) {
        text = RuleCellText(*rules[row], info->item.iSubItem);
    }
    CopyCellText(text, info->item.pszText, info->item.cchTextMax);
    return 0;
}

LRESULT CRulesListPage::OnKeyDown(int, NMHDR* header, BOOL& handled) {
    const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
    if (key->wVKey == VK_RETURN) {
        EditSelectedRule();
    } else if (key->wVKey == VK_DELETE) {
        DeleteSelectedRules();
    } else {
        // Other keys are passed on to further handlers.
        handled = FALSE;
    }
    return 0;
}

LRESULT CRulesListPage::OnListDoubleClick(UINT, WPARAM, LPARAM, BOOL&) {
    EditSelectedRule();
    return 0;
}

LRESULT CRulesListPage::OnEraseBackground(UINT, WPARAM wparam, LPARAM, BOOL&) {
    background_.Paint(m_hWnd, reinterpret_cast<HDC>(wparam), whiteBrush_,
                      ::GetDlgItem(m_hWnd, kLinkBoxId), POINT{0, 0});
    // A nonzero result tells the system that the background has been painted.
    return 1;
}

LRESULT CRulesListPage::OnCtlColorStatic(UINT, WPARAM wparam, LPARAM, BOOL&) {
    ::SetBkColor(reinterpret_cast<HDC>(wparam), kWhite);
    // The brush stays owned by the page: the control only uses it, and the destructor deletes it.
    return reinterpret_cast<LRESULT>(whiteBrush_);
}

LRESULT CRulesListPage::OnSize(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    // Set before the early return, so further handlers receive the size message in either case.
    handled = FALSE;
    const int width = LOWORD(lparam);
    const int height = HIWORD(lparam);
    if (rulesList_.m_hWnd == nullptr || (width <= listRect_.right && height <= listRect_.bottom)) {
        return 0;
    }
    // Keeps 90 pixels below the list for the controls there. With the list's top at 40 and bottom
    // at 240, a page height of 600 gives a list height of 470 and a shift of 270.
    const int listHeight = height - listRect_.top - 90;
    ::SetWindowPos(rulesList_.m_hWnd, nullptr, 0, 0, width - listRect_.left - 10, listHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int shift = listRect_.top + listHeight - listRect_.bottom;
    // Positions are calculated from those recorded at creation, so repeated resizing does not
    // accumulate shifts.
    for (const auto& [child, at] : below_) {
        ::SetWindowPos(child, nullptr, at.x, at.y + shift, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT CRulesListPage::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    background_.Release();
    handled = FALSE;
    return 0;
}

}  // namespace Orvex::TreePane
