// The per-threat-type actions pages and sheets of the mail and web traffic tasks.
#include "traffic_behaviour.h"

#include "oas_node.h"
#include "traffic_controls.h"

#include "consolesnap/module.h"
#include "localizer/general_localizer.h"

#include "user/message_box.h"

namespace Orvex {

namespace TC = TrafficControls;
namespace TA = TrafficActions;

namespace {

// Runs the mail and web pages on which the user sets the actions for each threat type, and the
// sheets that hold them. The base page keeps the type combo and the list of rows in step, while
// the derived pages fill the action combos and write each change straight into their own list_. A
// sheet copies the caller's list, hands it to its page before the page has a window, and takes the
// page's list back on WM_DESTROY. Within a page, the action combos must be filled before
// InitTypes, which ends by selecting in them.
constexpr UINT kSheetTitleText = 724;
constexpr UINT kCaptionText = 141;
constexpr UINT kRestoreDefaultsText = 744;
constexpr UINT kTypeColumnText = 740;
constexpr UINT kWebActionColumnText = 741;
constexpr UINT kFirstColumnText = 742;
constexpr UINT kSecondColumnText = 743;

// Id 0 marks an action code without a text and gives an empty string, with no attempt to load one.
std::wstring TextOf(UINT id) { return id == 0 ? std::wstring() : LoadText(id); }

bool AskRestoreDefaults(HWND owner) {
    const std::wstring text = LoadText(kRestoreDefaultsText);
    const std::wstring caption = LoadText(kCaptionText);
    return MessageBoxW(owner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// A row of the list that becomes selected.
int NewlySelectedRow(LPNMHDR header) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Moving the selection reports both the row that loses it and the row that gains it. Only a
    // change from unselected to selected returns a row, so going from row 0 to row 3 yields -1 for
    // the first and 3 for the second.
    if ((change->uChanged & LVIF_STATE) == 0) return -1;
    if ((change->uNewState & LVIS_SELECTED) == 0 || (change->uOldState & LVIS_SELECTED) != 0)
        return -1;
    return change->iItem;
}

// The row's parameter is its threat type. The item starts zeroed, so a failed query gives 0, which
// is not one of the types shown.
LPARAM RowParam(HWND list, int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

void PrepareSheet(PROPSHEETHEADERW& header, const std::wstring& title) {
    // The header keeps only a pointer to the text, so the string must live as long as the sheet
    // uses it. The sheets pass their title_ member for this reason.
    header.pszCaption = title.c_str();
    header.dwFlags |= PSH_NOAPPLYNOW;
    header.dwFlags &= ~PSH_HASHELP;
}

}  // namespace

// Name i belongs to kThreatTypes[i]; InitTypes relies on this when it pairs the two by index.
std::vector<std::wstring> ThreatTypeNames() {
    std::vector<std::wstring> names;
    const auto texts = detail::TaskTexts();
    for (const LONG type : TA::kThreatTypes) {
        names.push_back(texts ? texts->ThreatTypeText(type) : std::to_wstring(type));
    }
    return names;
}

// What the pages share.

CBehaviourPageBase::CBehaviourPageBase(WORD dialogId, const ConnectionHolder& connection)
    : CSmartPropertyPage(dialogId, connection, nullptr, nullptr, 0, GUID_NULL) {}

// The action combos must already hold their items, and list_ should already be set, because the
// virtual WriteRow and ShowType read both.
void CBehaviourPageBase::InitTypes(const std::vector<std::pair<UINT, int>>& columns) {
    const std::vector<std::wstring> names = ThreatTypeNames();
    for (std::size_t i = 0; i < TA::kThreatTypes.size(); ++i) {
        TC::ComboAdd(m_hWnd, kTypeId, names[i], TA::kThreatTypes[i]);
    }
    ::SendDlgItemMessageW(m_hWnd, kTypeId, CB_SETCURSEL, 0, 0);
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        TC::ListAddColumn(list, static_cast<int>(i), LoadText(columns[i].first), columns[i].second);
    }
    for (std::size_t i = 0; i < TA::kThreatTypes.size(); ++i) {
        TC::ListAddRow(list, names[i], TA::kThreatTypes[i]);
        // WriteRow looks the row up by its type, so the row has to be added first. Its read also
        // completes list_ with the defaults of a missing type.
        WriteRow(TA::kThreatTypes[i]);
    }
    // Selecting the row from code raises LVN_ITEMCHANGED. The flag makes OnRowChanged ignore that
    // one, and ShowType is called directly instead.
    suppressSelection_ = true;
    TC::ListSelectRow(list, 0);
    ShowType(TA::kThreatTypes[0]);
}

LONG CBehaviourPageBase::ChosenType() const {
    return TC::ComboSelectedData(m_hWnd, kTypeId, TA::kThreatTypes[0]);
}

void CBehaviourPageBase::SelectRowOf(LONG type) {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    const int row = TC::ListFindParam(list, type);
    // Leaves before raising the flag; otherwise, with no selection to use it up, the user's next
    // click on a row would be ignored.
    if (row < 0) return;
    suppressSelection_ = true;
    TC::ListSelectRow(list, row);
}

// Only changes what is shown: the action combos first, then the selected row. Nothing is written
// to list_.
LRESULT CBehaviourPageBase::OnTypeChanged(WORD, WORD, HWND, BOOL&) {
    const LONG type = ChosenType();
    ShowType(type);
    SelectRowOf(type);
    return 0;
}

LRESULT CBehaviourPageBase::OnDefaults(WORD, WORD, HWND, BOOL&) {
    if (!AskRestoreDefaults(m_hWnd)) return 0;
    // Resets all the types shown, not just the chosen one. It has to come before ShowType and
    // WriteRow, which both read list_.
    WriteDefaults();
    ShowType(ChosenType());
    for (const LONG type : TA::kThreatTypes) WriteRow(type);
    return 0;
}

LRESULT CBehaviourPageBase::OnRowChanged(int, LPNMHDR header, BOOL&) {
    const int row = NewlySelectedRow(header);
    // Tested before the flag, so that the notice about the row losing the selection does not use
    // up the suppression meant for the row gaining it.
    if (row < 0) return 0;
    if (suppressSelection_) {
        suppressSelection_ = false;
        return 0;
    }
    const auto type = static_cast<LONG>(RowParam(header->hwndFrom, row));
    // A combo selection set from code sends no CBN_SELCHANGE, so OnTypeChanged does not run and
    // ShowType has to be called here.
    TC::ComboSelectData(m_hWnd, kTypeId, type);
    ShowType(type);
    return 0;
}

// The mail page.

CMailAdvancedBehaviourPage::CMailAdvancedBehaviourPage(const ConnectionHolder& connection)
    : CBehaviourPageBase(kDialogId, connection) {}

void CMailAdvancedBehaviourPage::SetList(const TA::MailList& list) {
    list_ = list;
    // Without a window the list is only stored, and OnInitDialog shows it later.
    if (m_hWnd == nullptr) return;
    ::SendDlgItemMessageW(m_hWnd, kTypeId, CB_SETCURSEL, 0, 0);
    ShowType(TA::kThreatTypes[0]);
}

LRESULT CMailAdvancedBehaviourPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                                 BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    for (const LONG action : TA::kMailFirstActions) {
        TC::ComboAdd(m_hWnd, kFirstId, TextOf(TA::MailActionText(action)), action);
    }
    // No first action is selected yet, so FillSecond falls back to disinfect and offers delete,
    // quarantine and skip. ShowType refills the combo for the actual type.
    FillSecond();
    // The column order must match WriteRow, which puts the first action in column 1 and the second
    // in column 2.
    InitTypes({{kTypeColumnText, 135}, {kFirstColumnText, 108}, {kSecondColumnText, 108}});
    return TRUE;
}

void CMailAdvancedBehaviourPage::FillSecond() {
    const LONG first = TC::ComboSelectedData(m_hWnd, kFirstId, TA::kMailDisinfect);
    // Must be read before the combo is emptied, or the user's second action would be lost. If
    // first changes from 1 to 5 while second is 2, the new items are 1, 2, 4 and 2 stays selected.
    const LONG previous = TC::ComboSelectedData(m_hWnd, kSecondId, -1);
    const TA::SecondChoices choices = TA::SecondActionChoices(first, previous);
    ::SendDlgItemMessageW(m_hWnd, kSecondId, CB_RESETCONTENT, 0, 0);
    for (const LONG action : choices.items) {
        TC::ComboAdd(m_hWnd, kSecondId, TextOf(TA::MailActionText(action)), action);
    }
    ::SendDlgItemMessageW(m_hWnd, kSecondId, CB_SETCURSEL, static_cast<WPARAM>(choices.selected),
                          0);
    EnableControl(kSecondId, choices.enabled);
}

void CMailAdvancedBehaviourPage::ShowType(LONG type) {
    const TA::MailPair actions = TA::ReadMail(list_, type);
    // A stored code that the combo does not offer clears the selection, so the action of the type
    // shown before does not stay visible.
    if (!TC::ComboSelectData(m_hWnd, kFirstId, actions.first)) {
        ::SendDlgItemMessageW(m_hWnd, kFirstId, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    // The items of the second combo depend on the first, so they are rebuilt before the stored
    // second action is selected.
    FillSecond();
    TC::ComboSelectData(m_hWnd, kSecondId, actions.second);
}

void CMailAdvancedBehaviourPage::WriteRow(LONG type) {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    const int row = TC::ListFindParam(list, type);
    if (row < 0) return;
    const TA::MailPair actions = TA::ReadMail(list_, type);
    TC::ListSetText(list, row, 1, TextOf(TA::MailActionText(actions.first)));
    TC::ListSetText(list, row, 2, TextOf(TA::MailActionText(actions.second)));
}

void CMailAdvancedBehaviourPage::WriteDefaults() {
    for (const LONG type : TA::kThreatTypes) {
        const TA::MailPair defaults = TA::MailDefaults(type);
        // Both pointers are given, so both actions of an existing entry are overwritten.
        TA::WriteMail(list_, type, &defaults.first, &defaults.second);
    }
}

LRESULT CMailAdvancedBehaviourPage::OnFirstChanged(WORD, WORD, HWND, BOOL&) {
    const LONG type = ChosenType();
    const LONG first = TC::ComboSelectedData(m_hWnd, kFirstId, TA::kMailDisinfect);
    TA::WriteMail(list_, type, &first, nullptr);
    FillSecond();
    // FillSecond may have picked another second action, so the combo is read again and stored to
    // keep list_ equal to what is shown. From {1, 2}, choosing delete as first makes the second
    // skip, and {2, 4} is stored.
    const LONG second = TC::ComboSelectedData(m_hWnd, kSecondId, TA::kMailSkip);
    TA::WriteMail(list_, type, nullptr, &second);
    WriteRow(type);
    return 0;
}

LRESULT CMailAdvancedBehaviourPage::OnSecondChanged(WORD, WORD, HWND, BOOL&) {
    const LONG type = ChosenType();
    const LONG second = TC::ComboSelectedData(m_hWnd, kSecondId, TA::kMailSkip);
    // The null first pointer leaves the first action alone; the second combo's items do not depend
    // on this choice.
    TA::WriteMail(list_, type, nullptr, &second);
    WriteRow(type);
    return 0;
}

CMailAdvancedBehaviourSheet::CMailAdvancedBehaviourSheet(const ConnectionHolder& connection,
                                                         const TA::MailList& list)
    : title_(LoadText(kSheetTitleText)), page_(nullptr), result_(list) {
    // The owner of the pages is a base listed before the sheet base, so it is already constructed
    // here and is destroyed after the sheet base.
    std::get<0>(owned) = std::make_unique<CMailAdvancedBehaviourPage>(connection);
    page_ = std::get<0>(owned).get();
    PrepareSheet(m_psh, title_);
    // The unique_ptr in owned deletes the page, so the page must not delete itself as well.
    page_->SetAutoDelete(false);
    AddPage(page_->Create());
    page_->SetList(result_);
}

CMailAdvancedBehaviourSheet::~CMailAdvancedBehaviourSheet() = default;

LRESULT CMailAdvancedBehaviourSheet::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Runs however the sheet is closed, so result_ also holds the edits after a cancel, and the
    // caller has to check how the sheet ended.
    page_->GetList(result_);
    // Leaves WM_DESTROY unhandled so that the sheet's normal teardown still runs.
    handled = FALSE;
    return 0;
}

// The web page.

CWebAdvancedBehaviourPage::CWebAdvancedBehaviourPage(const ConnectionHolder& connection)
    : CBehaviourPageBase(kDialogId, connection) {}

void CWebAdvancedBehaviourPage::SetList(const TA::WebList& list) {
    list_ = list;
    if (m_hWnd == nullptr) return;
    ::SendDlgItemMessageW(m_hWnd, kTypeId, CB_SETCURSEL, 0, 0);
    ShowType(TA::kThreatTypes[0]);
}

LRESULT CWebAdvancedBehaviourPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                                BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    // Filled before InitTypes, whose closing ShowType selects the first type's action in this
    // combo.
    for (const LONG action : TA::kWebActions) {
        TC::ComboAdd(m_hWnd, kActionId, TextOf(TA::WebActionText(action)), action);
    }
    InitTypes({{kTypeColumnText, 150}, {kWebActionColumnText, 200}});
    return TRUE;
}

void CWebAdvancedBehaviourPage::ShowType(LONG type) {
    // As on the mail page, a code without an item empties the selection. ReadWeb adds a missing
    // entry first, so a new type shows its default.
    if (!TC::ComboSelectData(m_hWnd, kActionId, TA::ReadWeb(list_, type))) {
        ::SendDlgItemMessageW(m_hWnd, kActionId, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
}

void CWebAdvancedBehaviourPage::WriteRow(LONG type) {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    const int row = TC::ListFindParam(list, type);
    if (row >= 0)
        TC::ListSetText(list, row, 1, TextOf(TA::WebActionText(TA::ReadWeb(list_, type))));
}

void CWebAdvancedBehaviourPage::WriteDefaults() {
    for (const LONG type : TA::kThreatTypes) TA::WriteWeb(list_, type, TA::WebDefault(type));
}

LRESULT CWebAdvancedBehaviourPage::OnActionChanged(WORD, WORD, HWND, BOOL&) {
    const LONG type = ChosenType();
    // -1 stands for no selection, and then nothing is stored. The mail handlers fall back to a
    // real action code instead.
    const LONG action = TC::ComboSelectedData(m_hWnd, kActionId, -1);
    if (action == -1) return 0;
    TA::WriteWeb(list_, type, action);
    WriteRow(type);
    return 0;
}

CAdvancedBehaviourSheet::CAdvancedBehaviourSheet(const ConnectionHolder& connection,
                                                 const TA::WebList& list)
    : title_(LoadText(kSheetTitleText)), page_(nullptr), result_(list) {
    // Ownership and order are those of the mail sheet: the page is owned here, is told not to
    // delete itself, and gets the list while it has no window yet.
    std::get<0>(owned) = std::make_unique<CWebAdvancedBehaviourPage>(connection);
    page_ = std::get<0>(owned).get();
    PrepareSheet(m_psh, title_);
    page_->SetAutoDelete(false);
    AddPage(page_->Create());
    page_->SetList(result_);
}

CAdvancedBehaviourSheet::~CAdvancedBehaviourSheet() = default;

LRESULT CAdvancedBehaviourSheet::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Copies the page's list on every close, cancel included, and lets the teardown go on.
    page_->GetList(result_);
    handled = FALSE;
    return 0;
}

}  // namespace Orvex
