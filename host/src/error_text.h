// Failures as a person reads them: the system's text of an HRESULT with its code.
#pragma once

#include "kernel/winerror.h"

#include <string>

namespace host {

// "The docfile has been corrupted. (0x80030109)": the system's English text (of the Win32 code for
// a Win32 HRESULT, of the HRESULT itself otherwise) and the code; the code alone when the system
// has no text for it. UTF-8.
std::string ErrorText(HRESULT hr);

}  // namespace host
