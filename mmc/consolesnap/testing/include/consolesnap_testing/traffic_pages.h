// What the browser tests of the program a person runs do with the mail and web traffic nodes,
// which nothing in the console creates: the real-time protection group shows them once a test
// turns them on, and a test opens either node's page in a sheet of its own and reads the record
// back, through functions the snap-in module exports by name.
#pragma once

#include "com/bstr.h"
#include "kernel/types.h"
#include "user/window.h"

// void (BOOL shown): every expanded group inserts the two nodes now, and every group when it is
// expanded.
inline constexpr const char* kShowTrafficNodesExport = "ConsoleSnapShowTrafficNodes";
using ShowTrafficNodesFunction = void (*)(BOOL shown);

// HRESULT (BOOL mail, HWND owner, BSTR* record): runs the mail (or web) page in a modal sheet
// owned by owner (null: the active window) over the local connection, on the task's settings
// as the service holds them (asked for through the wait dialog; the record's defaults when the
// service has no such task); after OK S_OK and the record read back as XML, after Cancel S_FALSE
// and no record.
inline constexpr const char* kRunTrafficPageExport = "ConsoleSnapRunTrafficPage";
using RunTrafficPageFunction = HRESULT (*)(BOOL mail, HWND owner, BSTR* record);
