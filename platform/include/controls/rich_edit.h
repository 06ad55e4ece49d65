// The rich edit class: the edit control's text, selection and read-only mode with character
// formats (bold, italic, underline, colour, links), a background colour, positions of
// characters and EN_LINK notifications for the mouse over link text.
#pragma once

#include "gdi/wingdi.h"

#include "controls/common_controls.h"
#include "kernel/lcid.h"
#include "kernel/types.h"
#include "user/controls.h"
#include "user/geometry.h"
#include "user/window.h"

// Class names; both make the same control.
inline constexpr const wchar_t* RICHEDIT_CLASSW = L"RichEdit20W";
inline constexpr const wchar_t* MSFTEDIT_CLASS = L"RICHEDIT50W";

inline constexpr UINT EM_POSFROMCHAR = 0x00D6;
inline constexpr UINT EM_CHARFROMPOS = 0x00D7;
inline constexpr UINT EM_EXGETSEL = WM_USER + 52;
inline constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;
inline constexpr UINT EM_EXSETSEL = WM_USER + 55;
inline constexpr UINT EM_GETCHARFORMAT = WM_USER + 58;
inline constexpr UINT EM_GETSELTEXT = WM_USER + 62;
inline constexpr UINT EM_HIDESELECTION = WM_USER + 63;
inline constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
inline constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
inline constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;
inline constexpr UINT EM_AUTOURLDETECT = WM_USER + 91;
// Replaces the text, or with ST_SELECTION the selection, by lParam's text in codepage's
// encoding (1200: UTF-16); 1 for the whole text, the characters put in for a selection, 0 for
// a text that does not convert. Plain text only.
inline constexpr UINT EM_SETTEXTEX = WM_USER + 97;

struct SETTEXTEX {
    DWORD flags;
    UINT codepage;
};
inline constexpr DWORD ST_DEFAULT = 0x0000;
inline constexpr DWORD ST_KEEPUNDO = 0x0001;
inline constexpr DWORD ST_SELECTION = 0x0002;
inline constexpr DWORD ST_NEWCHARS = 0x0004;
inline constexpr DWORD ST_UNICODE = 0x0008;

// EM_SETCHARFORMAT targets.
inline constexpr WPARAM SCF_DEFAULT = 0x0000;
inline constexpr WPARAM SCF_SELECTION = 0x0001;
inline constexpr WPARAM SCF_WORD = 0x0002;
inline constexpr WPARAM SCF_ALL = 0x0004;

// Which members of a character format are valid.
inline constexpr DWORD CFM_BOLD = 0x00000001;
inline constexpr DWORD CFM_ITALIC = 0x00000002;
inline constexpr DWORD CFM_UNDERLINE = 0x00000004;
inline constexpr DWORD CFM_STRIKEOUT = 0x00000008;
inline constexpr DWORD CFM_PROTECTED = 0x00000010;
inline constexpr DWORD CFM_LINK = 0x00000020;
inline constexpr DWORD CFM_BACKCOLOR = 0x04000000;
inline constexpr DWORD CFM_CHARSET = 0x08000000;
inline constexpr DWORD CFM_OFFSET = 0x10000000;
inline constexpr DWORD CFM_FACE = 0x20000000;
inline constexpr DWORD CFM_COLOR = 0x40000000;
inline constexpr DWORD CFM_SIZE = 0x80000000;
// The effects of a character format.
inline constexpr DWORD CFE_BOLD = 0x00000001;
inline constexpr DWORD CFE_ITALIC = 0x00000002;
inline constexpr DWORD CFE_UNDERLINE = 0x00000004;
inline constexpr DWORD CFE_STRIKEOUT = 0x00000008;
inline constexpr DWORD CFE_PROTECTED = 0x00000010;
// The text is a link: EN_LINK for the mouse over it, the hand cursor, blue when auto-coloured.
inline constexpr DWORD CFE_LINK = 0x00000020;
inline constexpr DWORD CFE_AUTOBACKCOLOR = CFM_BACKCOLOR;
// The text colour is the system's window text colour rather than crTextColor.
inline constexpr DWORD CFE_AUTOCOLOR = CFM_COLOR;

inline constexpr WORD EN_MSGFILTER = 0x0700;
inline constexpr WORD EN_SELCHANGE = 0x0702;
inline constexpr WORD EN_LINK = 0x070B;

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;  // -1: the end of the text
};

struct TEXTRANGEW {
    CHARRANGE chrg;
    LPWSTR lpstrText;  // room for the range and a NUL
};

struct CHARFORMATW {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    WCHAR szFaceName[LF_FACESIZE];
};

struct CHARFORMAT2W : CHARFORMATW {
    WORD wWeight;
    SHORT sSpacing;
    COLORREF crBackColor;
    LCID lcid;
    DWORD dwReserved;
    SHORT sStyle;
    WORD wKerning;
    BYTE bUnderlineType;
    BYTE bAnimation;
    BYTE bRevAuthor;
    BYTE bUnderlineColor;
};

// WM_NOTIFY EN_LINK: the mouse message over link text and the link's whole range. A non-zero
// answer keeps the control from handling the message itself.
struct ENLINK {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CHARRANGE chrg;
};
