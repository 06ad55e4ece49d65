// What the policy records share: an entry built from its default value, and the test whether any
// entry of a record is mandatory.
#pragma once

#include "settings/lockable.h"

#include <utility>

namespace Orvex::Settings {

// An entry with the value, not mandatory, not keeping the own value, no lock mark or names.
template <class T>
PolicyEntry<T> EntryWithValue(T value) {
    return PolicyEntry<T>(std::move(value), false, false, false, {}, {});
}

// True when at least one of the entries is mandatory.
template <class... T>
bool AnyMandatory(const PolicyEntry<T>&... entries) {
    return (entries.IsMandatory() || ...);
}

}  // namespace Orvex::Settings
