// The actions pages.
#include "actions_pages.h"

#include "advanced_behavior.h"
#include "module.h"
#include "page_fields.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

namespace Orvex::TreePane {

namespace {

// Ids in each radio group run without a gap, so the id minus the first one is the index into the
// pair table: button 206 is infected index 2, the pair {2, 4}.
constexpr int kFirstInfected = 204;    // to 208
constexpr int kFirstSuspicious = 213;  // to 216
constexpr int kUseAdvanced = 219;
constexpr int kCustomize = 222;
// Both tables must keep the order of InfectedIndex and SuspiciousIndex, which map the other way.
// An entry moved in one place only would make a loaded pair go back as another button's pair.
constexpr std::pair<LONG, LONG> kInfectedPairs[] = {{1, 4}, {1, 2}, {2, 4}, {3, 3}, {4, 4}};
constexpr std::pair<LONG, LONG> kSuspiciousPairs[] = {{5, 4}, {2, 4}, {3, 3}, {4, 4}};

// A loaded 7 counts as 4: {1, 7} selects infected button 0, and GiveActions then stores {1, 4}
// from the table.
bool IsSkip(LONG action) { return action == 4 || action == 7; }

// The index of the button checked in a group of count from first; fallback for none.
int CheckedIndex(HWND page, int first, int count, int fallback) {
    for (int i = 0; i < count; ++i) {
        if (::IsDlgButtonChecked(page, first + i) == BST_CHECKED) return i;
    }
    return fallback;
}

// The advanced behaviour sheet run on one kind of record: normalised without showing, or shown.
template <class Record>
void NormaliseList(LONG taskType, Record& copy, bool locked) {
    // The sheet is built but not opened; the pass through its page's SetSettings and GetSettings
    // is what rewrites copy.
    AdvancedBehaviorSheet<Record> sheet(taskType, std::wstring());
    sheet.page().SetSettings(copy, locked);
    sheet.page().GetSettings(copy);
}

template <class Record>
void EditList(HWND owner, LONG taskType, Record& copy, bool locked) {
    AdvancedBehaviorSheet<Record> sheet(taskType, LoadText(5019));
    sheet.page().SetSettings(copy, locked);
    // Any result but IDOK leaves copy as it was, since the page is read back only here.
    if (sheet.DoModal(owner) == IDOK) sheet.page().GetSettings(copy);
}

}  // namespace

// After a first action of 3 either a skip or another 3 is accepted, so {3, 4} selects button 3 and
// goes back as {3, 3}. With -1 TakeActions keeps the loaded pair.
int InfectedIndex(LONG first, LONG second) {
    if (first == 1 && IsSkip(second)) return 0;
    if (first == 1 && second == 2) return 1;
    if (first == 2 && IsSkip(second)) return 2;
    if (first == 3 && (IsSkip(second) || second == 3)) return 3;
    if (first == 4 && IsSkip(second)) return 4;
    return -1;
}

int SuspiciousIndex(LONG first, LONG second) {
    if (first == 5 && IsSkip(second)) return 0;
    if (first == 2 && IsSkip(second)) return 1;
    if (first == 3 && (IsSkip(second) || second == 3)) return 2;
    if (first == 4 && IsSkip(second)) return 3;
    return -1;
}

CActionsPage::CActionsPage(WORD dialogId) : CSmartPropertyPage(dialogId) { SetAutoDelete(false); }

// The template is instantiated by the calls further down in this file; a call from another source
// file would not link.
template <class Record>
void CActionsPage::TakeActions(const Record& s) {
    using detail::Shown;
    useAdvanced_ = Shown(s.UseAdvancedActions);
    loadedInfected_ = {Shown(s.InfectedFirstAction).ActionType,
                       Shown(s.InfectedSecondAction).ActionType};
    loadedSuspicious_ = {Shown(s.SuspiciousFirstAction).ActionType,
                         Shown(s.SuspiciousSecondAction).ActionType};
    const int infected = InfectedIndex(loadedInfected_.first, loadedInfected_.second);
    const int suspicious = SuspiciousIndex(loadedSuspicious_.first, loadedSuspicious_.second);
    keepInfected_ = infected < 0;
    keepSuspicious_ = suspicious < 0;
    // A pair without a button shows the last button of its group while the keep flag holds the
    // pair itself. For {2, 2} InfectedIndex gives -1, button 208 is checked, and GiveActions still
    // stores {2, 2} until a button of the group is clicked.
    infected_ = keepInfected_ ? 4 : infected;
    suspicious_ = keepSuspicious_ ? 3 : suspicious;
    // Before the window exists the members are enough: OnInit shows them and applies the rule
    // later.
    if (m_hWnd == nullptr) return;
    Show();
    AdvancedRule();
}

template <class Record>
void CActionsPage::GiveActions(Record& s) {
    using detail::Store;
    // A click on a radio button only clears its keep flag, so the chosen indexes must be fetched
    // from the window before the tables are used.
    if (m_hWnd != nullptr) Read();
    const auto infected = keepInfected_ ? loadedInfected_ : kInfectedPairs[infected_];
    const auto suspicious = keepSuspicious_ ? loadedSuspicious_ : kSuspiciousPairs[suspicious_];
    Store(s.InfectedFirstAction, Settings::ScanAction{infected.first});
    Store(s.InfectedSecondAction, Settings::ScanAction{infected.second});
    Store(s.SuspiciousFirstAction, Settings::ScanAction{suspicious.first});
    Store(s.SuspiciousSecondAction, Settings::ScanAction{suspicious.second});
    Store(s.UseAdvancedActions, useAdvanced_);
}

// While there is a window the check box decides, because a click on it does not update
// useAdvanced_; Read does that later.
bool CActionsPage::UseAdvanced() const {
    if (m_hWnd == nullptr) return useAdvanced_;
    return ::IsDlgButtonChecked(m_hWnd, kUseAdvanced) == BST_CHECKED;
}

void CActionsPage::Show() {
    ::CheckRadioButton(m_hWnd, kFirstInfected, kFirstInfected + 4, kFirstInfected + infected_);
    ::CheckRadioButton(m_hWnd, kFirstSuspicious, kFirstSuspicious + 3,
                       kFirstSuspicious + suspicious_);
    ::CheckDlgButton(m_hWnd, kUseAdvanced, useAdvanced_ ? BST_CHECKED : BST_UNCHECKED);
}

void CActionsPage::Read() {
    // With no button checked the previous index stays, which keeps it within the table.
    infected_ = CheckedIndex(m_hWnd, kFirstInfected, 5, infected_);
    suspicious_ = CheckedIndex(m_hWnd, kFirstSuspicious, 4, suspicious_);
    useAdvanced_ = ::IsDlgButtonChecked(m_hWnd, kUseAdvanced) == BST_CHECKED;
}

// The radio groups and the customize button are enabled in turn, never together by this rule. With
// the box set the derived page also normalises its own copy, so that copy must be filled before
// this runs.
void CActionsPage::AdvancedRule() {
    const bool advanced = UseAdvanced();
    for (int id = kFirstInfected; id <= kFirstInfected + 4; ++id) EnableControl(id, !advanced);
    for (int id = kFirstSuspicious; id <= kFirstSuspicious + 3; ++id) {
        EnableControl(id, !advanced);
    }
    EnableControl(kCustomize, advanced);
    if (advanced) NormaliseAdvanced();
}

LRESULT CActionsPage::OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    OnInitDialog(message, wparam, lparam, handled);
    Show();
    AdvancedRule();
    return TRUE;
}

LRESULT CActionsPage::OnInfectedChosen(WORD code, WORD, HWND, BOOL& handled) {
    // The range handler receives every notification code of these ids; all but a click are handed
    // on to the base class's map.
    if (code != BN_CLICKED) {
        handled = FALSE;
        return 0;
    }
    keepInfected_ = false;
    return 0;
}

LRESULT CActionsPage::OnSuspiciousChosen(WORD code, WORD, HWND, BOOL& handled) {
    if (code != BN_CLICKED) {
        handled = FALSE;
        return 0;
    }
    keepSuspicious_ = false;
    return 0;
}

LRESULT CActionsPage::OnAdvanced(WORD, WORD, HWND, BOOL&) {
    AdvancedRule();
    return 0;
}

LRESULT CActionsPage::OnCustomize(WORD, WORD, HWND, BOOL&) {
    EditAdvanced();
    return 0;
}

// On demand.

CODSPageActions::CODSPageActions() : CActionsPage(IDD) {}

void CODSPageActions::SetSettings(LONG, const Settings::OdsScanSettings& s, bool locked) {
    locked_ = locked;
    for (int id = kFirstInfected; id <= kFirstInfected + 4; ++id) {
        // One button stands for both actions of a pair, so a lock on either action locks the whole
        // group.
        SetPolicyLock(id, locked || s.InfectedFirstAction.locked || s.InfectedSecondAction.locked);
    }
    for (int id = kFirstSuspicious; id <= kFirstSuspicious + 3; ++id) {
        SetPolicyLock(id,
                      locked || s.SuspiciousFirstAction.locked || s.SuspiciousSecondAction.locked);
    }
    SetPolicyLock(kUseAdvanced, locked || s.UseAdvancedActions.locked);
    // Filled before TakeActions, which in a window can reach NormaliseAdvanced and so work on
    // copy_ and locked_.
    copy_.AdvancedActions = s.AdvancedActions;
    TakeActions(s);
}

void CODSPageActions::GetSettings(Settings::OdsScanSettings& settings) {
    GiveActions(settings);
    // The lock flag of the receiving record decides, and only the value is replaced, so that flag
    // stays as it was.
    if (!settings.AdvancedActions.locked)
        settings.AdvancedActions.value = copy_.AdvancedActions.value;
}

void CODSPageActions::NormaliseAdvanced() { NormaliseList(8193, copy_, locked_); }

void CODSPageActions::EditAdvanced() { EditList(m_hWnd, 8193, copy_, locked_); }

// On access and NetApp.

COASPageActions::COASPageActions() : CActionsPage(IDD) {}

void COASPageActions::Lock(bool locked) {
    locked_ = locked;
    for (int id = kFirstInfected; id <= kFirstInfected + 4; ++id) SetPolicyLock(id, locked);
    for (int id = kFirstSuspicious; id <= kFirstSuspicious + 3; ++id) SetPolicyLock(id, locked);
    SetPolicyLock(kUseAdvanced, locked);
}

void COASPageActions::SetOasSettings(LONG, const Settings::OasScanSettings& s, bool locked) {
    // Selects which of the two copies is normalised and edited, so it has to be set before
    // TakeActions, as does the copy itself.
    taskType_ = 4097;
    Lock(locked);
    oasCopy_.AdvancedActions = s.AdvancedActions;
    TakeActions(s);
}

void COASPageActions::SetNetAppSettings(LONG, const Settings::NetAppScanSettings& s, bool locked) {
    taskType_ = 513;
    Lock(locked);
    netAppCopy_.AdvancedActions = s.AdvancedActions;
    TakeActions(s);
}

void COASPageActions::GetOasSettings(Settings::OasScanSettings& settings) {
    GiveActions(settings);
    // One lock covers this whole page, so the flag from the last load decides here, not a flag in
    // the record.
    if (!locked_) settings.AdvancedActions = oasCopy_.AdvancedActions;
}

void COASPageActions::GetNetAppSettings(Settings::NetAppScanSettings& settings) {
    GiveActions(settings);
    if (!locked_) settings.AdvancedActions = netAppCopy_.AdvancedActions;
}

void COASPageActions::NormaliseAdvanced() {
    if (taskType_ == 513) {
        NormaliseList(513, netAppCopy_, locked_);
    } else {
        NormaliseList(4097, oasCopy_, locked_);
    }
}

void COASPageActions::EditAdvanced() {
    if (taskType_ == 513) {
        EditList(m_hWnd, 513, netAppCopy_, locked_);
    } else {
        EditList(m_hWnd, 4097, oasCopy_, locked_);
    }
}

}  // namespace Orvex::TreePane
