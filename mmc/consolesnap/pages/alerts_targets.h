// The page "Служба сообщений" of the administrator notification sheet: the computers told about
// the event by the messenger service, each line edited in place by an edit with a "..." button
// that opens the computer picker.
#pragma once

#include "alerts_sheet.h"

#include "atl/window.h"

#include <string>
#include <vector>

namespace Orvex {

// A host name the path validator takes in its host-name mode, at most 1000 characters.
bool IsValidComputerName(const std::wstring& text);

// What the in-place editor tells when it ends.
class CUrlEditSink {
public:
    virtual ~CUrlEditSink() = default;
    virtual void OnEditDone(int index, const std::wstring& text, bool accepted, bool added) = 0;
};

class CUrlEdit : public CWindowImpl<CUrlEdit> {
public:
    DECLARE_WND_CLASS(L"Orvex_UrlEdit")

    static constexpr int kEditId = 100;
    static constexpr int kButtonId = 101;

    class CCustomEdit : public CWindowImpl<CCustomEdit> {
    public:
        explicit CCustomEdit(CUrlEdit& owner) : owner_(owner) {}
        BEGIN_MSG_MAP(CCustomEdit)
        MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_CHAR, OnChar)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        END_MSG_MAP()

    private:
        LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&) { return DLGC_WANTALLKEYS; }
        LRESULT OnKeyDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
        LRESULT OnChar(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
        LRESULT OnSetFocus(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
        LRESULT OnKillFocus(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
        CUrlEdit& owner_;
    };

    class CCustomButton : public CWindowImpl<CCustomButton> {
    public:
        explicit CCustomButton(CUrlEdit& owner) : owner_(owner) {}
        BEGIN_MSG_MAP(CCustomButton)
        MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_CHAR, OnChar)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        END_MSG_MAP()

    private:
        LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&) { return DLGC_WANTALLKEYS; }
        LRESULT OnKeyDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
        LRESULT OnChar(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
        LRESULT OnKillFocus(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
        CUrlEdit& owner_;
    };

    explicit CUrlEdit(CUrlEditSink& sink);
    ~CUrlEdit() override;
    CUrlEdit(const CUrlEdit&) = delete;
    CUrlEdit& operator=(const CUrlEdit&) = delete;

    BEGIN_MSG_MAP(CUrlEdit)
    MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
    MESSAGE_HANDLER(kCloseMessage, OnCloseMessage)
    COMMAND_HANDLER(kButtonId, BN_CLICKED, OnBrowse)
    END_MSG_MAP()

    // Opens the editor in the list over the item's label (made 3 pixels taller) with the text.
    bool StartEdit(HWND list, const std::wstring& text, const RECT& itemRect, int index,
                   bool added);
    // Ends the edit as the focus going to focus would; nothing for the editor's own windows,
    // while the picker is open, or for a window that keeps it.
    void Commit(HWND focus);
    // Closes the editor without telling the sink.
    void Close();
    bool IsOpen() const noexcept { return m_hWnd != nullptr && !closing_; }
    int index() const noexcept { return index_; }
    // The windows (the page's "Изменить..." and "Удалить", the sheet's Cancel) whose focus does
    // not end the edit.
    void SetIgnored(std::vector<HWND> windows) { ignored_ = std::move(windows); }
    HWND edit() const noexcept { return edit_.m_hWnd; }
    HWND button() const noexcept { return button_.m_hWnd; }

private:
    static constexpr UINT kCloseMessage = WM_APP + 71;

    LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&) { return DLGC_WANTALLKEYS; }
    LRESULT OnKeyDown(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnKillFocus(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCloseMessage(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);
    void FocusContainer();
    void Finish();

    CUrlEditSink& sink_;
    HWND list_ = nullptr;
    CCustomEdit edit_;
    CCustomButton button_;
    std::vector<HWND> ignored_;
    int index_ = -1;
    bool added_ = false;
    std::wstring text_;
    bool pickerOpen_ = false;
    bool errorShown_ = false;
    std::wstring rejected_;
    bool editFlag_ = true;
    bool buttonFlag_ = true;
    bool closing_ = false;
};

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
