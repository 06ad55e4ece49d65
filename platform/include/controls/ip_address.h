// The IP address control: four fields of 0..255 typed with digits (a dot or a full field moves
// to the next), packed with the first field in the high byte; IPN_FIELDCHANGED when the user
// leaves a changed field, EN_CHANGE for every change of the text.
#pragma once

#include "controls/common_controls.h"
#include "kernel/types.h"
#include "user/window.h"

inline constexpr UINT IPM_CLEARADDRESS = WM_USER + 100;
// lparam: the packed address.
inline constexpr UINT IPM_SETADDRESS = WM_USER + 101;
// lparam: DWORD* for the packed address (blank fields as 0); the number of non-blank fields.
inline constexpr UINT IPM_GETADDRESS = WM_USER + 102;
// wparam: the field (0..3); lparam: MAKEIPRANGE(low, high); FALSE for a bad field or range.
inline constexpr UINT IPM_SETRANGE = WM_USER + 103;
inline constexpr UINT IPM_SETFOCUS = WM_USER + 104;
// Whether every field is blank.
inline constexpr UINT IPM_ISBLANK = WM_USER + 105;

inline constexpr UINT IPN_FIELDCHANGED = IPN_FIRST;

// IPN_FIELDCHANGED: the field and its value (-1 when blank); the parent may change iValue.
struct NMIPADDRESS {
    NMHDR hdr;
    int iField;
    int iValue;
};
using LPNMIPADDRESS = NMIPADDRESS*;

inline constexpr LPARAM MAKEIPRANGE(BYTE low, BYTE high) {
    return static_cast<LPARAM>((static_cast<WORD>(high) << 8) + low);
}
inline constexpr DWORD MAKEIPADDRESS(BYTE b1, BYTE b2, BYTE b3, BYTE b4) {
    return (static_cast<DWORD>(b1) << 24) | (static_cast<DWORD>(b2) << 16) |
           (static_cast<DWORD>(b3) << 8) | static_cast<DWORD>(b4);
}
inline constexpr BYTE FIRST_IPADDRESS(DWORD x) { return static_cast<BYTE>((x >> 24) & 0xFF); }
inline constexpr BYTE SECOND_IPADDRESS(DWORD x) { return static_cast<BYTE>((x >> 16) & 0xFF); }
inline constexpr BYTE THIRD_IPADDRESS(DWORD x) { return static_cast<BYTE>((x >> 8) & 0xFF); }
inline constexpr BYTE FOURTH_IPADDRESS(DWORD x) { return static_cast<BYTE>(x & 0xFF); }
