// The Isilon task's actions by threat type: the table and the sheet that edits it.
#include "isilon_behaviour.h"

#include "traffic_actions.h"
#include "traffic_controls.h"

#include "consolesnap/module.h"

namespace Orvex {

namespace TC = TrafficControls;
namespace TA = TrafficActions;

namespace IsilonActions {

namespace {

// Keeps a first and a second action for each threat type and lets a property sheet edit them. Read
// and Write both reach an entry through Entry, which supplies the default actions, so a lookup can
// change the list and needs it non-const. The sheet copies the list to its page, the page's
// handlers store each choice in the page's copy and redraw the row, and GetData brings the result
// back.
auto& Entry(List& list, LONG type) {
    const Pair defaults = Defaults(type);
    return TA::CertaintyZero(TA::VerdictEntry(list, type), [&](auto& entry) {
        entry.FirstAction.ActionType = defaults.first;
        entry.SecondAction.ActionType = defaults.second;
    });
}

}  // namespace

// Types 1 and 2 are disinfected, 3 to 7 quarantined and others deleted; the second action is to
// skip in each case. Type 5, for example, gives quarantine, then skip.
Pair Defaults(LONG type) noexcept {
    switch (type) {
        case 1:
        case 2:
            return {Settings::kActionDisinfect, Settings::kActionSkip};
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            return {Settings::kActionQuarantine, Settings::kActionSkip};
        default:
            return {Settings::kActionDelete, Settings::kActionSkip};
    }
}

Pair Read(List& list, LONG type) {
    const auto& entry = Entry(list, type);
    return {entry.FirstAction.ActionType, entry.SecondAction.ActionType};
}

// A null pointer leaves that action as it is, so one of the pair can be stored alone.
void Write(List& list, LONG type, const LONG* first, const LONG* second) {
    auto& entry = Entry(list, type);
    if (first != nullptr) entry.FirstAction.ActionType = *first;
    if (second != nullptr) entry.SecondAction.ActionType = *second;
}

void FillDefaultActions(List& list) {
    list.clear();
    // The results are dropped on purpose: reading a type from the cleared list is what puts its
    // default entry there.
    for (const LONG type : TA::kThreatTypes) static_cast<void>(Read(list, type));
}

}  // namespace IsilonActions

namespace IA = IsilonActions;

namespace {

constexpr UINT kTypeColumnText = 740;
constexpr UINT kFirstColumnText = 742;
constexpr UINT kSecondColumnText = 743;

std::wstring ActionText(LONG action) {
    // An id of 0 means the action has no text, so no string is loaded.
    const UINT id = TA::MailActionText(action);
    return id == 0 ? std::wstring() : LoadText(id);
}

}  // namespace

CIsilonAdvancedBehaviourPage::CIsilonAdvancedBehaviourPage(const ConnectionHolder& connection)
    : CBehaviourPageBase(kDialogId, connection) {}

void CIsilonAdvancedBehaviourPage::ApplyLocks() {
    for (const int id : {kFirstId, kSecondId, kDefaultsId}) SetPolicyLock(id, locked_);
}

void CIsilonAdvancedBehaviourPage::SetData(const IA::List& list, bool locked) {
    list_ = list;
    locked_ = locked;
    // Before the window exists the data is only stored; OnInitDialog shows it later.
    if (m_hWnd == nullptr) return;
    ApplyLocks();
    ::SendDlgItemMessageW(m_hWnd, kTypeId, CB_SETCURSEL, 0, 0);
    // Setting the selection by message sends no change notification, so the actions are shown by
    // hand.
    ShowType(TA::kThreatTypes[0]);
}

LRESULT CIsilonAdvancedBehaviourPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                                   BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    for (const LONG action : IA::kFirstActions) {
        TC::ComboAdd(m_hWnd, kFirstId, ActionText(action), action);
    }
    FillSecond();
    InitTypes({{kTypeColumnText, 135}, {kFirstColumnText, 108}, {kSecondColumnText, 108}});
    ApplyLocks();
    // The locks enable what is not locked: the second action follows the first again.
    FillSecond();
    ShowType(ChosenType());
    return TRUE;
}

void CIsilonAdvancedBehaviourPage::FillSecond() {
    const LONG first = TC::ComboSelectedData(m_hWnd, kFirstId, Settings::kActionDisinfect);
    // Read before the list is emptied, because the reset loses the selection; -1 means there was
    // none.
    const LONG previous = TC::ComboSelectedData(m_hWnd, kSecondId, -1);
    const TA::SecondChoices choices = TA::SecondActionChoices(
        first, previous, IA::kFirstActions.data(), IA::kFirstActions.size());
    ::SendDlgItemMessageW(m_hWnd, kSecondId, CB_RESETCONTENT, 0, 0);
    for (const LONG action : choices.items) {
        TC::ComboAdd(m_hWnd, kSecondId, ActionText(action), action);
    }
    ::SendDlgItemMessageW(m_hWnd, kSecondId, CB_SETCURSEL, static_cast<WPARAM>(choices.selected),
                          0);
    EnableControl(kSecondId, choices.enabled);
}

void CIsilonAdvancedBehaviourPage::ShowType(LONG type) {
    const IA::Pair actions = IA::Read(list_, type);
    TC::ComboSelectData(m_hWnd, kFirstId, actions.first);
    // The refill must come between the two selections: the choices for the second action depend on
    // the first one just selected.
    FillSecond();
    TC::ComboSelectData(m_hWnd, kSecondId, actions.second);
}

void CIsilonAdvancedBehaviourPage::WriteRow(LONG type) {
    const HWND list = ::GetDlgItem(m_hWnd, kListId);
    const int row = TC::ListFindParam(list, type);
    if (row < 0) return;
    const IA::Pair actions = IA::Read(list_, type);
    TC::ListSetText(list, row, 1, ActionText(actions.first));
    TC::ListSetText(list, row, 2, ActionText(actions.second));
}

void CIsilonAdvancedBehaviourPage::WriteDefaults() {
    // Overwrites the actions in list_ without clearing it, and leaves the controls and rows alone.
    for (const LONG type : TA::kThreatTypes) {
        const IA::Pair defaults = IA::Defaults(type);
        IA::Write(list_, type, &defaults.first, &defaults.second);
    }
}

LRESULT CIsilonAdvancedBehaviourPage::OnFirstChanged(WORD, WORD, HWND, BOOL&) {
    const LONG type = ChosenType();
    const LONG first = TC::ComboSelectedData(m_hWnd, kFirstId, Settings::kActionDisinfect);
    IA::Write(list_, type, &first, nullptr);
    FillSecond();
    // The refill may have moved the selection to another second action, so that one is stored too;
    // otherwise the list would differ from what is shown.
    const LONG second = TC::ComboSelectedData(m_hWnd, kSecondId, Settings::kActionSkip);
    IA::Write(list_, type, nullptr, &second);
    WriteRow(type);
    return 0;
}

LRESULT CIsilonAdvancedBehaviourPage::OnSecondChanged(WORD, WORD, HWND, BOOL&) {
    const LONG type = ChosenType();
    const LONG second = TC::ComboSelectedData(m_hWnd, kSecondId, Settings::kActionSkip);
    IA::Write(list_, type, nullptr, &second);
    WriteRow(type);
    return 0;
}

CIsilonAdvancedBehaviourSheet::CIsilonAdvancedBehaviourSheet(const ConnectionHolder& connection,
                                                             const std::wstring& caption)
    : caption_(caption), page_(nullptr) {
    std::get<0>(owned) = std::make_unique<CIsilonAdvancedBehaviourPage>(connection);
    page_ = std::get<0>(owned).get();
    // The header keeps a bare pointer, so it must point into the sheet's own copy, not the
    // caller's string.
    m_psh.pszCaption = caption_.c_str();
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_psh.dwFlags &= ~PSH_HASHELP;
    // The unique_ptr owns the page; if it also deleted itself, it would be freed twice.
    page_->SetAutoDelete(false);
    AddPage(page_->Create());
}

CIsilonAdvancedBehaviourSheet::~CIsilonAdvancedBehaviourSheet() = default;

void CIsilonAdvancedBehaviourSheet::SetData(const IA::List& list, bool locked) {
    list_ = list;
    locked_ = locked;
    page_->SetData(list_, locked_);
}

void CIsilonAdvancedBehaviourSheet::GetData(IA::List& out) {
    // The page holds the edited copy, so it is fetched before the list is handed out.
    page_->GetData(list_);
    out = list_;
}

}  // namespace Orvex
