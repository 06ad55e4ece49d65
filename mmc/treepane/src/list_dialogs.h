// The list editors of the settings pages: the extension masks ("Список масок расширений") and
// the excluded objects and threats ("Список исключений"), each editing the caller's vector in
// place; and the list texts the pages show those vectors as.
#pragma once

#include "smart_dialog.h"

#include "user/controls.h"

#include <string>
#include <vector>

namespace Orvex::TreePane {

// The items joined with "; "; empty for none.
std::wstring JoinListItems(const std::vector<std::wstring>& items);
// The text split at every ',', ';' and ' ', empty pieces dropped.
std::vector<std::wstring> SplitListText(const std::wstring& text);
// The masks "По умолчанию" gives, token by token.
std::vector<std::wstring> DefaultExtensionMasks();

// What the two kinds of list dialog share: the one-column list 1050 and its buttons.
class CListEditDialog : public CSmartDialog {
public:
    CListEditDialog(WORD dialogId, LONG taskType, std::vector<std::wstring>* items);

    BEGIN_MSG_MAP(CListEditDialog)
    COMMAND_HANDLER(1049, EN_CHANGE, OnEditChange)
    COMMAND_HANDLER(338, BN_CLICKED, OnDelete)
    NOTIFY_HANDLER(1050, NM_CLICK, OnListClick)
    COMMAND_RANGE_HANDLER(1, 7, OnClose)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

protected:
    // The list's one column, minWidthMargin pixels less than the list as its least width.
    void PrepareList(int minWidthMargin);
    // Rows for the items; with skipEmpty, empty items get none.
    void FillList(bool skipEmpty);
    // The first column as wide as the widest row (plus 7), at least the least width.
    void FitColumn();
    // "Удалить" while a row is selected; "ОК" too when okNeedsRows (only while there are rows).
    virtual void UpdateButtons();
    // The text of edit 1049.
    std::wstring EditText() const;
    // An error box under caption 5051; the focus back to the edit when refocus.
    void Refuse(UINT text, bool refocus);
    int RowCount() const;

    LONG taskType_;
    std::vector<std::wstring>* items_;

private:
    LRESULT OnEditChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDelete(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnListClick(int id, NMHDR* header, BOOL& handled);
    LRESULT OnClose(WORD code, WORD id, HWND control, BOOL& handled);

    int minColumnWidth_ = 0;
};

class ExtensionsDlg : public CListEditDialog {
public:
    enum { IDD = 123 };
    // masks: the caller's working list, edited in place.
    ExtensionsDlg(LONG taskType, std::vector<std::wstring>* masks);

    BEGIN_MSG_MAP(ExtensionsDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    COMMAND_HANDLER(208, BN_CLICKED, OnAdd)
    COMMAND_HANDLER(1005, BN_CLICKED, OnDefault)
    CHAIN_MSG_MAP(CListEditDialog)
    END_MSG_MAP()

    // 11093 on access, 82101 NetApp, 14424 otherwise.
    int GetHelpTopic() override;

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnAdd(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDefault(WORD code, WORD id, HWND control, BOOL& handled);
    void UpdateButtons() override;
};

class ObjectExcludeDlg : public CListEditDialog {
public:
    // names: the caller's working list, edited in place; dialogId 0 means 124.
    ObjectExcludeDlg(LONG taskType, std::vector<std::wstring>* names, WORD dialogId = 0);

    BEGIN_MSG_MAP(ObjectExcludeDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    COMMAND_HANDLER(208, BN_CLICKED, OnAdd)
    CHAIN_MSG_MAP(CListEditDialog)
    END_MSG_MAP()

    // 11098 on access, 82099 NetApp, 14440 otherwise.
    int GetHelpTopic() override;
    // Whether the typed text may be added; a refusal is shown first.
    virtual bool ValidateEntry();

private:
    LRESULT OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnAdd(WORD code, WORD id, HWND control, BOOL& handled);
};

class ThreatExcludeDlg : public ObjectExcludeDlg {
public:
    ThreatExcludeDlg(LONG taskType, std::vector<std::wstring>* names);

    // 11098 on access, 82100 NetApp, 14441 otherwise.
    int GetHelpTopic() override;
    // Any character is allowed.
    bool ValidateEntry() override;
};

}  // namespace Orvex::TreePane
