// The in-place editor of a list item: an edit with a "..." button over the item's label, whose
// text is taken when the focus leaves it (Enter) and dropped on Escape, checked and offered a
// picker by the rules of its use.
#pragma once

#include "atl/window.h"

#include "user/control_messages.h"
#include "user/controls.h"
#include "user/message.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Orvex {

// What the in-place editor tells when it ends.
class CUrlEditSink {
public:
    virtual ~CUrlEditSink() = default;
    virtual void OnEditDone(int index, const std::wstring& text, bool accepted, bool added) = 0;
};

// What one use of the editor checks and offers.
struct CUrlEditRules {
    // The longest text typed and read.
    std::size_t maxLength = 259;
    // The message of a text refused.
    UINT badText = 0;
    // Whether the trimmed text is taken.
    std::function<bool(const std::wstring&)> accepts;
    // The "..." button's picker over owner: the chosen text, false when cancelled.
    std::function<bool(HWND owner, std::wstring& chosen)> browse;
    // Escape on the button cancels the edit; else it only leaves the button.
    bool buttonEscapeCancels = true;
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

    CUrlEdit(CUrlEditSink& sink, CUrlEditRules rules);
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
    CUrlEditRules rules_;
    HWND list_ = nullptr;
    CCustomEdit edit_;
    CCustomButton button_;
    std::vector<HWND> ignored_;
    int index_ = -1;
    bool added_ = false;
    std::wstring text_;
    bool pickerOpen_ = false;
    bool errorShown_ = false;
    std::optional<std::wstring> rejected_;
    bool editFlag_ = true;
    bool buttonFlag_ = true;
    bool closing_ = false;
};

}  // namespace Orvex
