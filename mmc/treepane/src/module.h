// The control library's services for its controls: where resources come from, texts, and the
// module lock every control object holds.
#pragma once

#include "kernel/module_loader.h"

#include <string>

namespace Orvex::TreePane {

// Where dialogs, pictures and texts come from: the localization library panetext when it loaded
// at attach, else the module itself.
HINSTANCE GetResourceInstance() noexcept;
// The module itself, where what the localization library lacks is found.
HINSTANCE GetModuleInstance() noexcept;
// The text of the string-table number from the resource instance (at most 1023 characters);
// the empty text when there is none.
std::wstring LoadText(UINT id);

// Counts an object in the module's lock count from its construction to its destruction.
class ModuleLock {
public:
    ModuleLock() noexcept;
    // The module's own releases the lock; the kit's tests link a stub that does nothing.
    ~ModuleLock();  // NOLINT(performance-trivially-destructible)
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace Orvex::TreePane
