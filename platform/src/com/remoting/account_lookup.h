// The account lookups of another computer through its account directory, for the account
// functions of this layer.
#pragma once

#include "kernel/sid.h"
#include "kernel/types.h"

#include <string>

namespace platform::remoting::detail {

// ERROR_SUCCESS with the account; ERROR_NONE_MAPPED, ERROR_INVALID_SID, or
// RPC_S_SERVER_UNAVAILABLE when the computer cannot be reached.
DWORD RemoteLookupName(const wchar_t* computer, const wchar_t* name, std::wstring* sid,
                       std::wstring* domain, SID_NAME_USE* use);
DWORD RemoteLookupSid(const wchar_t* computer, const std::wstring& sid, std::wstring* name,
                      std::wstring* domain, SID_NAME_USE* use);

}  // namespace platform::remoting::detail
