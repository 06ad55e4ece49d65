// The page "Служба сообщений" of the administrator notification sheet: the computers told about
// the event by the messenger service, each line edited in place by an edit with a "..." button
// that opens the computer picker.
#pragma once

#include "alerts_sheet.h"
#include "url_edit.h"

#include <string>
#include <vector>

namespace Orvex {

// A host name the path validator takes in its host-name mode, at most 1000 characters.
bool IsValidComputerName(const std::wstring& text);

class AllertsComplistPropPage : public CAlertsSheetPage, private CUrlEditSink {
public:
    static constexpr int kListId = 337;
    static constexpr int kAddId = 208;
    static constexpr int kRemoveId = 338;
    static constexpr int kChangeId = 339;

    AllertsComplistPropPage(AlertRecord& record, bool locked, const ConnectionHolder& connection);
    ~AllertsComplistPropPage() override;

    BEGIN_MSG_MAP(AllertsComplistPropPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kAddId, BN_CLICKED, OnAdd)
    COMMAND_HANDLER(kRemoveId, BN_CLICKED, OnRemove)
    COMMAND_HANDLER(kChangeId, BN_CLICKED, OnChange)
    NOTIFY_HANDLER(kListId, LVN_ITEMCHANGED, OnListChanged)
    NOTIFY_HANDLER(kListId, NM_CLICK, OnListChanged)
    CHAIN_MSG_MAP(CAlertsSheetPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11071; }
    bool OnKillActive() override;

    const CUrlEdit& editor() const noexcept { return editor_; }

protected:
    bool WriteRecord() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnAdd(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnRemove(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnListChanged(int id, LPNMHDR header, BOOL& handled);
    void OnEditDone(int index, const std::wstring& text, bool accepted, bool added) override;
    void StartEdit(int index, bool added);
    void UpdateButtons();
    // Asks an open editor to end; true when it stays open.
    bool EditorStaysOpen();
    std::wstring ItemLabel(int index) const;

    CUrlEdit editor_;
    std::wstring startText_;
};

}  // namespace Orvex
