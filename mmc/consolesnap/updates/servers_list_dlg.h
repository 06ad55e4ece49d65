// "Серверы обновлений": the ordered list of custom update sources with their enabled check
// boxes, edited in place (a folder picker behind "..."), on a copy of the page's list that
// GetSources hands back after OK.
#pragma once

#include "smart_dialog.h"
#include "url_edit.h"

#include "settings/update_settings.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/message.h"

#include <string>

namespace Orvex {

class CServersListDlg : public CSmartDialog, private CUrlEditSink {
public:
    static constexpr WORD kDialogId = 240;
    static constexpr int kListId = 337;
    static constexpr int kAddId = 208;
    static constexpr int kDeleteId = 338;
    static constexpr int kEditId = 339;
    static constexpr int kUpId = 340;
    static constexpr int kDownId = 341;
    static constexpr int kMinimumSize = 350;

    using SourceList = Settings::SharedList<Settings::UpdateSourceOptions::CustomSource>;

    explicit CServersListDlg(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CServersListDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
    COMMAND_HANDLER(208, BN_CLICKED, OnAdd)
    COMMAND_HANDLER(338, BN_CLICKED, OnDelete)
    COMMAND_HANDLER(339, BN_CLICKED, OnEdit)
    COMMAND_HANDLER(340, BN_CLICKED, OnMove)
    COMMAND_HANDLER(341, BN_CLICKED, OnMove)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11157; }

    void SetSources(const SourceList& sources, bool readOnly);
    void GetSources(SourceList& sources) const { sources = sources_; }

    // The button states by the selection, the checks and the read-only flag; with an editor
    // open, its text is committed first and nothing changes while it stays open.
    void UpdateButtons();
    CUrlEdit& editor() noexcept { return editor_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSize(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnGetMinMaxInfo(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnAdd(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDelete(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEdit(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnMove(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    HWND List() const { return GetDlgItem(kListId); }
    int Count() const;
    int Selected() const;
    std::wstring ItemText(int item) const;
    bool ItemChecked(int item) const;
    void SetItem(int item, const std::wstring& text, bool checked);
    int InsertItem(int item, const std::wstring& text, bool checked);
    void SelectItem(int item);
    void OpenEditor(int item, bool isNew);
    // The item takes the accepted text; a cancelled item goes when it was new or empty.
    void OnEditDone(int index, const std::wstring& text, bool accepted, bool added) override;
    // Commits an open editor; false when it stays open.
    bool CommitEditor();
    void Layout();

    CUrlEdit editor_;
    std::wstring startText_;
    SourceList sources_;
    bool readOnly_ = false;
    bool updating_ = false;
};

}  // namespace Orvex
