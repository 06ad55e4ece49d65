// The directory object picker as a question: which computer or account a person picks. A
// test's script answers it; without one, a name edit asks the person.
#pragma once

#include "kernel/types.h"
#include "kernel/winerror.h"
#include "user/window.h"

#include <string>

namespace platform::ui_host {

enum class PickedObject {
    kComputer,
    kAccount,
};

// Asks for one object of the kind on the target computer (null: the local one). S_OK with its
// name in *name; S_FALSE when the person cancelled (*name unchanged); E_POINTER for a null
// name.
HRESULT PickDirectoryObject(HWND owner, const wchar_t* target_computer, PickedObject kind,
                            std::wstring* name) noexcept;

}  // namespace platform::ui_host
