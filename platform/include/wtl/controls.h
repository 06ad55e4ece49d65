// Wrappers of the basic controls in the WTL shape: a CWindow with the control's messages.
#pragma once

#include "atl/window.h"

#include "user/controls.h"

#include <string>

// Turns typed method calls into window messages for buttons, statics, edits, list boxes and combo
// boxes. Apart from the handle in m_hWnd the wrappers keep no state: text, selection and check
// marks live in the control and are asked for again on every call. A handle has to be given by
// constructor or assignment before a call can reach a control. List and combo boxes share CListT,
// whose bool parameter picks the message number at compile time and whose Send helpers narrow
// results to int.
template <typename TBase>
class CButtonT : public TBase {
public:
    CButtonT(HWND hwnd = nullptr) : TBase(hwnd) {}
    // Stores the handle only; the window held before is neither destroyed nor told.
    CButtonT& operator=(HWND hwnd) {
        this->m_hWnd = hwnd;
        return *this;
    }
    // Can be BST_INDETERMINATE (2) for a three-state box, so compare with BST_CHECKED rather than
    // testing for nonzero.
    int GetCheck() const { return static_cast<int>(this->SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { this->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(this->SendMessage(BM_GETSTATE)); }
    // Changes the pushed look only; the check mark stays as it is.
    void SetState(BOOL pushed) { this->SendMessage(BM_SETSTATE, static_cast<WPARAM>(pushed)); }
    // The low word holds the BS_ bits and the high word the general WS_ bits: 0x50010003 gives
    // 0x0003.
    UINT GetButtonStyle() const { return this->GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) {
        this->SendMessage(BM_SETSTYLE, style, MAKELPARAM(static_cast<WORD>(redraw), 0));
    }
    // The message is sent, not posted, so the parent's click handler has run by the time this
    // returns.
    void Click() { this->SendMessage(BM_CLICK); }
    // The result is the icon shown before, or null; the button frees neither, so the caller stays
    // responsible for both.
    HICON SetIcon(HICON icon) {
        return reinterpret_cast<HICON>(
            this->SendMessage(BM_SETIMAGE, 1, reinterpret_cast<LPARAM>(icon)));
    }
};
using CButton = CButtonT<CWindow>;

template <typename TBase>
class CStaticT : public TBase {
public:
    CStaticT(HWND hwnd = nullptr) : TBase(hwnd) {}
    CStaticT& operator=(HWND hwnd) {
        this->m_hWnd = hwnd;
        return *this;
    }
    // STM_SETICON takes the handle in wparam, whereas STM_SETIMAGE below takes it in lparam.
    HICON SetIcon(HICON icon) {
        return reinterpret_cast<HICON>(
            this->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
    }
    HICON GetIcon() const { return reinterpret_cast<HICON>(this->SendMessage(STM_GETICON)); }
    HANDLE SetBitmap(HANDLE bitmap) {
        return reinterpret_cast<HANDLE>(
            this->SendMessage(STM_SETIMAGE, 0, reinterpret_cast<LPARAM>(bitmap)));
    }
};
using CStatic = CStaticT<CWindow>;

template <typename TBase>
class CEditT : public TBase {
public:
    CEditT(HWND hwnd = nullptr) : TBase(hwnd) {}
    CEditT& operator=(HWND hwnd) {
        this->m_hWnd = hwnd;
        return *this;
    }
    // Uses the two out pointers because the message's own result packs both positions into 16 bits
    // each. The end is one past the last selected character: "ell" in "hello" gives 1 and 4.
    void GetSel(int& start, int& end) const {
        DWORD s = 0, e = 0;
        this->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        start = static_cast<int>(s);
        end = static_cast<int>(e);
    }
    // An end of -1 means the end of the text, which SetSelAll relies on; a start of -1 removes the
    // selection.
    void SetSel(int start, int end) {
        this->SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    }
    void SetSelAll() { SetSel(0, -1); }
    // With nothing selected the text is inserted at the caret. By default the edit cannot undo the
    // change.
    void ReplaceSel(LPCWSTR text, BOOL can_undo = FALSE) {
        this->SendMessage(EM_REPLACESEL, static_cast<WPARAM>(can_undo),
                          reinterpret_cast<LPARAM>(text));
    }
    // A limit of 0 asks for the control's largest size, not for an empty field.
    void LimitText(int limit = 0) { this->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(limit)); }
    void SetLimitText(UINT limit) { this->SendMessage(EM_SETLIMITTEXT, limit); }
    UINT GetLimitText() const { return static_cast<UINT>(this->SendMessage(EM_GETLIMITTEXT)); }
    BOOL SetReadOnly(BOOL read_only = TRUE) {
        return static_cast<BOOL>(this->SendMessage(EM_SETREADONLY, static_cast<WPARAM>(read_only)));
    }
    BOOL GetModify() const { return static_cast<BOOL>(this->SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) {
        this->SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified));
    }
    int GetLineCount() const { return static_cast<int>(this->SendMessage(EM_GETLINECOUNT)); }
    // A zero character turns masking off and shows the text as typed.
    void SetPasswordChar(wchar_t c) {
        this->SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(c));
    }
    void GetRect(LPRECT rect) const {
        this->SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect));
    }
    BOOL Undo() { return static_cast<BOOL>(this->SendMessage(EM_UNDO)); }
    void Copy() { this->SendMessage(WM_COPY); }
    void Cut() { this->SendMessage(WM_CUT); }
    void Paste() { this->SendMessage(WM_PASTE); }
    void Clear() { this->SendMessage(WM_CLEAR); }
};
using CEdit = CEditT<CWindow>;

// The list messages of list and combo boxes differ only in numbers.
template <typename TBase, bool Combo>
class CListT : public TBase {
public:
    CListT(HWND hwnd = nullptr) : TBase(hwnd) {}
    CListT& operator=(HWND hwnd) {
        this->m_hWnd = hwnd;
        return *this;
    }
    // In a sorted box the string may land anywhere, so use the returned index for SetItemData.
    // Negative results are errors.
    int AddString(LPCWSTR text) { return Send(Combo ? CB_ADDSTRING : LB_ADDSTRING, 0, text); }
    // An index of -1 appends; unlike AddString, this does not sort.
    int InsertString(int index, LPCWSTR text) {
        return Send(Combo ? CB_INSERTSTRING : LB_INSERTSTRING, index, text);
    }
    int DeleteString(UINT index) { return Send(Combo ? CB_DELETESTRING : LB_DELETESTRING, index); }
    void ResetContent() { Send(Combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0); }
    int GetCount() const { return Send(Combo ? CB_GETCOUNT : LB_GETCOUNT, 0); }
    int GetCurSel() const { return Send(Combo ? CB_GETCURSEL : LB_GETCURSEL, 0); }
    // An index of -1 clears the selection, and a combo box then returns -1 although it worked. The
    // parent gets no selection-change notification.
    int SetCurSel(int index) { return Send(Combo ? CB_SETCURSEL : LB_SETCURSEL, index); }
    // Bypasses Send, whose int result would cut a 64-bit pointer in half. An error reads the same
    // as stored data of -1.
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(
            this->SendMessage(Combo ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(this->SendMessage(Combo ? CB_SETITEMDATA : LB_SETITEMDATA,
                                                  static_cast<WPARAM>(index),
                                                  static_cast<LPARAM>(data)));
    }
    // Matches the whole string without regard to case, beginning after item start; -1 searches
    // from the first item.
    int FindStringExact(int start, LPCWSTR text) const {
        return Send(Combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, start, text);
    }
    // Matches items that begin with text, so "Re" finds "Red".
    int FindString(int start, LPCWSTR text) const {
        return Send(Combo ? CB_FINDSTRING : LB_FINDSTRING, start, text);
    }
    int SelectString(int start, LPCWSTR text) {
        return Send(Combo ? CB_SELECTSTRING : LB_SELECTSTRING, start, text);
    }
    int GetTextLen(int index) const { return Send(Combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index); }
    // No buffer size is passed on: text must have room for GetTextLen(index) characters plus the
    // terminator.
    int GetText(int index, LPWSTR text) const {
        return Send(Combo ? CB_GETLBTEXT : LB_GETTEXT, index, text);
    }
    // The item's text; empty for a bad index.
    std::wstring GetText(int index) const {
        const int length = GetTextLen(index);
        if (length < 0) return {};
        // The length leaves out the terminator, which the control writes too: "Red" needs 4
        // characters and is cut back to 3 below.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        // The max turns an error result of -1 into an empty string instead of a huge size.
        text.resize(static_cast<std::size_t>(std::max(GetText(index, text.data()), 0)));
        return text;
    }

protected:
    int Send(UINT message, WPARAM wparam, LPCWSTR text = nullptr) const {
        return static_cast<int>(this->SendMessage(message, wparam, reinterpret_cast<LPARAM>(text)));
    }
    // Takes int indexes and the literal 0 without a cast at the call; -1 widens to all one bits,
    // as the messages expect.
    int Send(UINT message, int wparam, LPCWSTR text = nullptr) const {
        return Send(message, static_cast<WPARAM>(wparam), text);
    }
};

// The using lines are needed because a derived class does not inherit constructors by itself and
// its implicit assignment hides the base's.
template <typename TBase>
class CListBoxT : public CListT<TBase, false> {
public:
    using CListT<TBase, false>::CListT;
    using CListT<TBase, false>::operator=;
};
using CListBox = CListBoxT<CWindow>;

// Adds the drop-down messages and the LB-named forms of the text getters, which forward to the
// shared ones.
template <typename TBase>
class CComboBoxT : public CListT<TBase, true> {
public:
    using CListT<TBase, true>::CListT;
    using CListT<TBase, true>::operator=;
    int GetLBTextLen(int index) const { return this->GetTextLen(index); }
    int GetLBText(int index, LPWSTR text) const { return this->GetText(index, text); }
    void ShowDropDown(BOOL show = TRUE) {
        this->SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show));
    }
    BOOL GetDroppedState() const {
        return static_cast<BOOL>(this->SendMessage(CB_GETDROPPEDSTATE));
    }
    BOOL LimitText(int limit) {
        return static_cast<BOOL>(this->SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(limit)));
    }
};
using CComboBox = CComboBoxT<CWindow>;
