// The actions per threat type of a scan area: a modal sheet with one page that edits the first
// and second action of each of the eight threat types, for the on-access, NetApp and on-demand
// scan records.
#pragma once

#include "smart_property_page.h"
#include "ui_utils.h"

#include "settings/scan_settings.h"
#include "settings/shared_list.h"
#include "wtl/property_sheet.h"

#include "controls/list_view.h"
#include "user/controls.h"

#include <memory>
#include <string>

class CGeneralLocalizer;

namespace Orvex::TreePane {

// The threat type's default actions (first, second), and the text of an action code.
std::pair<LONG, LONG> DefaultThreatActions(LONG threatType);
UINT ActionTextId(LONG action);

template <class T>
class AdvancedBehaviorDlg : public CSmartPropertyPage {
public:
    enum { IDD = 256 };
    using Entries = Settings::SharedList<typename T::ActionsOnVerdict>;
    // The threat types' names come from the text library in textFolder; without it, their codes.
    explicit AdvancedBehaviorDlg(LONG taskType, const std::wstring& textFolder = GetSnapInFolder());
    ~AdvancedBehaviorDlg() override;

    BEGIN_MSG_MAP(AdvancedBehaviorDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    COMMAND_HANDLER(417, CBN_SELCHANGE, OnThreatChosen)
    COMMAND_HANDLER(415, CBN_SELCHANGE, OnActionChosen)
    COMMAND_HANDLER(416, CBN_SELCHANGE, OnActionChosen)
    COMMAND_HANDLER(254, BN_CLICKED, OnDefault)
    NOTIFY_HANDLER(274, NM_CLICK, OnRowChosen)
    NOTIFY_HANDLER(274, LVN_ITEMCHANGED, OnRowChosen)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Stores the current type's edited actions; 0.
    int OnApply() override;
    // 11095 on access, 82102 NetApp, 11131 otherwise.
    int GetHelpTopic() override;

    // A deep copy of the record's list (on demand, the policy list while it is locked), with the
    // missing threat types appended with their defaults.
    void SetSettings(const T& settings, bool locked);
    // The record's list becomes the dialog's; nothing else changes.
    void GetSettings(T& settings) const;

    const Entries& entries() const noexcept { return entries_; }
    bool hasTextLibrary() const noexcept { return texts_ != nullptr; }

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnThreatChosen(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnActionChosen(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDefault(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnRowChosen(int id, NMHDR* header, BOOL& handled);

    std::pair<LONG, LONG> FindActions(LONG threatType) const;
    void StoreActions(LONG threatType, LONG first, LONG second);
    void FillFirstList();
    void FillSecondList(LONG first);
    void LoadCombos();
    void FillRows();
    void ThreatTypeChanged();
    void Lock();
    std::wstring ThreatName(LONG threatType) const;

    Entries entries_;
    LONG first_ = 3;
    LONG second_ = 3;
    LONG threatType_ = 1;
    bool locked_ = false;
    LONG taskType_;
    std::unique_ptr<CGeneralLocalizer> texts_;
    bool filling_ = false;  // the list is being refilled: its notifications are ours
};

namespace detail {
// Holds the sheet's page; a base listed first, so the page outlives the sheet's own release of
// the pages it never showed.
template <class T>
struct AdvancedBehaviorPageHolder {
    std::shared_ptr<AdvancedBehaviorDlg<T>> page_;
};
}  // namespace detail

template <class T>
class AdvancedBehaviorSheet : private detail::AdvancedBehaviorPageHolder<T>,
                              public CPropertySheetImpl<AdvancedBehaviorSheet<T>> {
public:
    AdvancedBehaviorSheet(LONG taskType, const std::wstring& caption,
                          const std::wstring& textFolder = GetSnapInFolder());

    BEGIN_MSG_MAP(AdvancedBehaviorSheet)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    END_MSG_MAP()

    AdvancedBehaviorDlg<T>& page() noexcept { return *this->page_; }

private:
    // At the first paint OK takes Cancel's place, Cancel Apply's, and Apply goes.
    LRESULT OnPaint(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    std::wstring caption_;
    bool buttonsArranged_ = false;
};

}  // namespace Orvex::TreePane
