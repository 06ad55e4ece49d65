// Dialog data exchange in the WTL shape: a map of items and members, read from the dialog
// (save) or written to it. A bad number beeps, takes the focus to its item and stops the
// exchange there.
//
//   BEGIN_DDX_MAP(CPortPage)
//       DDX_UINT(IDC_PORT, m_port)
//       DDX_CHECK(IDC_ENABLED, m_enabled)
//   END_DDX_MAP()
#pragma once

#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"

#include <limits>
#include <string>
#include <type_traits>

namespace platform::wtl {

// The byte size of a text buffer for DDX_TEXT; 0 for a string that sizes itself.
template <typename V>
constexpr int TextBufferSize(const V&) {
    if constexpr (std::is_array_v<V>) {
        return static_cast<int>(sizeof(V));
    } else {
        return 0;
    }
}

}  // namespace platform::wtl

template <typename T>
class CWinDataExchange {
public:
    // Text into a buffer of size bytes, or from it.
    BOOL DDX_Text(UINT id, LPWSTR text, int size, BOOL save) {
        const HWND item = Item(id);
        if (item == nullptr) return FALSE;
        if (save) {
            ::GetWindowTextW(item, text, size / static_cast<int>(sizeof(wchar_t)));
        } else {
            ::SetWindowTextW(item, text);
        }
        return TRUE;
    }
    BOOL DDX_Text(UINT id, std::wstring& text, int, BOOL save) {
        const HWND item = Item(id);
        if (item == nullptr) return FALSE;
        if (save) {
            std::wstring value(static_cast<std::size_t>(::GetWindowTextLengthW(item)) + 1, L'\0');
            value.resize(static_cast<std::size_t>(
                ::GetWindowTextW(item, value.data(), static_cast<int>(value.size()))));
            text = std::move(value);
        } else {
            ::SetWindowTextW(item, text.c_str());
        }
        return TRUE;
    }
    // A number; saving text that is not one (or out of the type's range) fails.
    template <typename Type>
    BOOL DDX_Int(UINT id, Type& value, BOOL is_signed, BOOL save) {
        const HWND dialog = static_cast<T*>(this)->m_hWnd;
        if (!save) {
            ::SetDlgItemInt(dialog, static_cast<int>(id), static_cast<UINT>(value), is_signed);
            return TRUE;
        }
        BOOL translated = FALSE;
        const UINT read = ::GetDlgItemInt(dialog, static_cast<int>(id), &translated, is_signed);
        const auto as_signed = static_cast<long long>(static_cast<int>(read));
        const bool fits =
            is_signed ? as_signed >= static_cast<long long>(std::numeric_limits<Type>::min()) &&
                            as_signed <= static_cast<long long>(std::numeric_limits<Type>::max())
                      : static_cast<unsigned long long>(read) <=
                            static_cast<unsigned long long>(std::numeric_limits<Type>::max());
        if (!translated || !fits) {
            static_cast<T*>(this)->OnDataExchangeError(id, save);
            return FALSE;
        }
        value = is_signed ? static_cast<Type>(static_cast<int>(read)) : static_cast<Type>(read);
        return TRUE;
    }
    void DDX_Check(UINT id, int& value, BOOL save) {
        const HWND item = Item(id);
        if (save) {
            value = static_cast<int>(::SendMessageW(item, BM_GETCHECK, 0, 0));
        } else {
            ::SendMessageW(item, BM_SETCHECK, static_cast<WPARAM>(value), 0);
        }
    }
    void DDX_Check(UINT id, bool& value, BOOL save) {
        int check = value ? BST_CHECKED : BST_UNCHECKED;
        DDX_Check(id, check, save);
        if (save) value = check == BST_CHECKED;
    }
    // The radio buttons of the group that starts at id: the index of the checked one (-1 none).
    void DDX_Radio(UINT id, int& value, BOOL save) {
        HWND item = Item(id);
        if (save) value = -1;
        for (int index = 0; item != nullptr; ++index) {
            const LRESULT code = ::SendMessageW(item, WM_GETDLGCODE, 0, 0);
            if (code & DLGC_RADIOBUTTON) {
                if (save) {
                    if (::SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
                } else {
                    ::SendMessageW(item, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED,
                                   0);
                }
            }
            item = ::GetWindow(item, GW_HWNDNEXT);
            if (item != nullptr && (::GetWindowLongPtrW(item, GWL_STYLE) & WS_GROUP)) break;
        }
    }
    // A failed exchange: a beep, and the focus (with the text selected) on the item.
    void OnDataExchangeError(UINT id, BOOL) {
        if (const HWND item = Item(id)) {
            ::SendMessageW(static_cast<T*>(this)->m_hWnd, WM_NEXTDLGCTL,
                           reinterpret_cast<WPARAM>(item), TRUE);
            ::SendMessageW(item, EM_SETSEL, 0, -1);
        }
        ::MessageBeep(0xFFFFFFFF);
    }

private:
    HWND Item(UINT id) const {
        return ::GetDlgItem(static_cast<const T*>(this)->m_hWnd, static_cast<int>(id));
    }
};

#define BEGIN_DDX_MAP(thisClass)                                                              \
    BOOL DoDataExchange(BOOL bSaveAndValidate = FALSE, UINT nCtlID = static_cast<UINT>(-1)) { \
        (void)bSaveAndValidate;                                                               \
        (void)nCtlID;
#define DDX_WANTED(nID) (nCtlID == static_cast<UINT>(-1) || nCtlID == static_cast<UINT>(nID))
#define DDX_TEXT(nID, var)                                                         \
    if (DDX_WANTED(nID) &&                                                         \
        !DDX_Text(nID, var, platform::wtl::TextBufferSize(var), bSaveAndValidate)) \
        return FALSE;
#define DDX_INT(nID, var) \
    if (DDX_WANTED(nID) && !DDX_Int(nID, var, TRUE, bSaveAndValidate)) return FALSE;
#define DDX_UINT(nID, var) \
    if (DDX_WANTED(nID) && !DDX_Int(nID, var, FALSE, bSaveAndValidate)) return FALSE;
#define DDX_CHECK(nID, var) \
    if (DDX_WANTED(nID)) DDX_Check(nID, var, bSaveAndValidate);
#define DDX_RADIO(nID, var) \
    if (DDX_WANTED(nID)) DDX_Radio(nID, var, bSaveAndValidate);
#define END_DDX_MAP() \
    return TRUE;      \
    }
