// The date and time picker: one date and time shown in a format of fields that the arrow keys
// and digits change, an optional "none" state, a range, and DTN_DATETIMECHANGE for changes by
// the user (changes by code do not notify).
#pragma once

#include "controls/common_controls.h"
#include "kernel/system_time.h"
#include "kernel/types.h"
#include "user/window.h"

// Styles.
inline constexpr DWORD DTS_UPDOWN = 0x0001;
// A check box in front of the date: unchecked is GDT_NONE.
inline constexpr DWORD DTS_SHOWNONE = 0x0002;
inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
inline constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
inline constexpr DWORD DTS_SHORTDATECENTURYFORMAT = 0x000C;
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009;
inline constexpr DWORD DTS_APPCANPARSE = 0x0010;
inline constexpr DWORD DTS_RIGHTALIGN = 0x0020;

inline constexpr UINT DTM_FIRST = 0x1000;
// lparam: SYSTEMTIME*; GDT_VALID, GDT_NONE, or GDT_ERROR for a null pointer.
inline constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;
// wparam: GDT_VALID with lparam a SYSTEMTIME*, or GDT_NONE; FALSE for a bad date, one outside
// the range, or GDT_NONE without DTS_SHOWNONE, which change nothing.
inline constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;
// lparam: SYSTEMTIME[2] (minimum, maximum); the GDTR_ bits of the limits set.
inline constexpr UINT DTM_GETRANGE = DTM_FIRST + 3;
// wparam: GDTR_ bits of the limits given in lparam's SYSTEMTIME[2].
inline constexpr UINT DTM_SETRANGE = DTM_FIRST + 4;
// lparam: the format ("dd.MM.yyyy HH:mm", literals in single quotes); null: the style's own.
inline constexpr UINT DTM_SETFORMATW = DTM_FIRST + 50;

inline constexpr WPARAM GDT_ERROR = static_cast<WPARAM>(-1);
inline constexpr WPARAM GDT_VALID = 0;
inline constexpr WPARAM GDT_NONE = 1;
inline constexpr WPARAM GDTR_MIN = 0x0001;
inline constexpr WPARAM GDTR_MAX = 0x0002;

inline constexpr UINT DTN_CLOSEUP = DTN_FIRST2;
inline constexpr UINT DTN_DROPDOWN = DTN_FIRST2 - 1;
inline constexpr UINT DTN_DATETIMECHANGE = DTN_FIRST2 - 6;

// DTN_DATETIMECHANGE: the new state (GDT_VALID or GDT_NONE) and date.
struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags;
    SYSTEMTIME st;
};
using LPNMDATETIMECHANGE = NMDATETIMECHANGE*;
