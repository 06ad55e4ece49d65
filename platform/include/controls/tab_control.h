// The tab control ("SysTabControl32"): a row of tabs, one of them selected.
#pragma once

#include "atl/window.h"

#include "kernel/types.h"
#include "user/geometry.h"
#include "user/message.h"

inline const LPCWSTR WC_TABCONTROLW = L"SysTabControl32";

inline constexpr UINT TCM_FIRST = 0x1300;
inline constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
inline constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
inline constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
inline constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
inline constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
inline constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
// wparam: TRUE turns a display area into the window rectangle that surrounds it, FALSE does the
// reverse; lparam: RECT* changed in place.
inline constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
inline constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
inline constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
inline constexpr UINT TCM_GETITEMW = TCM_FIRST + 60;
inline constexpr UINT TCM_SETITEMW = TCM_FIRST + 61;
inline constexpr UINT TCM_INSERTITEMW = TCM_FIRST + 62;

// Notifications (WM_NOTIFY codes).
inline constexpr UINT TCN_FIRST = 0U - 550U;
// The codes count down from an unsigned wrap-around: TCN_FIRST is 0xFFFFFDDA, so TCN_SELCHANGE is
// 0xFFFFFDD9. Compare them as UINT, since a signed or wider type may not match.
inline constexpr UINT TCN_KEYDOWN = TCN_FIRST - 0;
inline constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
inline constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

// TCITEMW mask bits.
inline constexpr UINT TCIF_TEXT = 0x0001;
inline constexpr UINT TCIF_IMAGE = 0x0002;
inline constexpr UINT TCIF_PARAM = 0x0008;
inline constexpr UINT TCIF_STATE = 0x0010;

// One structure serves both setting and getting; mask tells which of the other members count.
// cchTextMax is the room in pszText when text is read back.
struct TCITEMW {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
using LPTCITEMW = TCITEMW*;

// The height of the row of tabs, in pixels.
inline constexpr int kTabRowHeight = 20;

// The WTL shape of a tab control.
template <typename TBase>
class CTabCtrlT : public TBase {
public:
    // Not explicit, so a plain HWND converts to the wrapper; without an argument it starts with no
    // window.
    CTabCtrlT(HWND hwnd = nullptr) : TBase(hwnd) {}
    // Only the handle is replaced; the window held before is not destroyed.
    CTabCtrlT& operator=(HWND hwnd) {
        this->m_hWnd = hwnd;
        return *this;
    }
    // this-> is required here and below: SendMessage is a member of the dependent base TBase,
    // which unqualified lookup would not search.
    int GetItemCount() const { return static_cast<int>(this->SendMessage(TCM_GETITEMCOUNT)); }
    // The zeroed structure with only TCIF_TEXT set leaves the tab without an image or data of its
    // own. The const_cast is there because pszText is also used for output; an insert only reads
    // it.
    int InsertItem(int item, LPCWSTR text) {
        TCITEMW tci{};
        tci.mask = TCIF_TEXT;
        tci.pszText = const_cast<LPWSTR>(text);
        return static_cast<int>(this->SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(item),
                                                  reinterpret_cast<LPARAM>(&tci)));
    }
    // The caller fills mask; nothing is added to it here.
    int InsertItem(int item, const TCITEMW* tci) {
        return static_cast<int>(this->SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(item),
                                                  reinterpret_cast<LPARAM>(tci)));
    }
    // Set mask before the call, and for TCIF_TEXT also pszText and cchTextMax.
    BOOL GetItem(int item, TCITEMW* tci) const {
        return static_cast<BOOL>(this->SendMessage(TCM_GETITEMW, static_cast<WPARAM>(item),
                                                   reinterpret_cast<LPARAM>(tci)));
    }
    BOOL DeleteItem(int item) {
        return static_cast<BOOL>(this->SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(item)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(this->SendMessage(TCM_DELETEALLITEMS)); }
    int GetCurSel() const { return static_cast<int>(this->SendMessage(TCM_GETCURSEL)); }
    // A negative item is sign-extended: -1 travels as a WPARAM with all bits set.
    int SetCurSel(int item) {
        return static_cast<int>(this->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(item)));
    }
    BOOL GetItemRect(int item, RECT* rect) const {
        return static_cast<BOOL>(this->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(item),
                                                   reinterpret_cast<LPARAM>(rect)));
    }
    void AdjustRect(BOOL larger, RECT* rect) {
        this->SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger),
                          reinterpret_cast<LPARAM>(rect));
    }
};
using CTabCtrl = CTabCtrlT<CWindow>;
