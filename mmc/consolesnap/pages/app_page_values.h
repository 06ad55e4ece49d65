// What the application pages share about their values: the value a page shows for a field a
// policy may lock, and the own value it writes back.
#pragma once

#include "settings/lockable.h"

#include "user/window.h"

#include <string>

namespace Orvex {

// The value shown: the policy's while locked, else the own value.
template <class T>
const T& ShownValue(const Settings::Lockable<T>& field) {
    return field.Effective();
}

// Writes the page's value as the field's own value, unless the page showed the field locked:
// the control then held the policy's value, and the own value stays as it is.
template <class T, class V>
void WriteOwnValue(Settings::Lockable<T>& field, bool shownLocked, const V& value) {
    if (!shownLocked) field.value = static_cast<T>(value);
}

// The edit's number (its leading digits), at least 1; 1 for a text without digits.
int EditNumberAtLeastOne(HWND dialog, int id);
// The control's text cut to limit characters.
std::wstring ControlText(HWND dialog, int id, std::size_t limit);

}  // namespace Orvex
