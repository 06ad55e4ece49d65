// The settings pages read and write one field the same way for every record kind: a lockable
// field of the on-demand record by its effective value and into its own value, a plain field of
// the other records as it is.
#pragma once

#include "settings/lockable.h"

namespace Orvex::TreePane::detail {

template <class T>
const T& Shown(const Settings::Lockable<T>& field) {
    return field.Effective();
}
template <class T>
const T& Shown(const T& field) {
    return field;
}
template <class T>
bool Locked(const Settings::Lockable<T>& field) {
    return field.locked;
}
template <class T>
bool Locked(const T&) {
    return false;
}
template <class T, class V>
void Store(Settings::Lockable<T>& field, V&& value) {
    field.value = static_cast<T>(value);
}
template <class T, class V>
void Store(T& field, V&& value) {
    field = static_cast<T>(value);
}

}  // namespace Orvex::TreePane::detail
