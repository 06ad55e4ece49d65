// The advanced behaviour sheet and its page.
#include "advanced_behavior.h"

#include "module.h"

#include "localizer/general_localizer.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <exception>
#include <vector>

namespace Orvex::TreePane {

namespace {

constexpr int kThreatList = 417;
constexpr int kFirstList = 415;
constexpr int kSecondList = 416;
constexpr int kDefaultButton = 254;
constexpr int kRows = 274;
constexpr int kApplyButton = 12321;

// True for OdsScanSettings alone. It adds first action 7 and selects the layout in which
// AdvancedActions holds value, policyValue and locked instead of the bare list.
template <class T>
constexpr bool kOnDemand = std::is_same_v<T, Settings::OdsScanSettings>;

// The first actions the instance offers, in list order, and those after which there is none.
template <class T>
std::vector<LONG> FirstChoices() {
    if constexpr (kOnDemand<T>) return {7, 1, 2, 5, 4};
    return {1, 2, 5, 4};
}
// A final first action disables the second list, and OnActionChosen pairs it with 4. Action 7
// counts only where FirstChoices offers it.
template <class T>
bool IsFinal(LONG first) {
    return first == 2 || first == 4 || (kOnDemand<T> && first == 7);
}

// The code travels as item data, so Selected and Select work whatever the order or wording of the
// items. A failed insertion returns a negative index and gets no data.
void AddItem(HWND combo, const std::wstring& text, LONG data) {
    const LRESULT index =
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index >= 0) {
        ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index),
                       static_cast<LPARAM>(data));
    }
}

// The item data of the selection; fallback when nothing is selected.
LONG Selected(HWND combo, LONG fallback) {
    const LRESULT index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return fallback;
    return static_cast<LONG>(::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

// Selects the item carrying data; none when no item does.
void Select(HWND combo, LONG data) {
    const auto count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    // Setting the selection to -1 clears it, and Selected then gives its caller's fallback.
    // CB_SETCURSEL sends no selection notification, so callers start any follow-up themselves.
    int chosen = -1;
    for (int i = 0; i < count && chosen < 0; ++i) {
        if (::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) chosen = i;
    }
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

void SetCell(HWND list, int row, int column, const std::wstring& text) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// Returns the first and second action. The combo boxes can show each of these pairs: the final
// firsts 2 and 4 come with 4, while 1 and 5 come with 2, which FillSecondList offers for both.
// Type 8 takes the default branch, {4, 4}.
std::pair<LONG, LONG> DefaultThreatActions(LONG threatType) {
    switch (threatType) {
        case 1:
        case 2:
            return {1, 2};
        case 3:
        case 4:
        case 5:
        case 6:
            return {2, 4};
        case 7:
            return {5, 2};
        default:
            return {4, 4};
    }
}

// Action 7 has no case of its own and shares text 5032 with any unlisted code.
UINT ActionTextId(LONG action) {
    switch (action) {
        case 1:
            return 5030;
        case 2:
            return 5031;
        case 4:
            return 5034;
        case 5:
            return 5033;
        default:
            return 5032;
    }
}

template <class T>
AdvancedBehaviorDlg<T>::AdvancedBehaviorDlg(LONG taskType, const std::wstring& textFolder)
    : CSmartPropertyPage(IDD), taskType_(taskType) {
    // The sheet holds the page in a shared_ptr, so the page must not delete itself as well.
    SetAutoDelete(false);
    // Without the text library the dialog still opens: the threat types go by their codes.
    try {
        texts_ = std::make_unique<CGeneralLocalizer>(textFolder.c_str(), 4096);
    } catch (const std::exception&) {
        texts_.reset();
    }
}

template <class T>
AdvancedBehaviorDlg<T>::~AdvancedBehaviorDlg() = default;

template <class T>
int AdvancedBehaviorDlg<T>::GetHelpTopic() {
    if (taskType_ == 4097) return 11095;
    if (taskType_ == 513) return 82102;
    return 11131;
}

template <class T>
std::wstring AdvancedBehaviorDlg<T>::ThreatName(LONG threatType) const {
    if (texts_ != nullptr) return texts_->ThreatTypeText(threatType);
    return std::to_wstring(threatType);
}

// Completes the list so that types 1 to 8 each have an entry. Existing entries keep their places
// and the missing ones follow in ascending order: with entries for 3 and 1 only, the rows run 3,
// 1, 2, 4, 5, 6, 7, 8.
template <class T>
void AdvancedBehaviorDlg<T>::SetSettings(const T& settings, bool locked) {
    const Entries* source = nullptr;
    if constexpr (kOnDemand<T>) {
        source = settings.AdvancedActions.locked ? &settings.AdvancedActions.policyValue
                                                 : &settings.AdvancedActions.value;
    } else {
        source = &settings.AdvancedActions;
    }
    Entries copy = *source;
    for (LONG type = 1; type <= 8; ++type) {
        const bool present = std::any_of(copy.begin(), copy.end(), [type](const auto& entry) {
            return entry != nullptr && entry->Verdict == type;
        });
        if (present) continue;
        auto entry = boost::make_shared<typename T::ActionsOnVerdict>();
        entry->Verdict = type;
        auto actions = boost::make_shared<typename T::ActionsOnVerdict::ActionsOnCertainty>();
        const auto [first, second] = DefaultThreatActions(type);
        actions->FirstAction.ActionType = first;
        actions->SecondAction.ActionType = second;
        entry->Actions.push_back(actions);
        copy.push_back(entry);
    }
    // The list is swapped in whole, so an exception while completing it leaves entries_ as it was.
    entries_.swap(copy);
    locked_ = locked;
    // Without a window there are no controls to update; OnInit fills the rows and applies the lock
    // later.
    if (m_hWnd == nullptr) return;
    Lock();
    FillRows();
}

template <class T>
void AdvancedBehaviorDlg<T>::GetSettings(T& settings) const {
    if constexpr (kOnDemand<T>) {
        // Only value is written; locked and policyValue stay as the caller's object has them.
        settings.AdvancedActions.value = entries_;
    } else {
        settings.AdvancedActions = entries_;
    }
}

// Reads the record with DetectCertainty 0 in the first entry of the type. If the entry or the
// record is missing, the defaults stand in, so type 7 gives {5, 2}.
template <class T>
std::pair<LONG, LONG> AdvancedBehaviorDlg<T>::FindActions(LONG threatType) const {
    for (const auto& entry : entries_) {
        if (entry == nullptr || entry->Verdict != threatType) continue;
        for (const auto& actions : entry->Actions) {
            if (actions != nullptr && actions->DetectCertainty == 0) {
                return {actions->FirstAction.ActionType, actions->SecondAction.ActionType};
            }
        }
        break;
    }
    return DefaultThreatActions(threatType);
}

// Writes where FindActions reads: the first entry of the type and its record with DetectCertainty
// 0, creating either when absent. Records of another certainty stay untouched.
template <class T>
void AdvancedBehaviorDlg<T>::StoreActions(LONG threatType, LONG first, LONG second) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [threatType](const auto& entry) {
        return entry != nullptr && entry->Verdict == threatType;
    });
    if (found == entries_.end()) {
        auto entry = boost::make_shared<typename T::ActionsOnVerdict>();
        entry->Verdict = threatType;
        entries_.push_back(entry);
        // push_back can invalidate found, so the iterator is taken again.
        found = entries_.end() - 1;
    }
    auto& list = (*found)->Actions;
    auto actions = std::find_if(list.begin(), list.end(), [](const auto& a) {
        return a != nullptr && a->DetectCertainty == 0;
    });
    if (actions == list.end()) {
        list.push_back(boost::make_shared<typename T::ActionsOnVerdict::ActionsOnCertainty>());
        actions = list.end() - 1;
    }
    (*actions)->FirstAction.ActionType = first;
    (*actions)->SecondAction.ActionType = second;
}

template <class T>
void AdvancedBehaviorDlg<T>::FillFirstList() {
    const HWND combo = GetDlgItem(kFirstList);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const LONG action : FirstChoices<T>())
        AddItem(combo, LoadText(ActionTextId(action)), action);
}

// Leaves out the first action, except that 4 is added last in any case: first 5 gives 2 and 4,
// first 1 gives 2, 5 and 4. OnActionChosen relies on 4 being there.
template <class T>
void AdvancedBehaviorDlg<T>::FillSecondList(LONG first) {
    const HWND combo = GetDlgItem(kSecondList);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const LONG action : {2, 5}) {
        if (first != action) AddItem(combo, LoadText(ActionTextId(action)), action);
    }
    AddItem(combo, LoadText(ActionTextId(4)), 4);
}

// Shows the stored pair of threatType_ and remembers it in first_ and second_. A stored code that
// is not among the items leaves its list without a selection; ThreatTypeChanged then falls back to
// these members, so a pair {1, 7} keeps its 7.
template <class T>
void AdvancedBehaviorDlg<T>::LoadCombos() {
    std::tie(first_, second_) = FindActions(threatType_);
    const bool final = IsFinal<T>(first_);
    FillFirstList();
    EnableControl(kSecondList, !final);
    FillSecondList(first_);
    Select(GetDlgItem(kFirstList), first_);
    Select(GetDlgItem(kSecondList), second_);
}

template <class T>
void AdvancedBehaviorDlg<T>::FillRows() {
    const HWND list = GetDlgItem(kRows);
    if (list == nullptr) return;
    // Deleting and inserting items can raise list notifications; OnRowChosen ignores them while
    // filling_ is set.
    filling_ = true;
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    for (const auto& entry : entries_) {
        if (entry == nullptr) continue;
        const std::wstring name = ThreatName(entry->Verdict);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(name.c_str());
        // The type travels with the row, so OnRowChosen need not derive it from the row number.
        item.lParam = entry->Verdict;
        const auto at = static_cast<int>(
            ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // After a failed insertion row does not advance, so the next entry takes the same place
        // and no gap appears.
        if (at < 0) continue;
        const auto [first, second] = FindActions(entry->Verdict);
        SetCell(list, at, 1, LoadText(ActionTextId(first)));
        SetCell(list, at, 2, LoadText(ActionTextId(second)));
        ++row;
    }
    filling_ = false;
}

// The order matters: the lists still show the actions of the old type, so they are stored under it
// before threatType_ changes. With type 1 showing {1, 2} and 7 newly chosen, {1, 2} goes to type
// 1, and only then do the lists load the pair of type 7. The other way round, type 7 would receive
// the actions of type 1.
template <class T>
void AdvancedBehaviorDlg<T>::ThreatTypeChanged() {
    ::SendMessageW(GetParent(), PSM_CHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
    StoreActions(threatType_, Selected(GetDlgItem(kFirstList), first_),
                 Selected(GetDlgItem(kSecondList), second_));
    threatType_ = Selected(GetDlgItem(kThreatList), threatType_);
    LoadCombos();
}

template <class T>
void AdvancedBehaviorDlg<T>::Lock() {
    for (const int id : {kFirstList, kSecondList, kDefaultButton}) SetPolicyLock(id, locked_);
    // Comes after the policy locks so that on an unlocked page a final first action still leaves
    // the second list disabled. It reads first_, which is why OnInit calls LoadCombos before Lock.
    if (!locked_) EnableControl(kSecondList, !IsFinal<T>(first_));
}

// With the threat type unchanged, ThreatTypeChanged just stores the pair shown and loads it again,
// so entries_ is current for GetSettings. Without a window there are no lists to read.
template <class T>
int AdvancedBehaviorDlg<T>::OnApply() {
    if (m_hWnd != nullptr) ThreatTypeChanged();
    return 0;
}

template <class T>
LRESULT AdvancedBehaviorDlg<T>::OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    OnInitDialog(message, wparam, lparam, handled);
    if (const HICON icon = ::LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(221))) {
        ::SendMessageW(GetParent(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageW(GetParent(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    const HWND threats = GetDlgItem(kThreatList);
    for (LONG type = 1; type <= 8; ++type) AddItem(threats, ThreatName(type), type);
    // The start type is set directly, not through ThreatTypeChanged: the action lists are still
    // empty, so that call would store first_ and second_ before LoadCombos has given them the pair
    // of type 1.
    Select(threats, 1);
    threatType_ = 1;
    LoadCombos();
    if (const HWND list = GetDlgItem(kRows)) {
        ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                       LVS_EX_FULLROWSELECT);
        RECT rect{};
        ::GetClientRect(list, &rect);
        const int width = rect.right - rect.left;
        // The last column takes what the integer divisions leave, less 10 pixels: a width of 333
        // gives 133, 99 and 91, together 323.
        const int widths[] = {width * 40 / 100, width * 30 / 100,
                              width - width * 40 / 100 - width * 30 / 100 - 10};
        for (int column = 0; column < 3; ++column) {
            const std::wstring text = LoadText(static_cast<UINT>(5071 + column));
            LVCOLUMNW c{};
            c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
            c.fmt = LVCFMT_LEFT;
            c.cx = widths[column];
            c.pszText = const_cast<wchar_t*>(text.c_str());
            ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                           reinterpret_cast<LPARAM>(&c));
        }
    }
    FillRows();
    Lock();
    return TRUE;
}

template <class T>
LRESULT AdvancedBehaviorDlg<T>::OnThreatChosen(WORD, WORD, HWND, BOOL&) {
    ThreatTypeChanged();
    return 0;
}

template <class T>
LRESULT AdvancedBehaviorDlg<T>::OnActionChosen(WORD, WORD, HWND, BOOL&) {
    ::SendMessageW(GetParent(), PSM_CHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
    // Both selections are read before the lists are refilled, since CB_RESETCONTENT drops them.
    LONG first = Selected(GetDlgItem(kFirstList), first_);
    LONG second = Selected(GetDlgItem(kSecondList), second_);
    // The second action may not repeat the first: with {1, 5} shown, choosing 5 as the first gives
    // {5, 4}.
    if (first == second) second = 4;
    const bool final = IsFinal<T>(first);
    EnableControl(kSecondList, !final);
    FillFirstList();
    // Each final first action (2, 4 or 7) ends up with second action 4. The second list is not
    // refilled here, but it holds a 4 from its last filling, so Select finds it.
    if (final) {
        second = first == 2 || first == 7 ? 4 : first;
    } else {
        FillSecondList(first);
    }
    Select(GetDlgItem(kFirstList), first);
    Select(GetDlgItem(kSecondList), second);
    first_ = first;
    second_ = second;
    // The pair must be stored before FillRows, which takes the texts of its rows from entries_ and
    // not from the lists.
    StoreActions(threatType_, first, second);
    FillRows();
    return 0;
}

template <class T>
LRESULT AdvancedBehaviorDlg<T>::OnDefault(WORD, WORD, HWND, BOOL&) {
    if (MessageBoxW(m_hWnd, LoadText(5036).c_str(), LoadText(5051).c_str(),
                    MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return 0;
    }
    // StoreActions finds an entry for each Verdict met here, so it does not append to entries_
    // while this loop runs over it.
    for (const auto& entry : entries_) {
        if (entry == nullptr) continue;
        const auto [first, second] = DefaultThreatActions(entry->Verdict);
        StoreActions(entry->Verdict, first, second);
    }
    // LoadCombos is called rather than ThreatTypeChanged, which would first write the old
    // selections of the lists over the defaults just stored.
    LoadCombos();
    FillRows();
    return 0;
}

// Makes the type of the selected row the current one. A notification that leaves no row selected,
// as when a selection is cleared, changes nothing.
template <class T>
LRESULT AdvancedBehaviorDlg<T>::OnRowChosen(int, NMHDR*, BOOL&) {
    const HWND list = GetDlgItem(kRows);
    if (filling_ || list == nullptr) return 0;
    const auto mark = static_cast<int>(::SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
    const auto row = static_cast<int>(
        ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (mark < 0 || row < 0) return 0;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return 0;
    Select(GetDlgItem(kThreatList), static_cast<LONG>(item.lParam));
    // Select raises no notification, so the change of type is carried out by hand.
    // ThreatTypeChanged does not rebuild the rows, and the selected row therefore stays selected.
    ThreatTypeChanged();
    ::SetFocus(list);
    return 0;
}

template <class T>
AdvancedBehaviorSheet<T>::AdvancedBehaviorSheet(LONG taskType, const std::wstring& caption,
                                                const std::wstring& textFolder)
    : caption_(caption) {
    this->page_ = std::make_shared<AdvancedBehaviorDlg<T>>(taskType, textFolder);
    // The header keeps only this pointer, so the text must live in caption_ for as long as the
    // sheet uses it and must not be changed meanwhile.
    this->m_psh.pszCaption = caption_.c_str();
    this->m_psh.hInstance = GetResourceInstance();
    this->AddPage(this->page_->Create());
}

template <class T>
LRESULT AdvancedBehaviorSheet<T>::OnPaint(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The message goes on to the default handling, which does the painting; this handler only uses
    // the first WM_PAINT as the moment to arrange the buttons.
    handled = FALSE;
    if (buttonsArranged_) return 0;
    // Set before the buttons are looked up, so a sheet lacking one of them is not searched again
    // at each repaint.
    buttonsArranged_ = true;
    const HWND ok = this->GetDlgItem(IDOK);
    const HWND cancel = this->GetDlgItem(IDCANCEL);
    const HWND apply = this->GetDlgItem(kApplyButton);
    if (ok == nullptr || cancel == nullptr || apply == nullptr) return 0;
    const auto placeOf = [this](HWND button) {
        RECT rect{};
        ::GetWindowRect(button, &rect);
        // SetWindowPos places a child window in its parent's client coordinates, while
        // GetWindowRect gives screen coordinates.
        POINT corner{rect.left, rect.top};
        ::ScreenToClient(this->m_hWnd, &corner);
        return corner;
    };
    // OK takes the place of Cancel, and Cancel that of Apply, which is hidden. With the three at x
    // = 100, 180 and 260, OK moves to 180 and Cancel to 260, so no gap remains at the right.
    const POINT cancelAt = placeOf(cancel);
    const POINT applyAt = placeOf(apply);
    ::SetWindowPos(ok, nullptr, cancelAt.x, cancelAt.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(cancel, nullptr, applyAt.x, applyAt.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(apply, SW_HIDE);
    return 0;
}

// The member bodies are in this source file, so other sources can link only to the instances named
// here. A further settings type needs a line for the page and one for the sheet.
template class AdvancedBehaviorDlg<Settings::OasScanSettings>;
template class AdvancedBehaviorDlg<Settings::NetAppScanSettings>;
template class AdvancedBehaviorDlg<Settings::OdsScanSettings>;
template class AdvancedBehaviorSheet<Settings::OasScanSettings>;
template class AdvancedBehaviorSheet<Settings::NetAppScanSettings>;
template class AdvancedBehaviorSheet<Settings::OdsScanSettings>;

}  // namespace Orvex::TreePane
