// The rich edit wrapper in the WTL shape: an edit wrapper with character formats and positions.
#pragma once

#include "wtl/controls.h"

#include "controls/rich_edit.h"

// The rich edit wrapper in the WTL shape.
template <typename TBase>
class CRichEditCtrlT : public CEditT<TBase> {
public:
    CRichEditCtrlT(HWND hwnd = nullptr) : CEditT<TBase>(hwnd) {}
    CRichEditCtrlT& operator=(HWND hwnd) {
        this->m_hWnd = hwnd;
        return *this;
    }
    void GetSel(CHARRANGE& range) const {
        this->SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
    // The result is the selection actually set, which can differ from the range asked for.
    int SetSel(CHARRANGE& range) {
        return static_cast<int>(
            this->SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range)));
    }
    // A range of 0 to -1 selects everything; equal ends just place the caret.
    int SetSel(LONG start, LONG end) {
        CHARRANGE range{start, end};
        return SetSel(range);
    }
    // The format of the selection (SCF_SELECTION) or the default one; the mask it holds.
    DWORD GetCharFormat(CHARFORMAT2W& format, bool selection = true) const {
        // The control tells the versions of the structure apart by cbSize, so it must be set
        // before sending.
        format.cbSize = sizeof format;
        return static_cast<DWORD>(this->SendMessage(EM_GETCHARFORMAT,
                                                    selection ? SCF_SELECTION : SCF_DEFAULT,
                                                    reinterpret_cast<LPARAM>(&format)));
    }
    // format.dwMask picks the attributes to apply; those outside it keep their present values.
    BOOL SetSelectionCharFormat(CHARFORMAT2W& format) {
        format.cbSize = sizeof format;
        return static_cast<BOOL>(
            this->SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
    }
    BOOL SetDefaultCharFormat(CHARFORMAT2W& format) {
        format.cbSize = sizeof format;
        return static_cast<BOOL>(
            this->SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format)));
    }
    BOOL SetCharFormat(CHARFORMAT2W& format, WORD flags) {
        format.cbSize = sizeof format;
        return static_cast<BOOL>(
            this->SendMessage(EM_SETCHARFORMAT, flags, reinterpret_cast<LPARAM>(&format)));
    }
    // The colour before; use_system takes COLOR_WINDOW.
    COLORREF SetBackgroundColor(COLORREF colour, BOOL use_system = FALSE) {
        // With use_system nonzero the control ignores colour.
        return static_cast<COLORREF>(
            this->SendMessage(EM_SETBKGNDCOLOR, static_cast<WPARAM>(use_system), colour));
    }
    DWORD GetEventMask() const { return static_cast<DWORD>(this->SendMessage(EM_GETEVENTMASK)); }
    // The parent receives just the notifications enabled here, so add one by combining it with
    // GetEventMask(). Returns the previous mask.
    DWORD SetEventMask(DWORD mask) {
        return static_cast<DWORD>(this->SendMessage(EM_SETEVENTMASK, 0, mask));
    }
    int CharFromPos(POINT point) const {
        // A rich edit takes a pointer to a POINTL here, where a plain edit control takes packed
        // coordinates.
        POINTL at{point.x, point.y};
        return static_cast<int>(
            this->SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)));
    }
    POINT PosFromChar(LONG index) const {
        POINTL at{0, 0};
        // The output pointer goes in WPARAM and the character index in LPARAM; the control writes
        // the position into at.
        this->SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), index);
        return POINT{at.x, at.y};
    }
    // The characters of the range; the count copied.
    LONG GetTextRange(LONG first, LONG last, LPWSTR text) const {
        // text needs room for last - first characters and a terminating null: a range of 0 to 5
        // takes 6. A range of 0 to -1 copies the whole text, so size the buffer for that.
        TEXTRANGEW range{{first, last}, text};
        return static_cast<LONG>(
            this->SendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)));
    }
};
using CRichEditCtrl = CRichEditCtrlT<CWindow>;
