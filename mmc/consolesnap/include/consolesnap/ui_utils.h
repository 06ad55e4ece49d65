// Helpers the nodes, pages and dialogs share: the text of a failed call, standard error boxes,
// packed date-times, the folder picker, and small text, menu, task and console helpers.
#pragma once

#include "localizer/account_name.h"

#include "com/guid.h"
#include "crt/time64.h"
#include "kernel/system_time.h"
#include "kernel/types.h"
#include "user/message.h"

#include <ctime>
#include <string>

struct IConsole;
struct IContextMenuCallback;
struct HMENU__;
using HMENU = HMENU__*;

// What the hidden notification window is told by GetErrorMessage.
inline constexpr UINT WM_SNAPIN_SERVICE_NOT_RUNNING = WM_APP + 25;  // service error 30
inline constexpr UINT WM_SNAPIN_CONNECTION_LOST = WM_APP + 27;      // wParam the HRESULT

// The text to show for a failed call's result; posts to window when the connection is lost or
// the service is not running. computer names the managed computer (empty: local). Never throws.
std::wstring GetErrorMessage(HRESULT hr, HWND window, const std::wstring& computer);
// The system's text for a Win32 error code without its trailing CR, LF and '.'; empty when the
// system has none.
std::wstring GetSystemErrorText(DWORD code);

// Error boxes (MB_ICONERROR, caption text 141).
void ShowSystemVariablePathError(HWND owner);
// The box for a path validator's error code.
void ShowPathError(HWND owner, int code);
// True when the name is not empty; an empty name shows its box and gives false, a null one
// gives false without a box.
bool CheckUserNameGiven(const wchar_t* name, HWND owner);

// 33 for a path with an environment variable, else 37: the options of the path validator.
int PathCheckOptions(const std::wstring& path);
// True for a text longer than 2 characters that begins with '%' and holds another '%' later.
bool ContainsEnvironmentVariable(const std::wstring& text);
// The text without leading and trailing blanks (character 32 only).
std::wstring TrimSpaces(const std::wstring& text);
// The last folder and name of a path ("C:\a\b\c.txt" gives "b\c.txt"), the last separator as
// "\"; a path with one separator whole; empty for null.
std::wstring GetPathTail(const wchar_t* path);
// True when both characters are "\".
bool BothBackslashes(wchar_t a, wchar_t b);
// False for an empty name, one of blanks or digits only, or one holding a forbidden character.
bool IsValidComputerName(const std::wstring& name);
// The name of a predefined scan area; empty for other kinds.
std::wstring ScanAreaKindText(int kind);

// Packed date-times of the service: byte 1 second, 2 minute, 3 hour, 4 day, 5 month, 6-7 year.
// The local text ("%x" for a date only, else "%c"); empty for 0 or less, a field out of range
// or a year before 1901 or after 2500.
std::wstring FormatPackedDateTime(LONGLONG value, bool date_only);
// The same for a 64-bit time in seconds; empty when it is not positive or has no local time.
std::wstring FormatDateTime(__time64_t time, bool date_only);
LONGLONG SystemTimeToPackedDateTime(const SYSTEMTIME& time);
// False for 0 and for a field out of range; fills the day of the week.
bool PackedDateTimeToSystemTime(LONGLONG value, SYSTEMTIME& time);
// The local time of a 64-bit time; false when it has none.
bool TimeToSystemTime(__time64_t time, SYSTEMTIME& out);
// The packed value as a tm: false for a field out of range; month 0 is January, day 0 the
// first, years before 1900 give tm_year 0.
bool PackedDateTimeToTm(LONGLONG value, std::tm& out);
// The user's time format without its seconds field; empty when it cannot be read.
std::wstring GetShortTimeFormat();

// The folder picker on this computer (computer empty or "localhost") or on a remote one, whose
// administrative shares come back as drive paths; empty when cancelled.
std::wstring BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& computer,
                             bool allow_new_folder, const std::wstring& initial_folder);
// Makes the console refresh its result view by clicking it and pressing F5; false when a step
// fails.
bool RefreshConsoleView(IConsole* console);
// Adds every item of the menu to the console's context menu; true.
bool AddMenuItems(HMENU menu, IContextMenuCallback* callback);

// The group bit of a task type id.
LONG TaskTypeGroup(LONG task_type);
// UuidCompare of the two GUIDs.
int CompareUuid(const GUID& a, const GUID& b);

namespace consolesnap::detail {

// The time format without its first seconds field ("s" or "ss"), and the separator just before
// it when the separator is shorter than the field's position.
std::wstring RemoveSeconds(std::wstring format, const std::wstring& separator);

}  // namespace consolesnap::detail
