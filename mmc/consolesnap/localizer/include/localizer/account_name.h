// The account name of a SID text, as the settings summaries and the console's pages show it.
#pragma once

#include <string>

// "domain\name" of the SID text on this computer; the text unchanged when it is no SID or has
// no account.
std::wstring SidToAccountName(const std::wstring& sid_text);
