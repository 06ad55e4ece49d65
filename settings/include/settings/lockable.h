// A settings field that a central policy can lock (Lockable), one field of a policy record as the
// console reads it (PolicyEntry), and the rule by which an entry locks a field.
#pragma once

#include <string>
#include <utility>

namespace Orvex::Settings {

// The application's own value, the value a policy imposes, and whether the policy locks it.
// Equality compares effective values only; the flags and the values not in force are ignored.
template <class T>
struct Lockable {
    Lockable() = default;
    // The own value; the policy value empty, unlocked.
    explicit Lockable(T own_value) : value(std::move(own_value)) {}
    // For the few fields whose policy value has a default of its own.
    Lockable(T own_value, T policy_value)
        : value(std::move(own_value)), policyValue(std::move(policy_value)) {}

    // The policy value while locked, else the own value.
    const T& Effective() const { return locked ? policyValue : value; }

    bool operator==(const Lockable& other) const { return Effective() == other.Effective(); }

    T value{};
    T policyValue{};
    bool locked = false;
};

// One field of a policy record: the value the policy holds for it and how it is enforced.
template <class T>
struct PolicyEntry {
    PolicyEntry() = default;
    PolicyEntry(T entry_value, bool keep_own_value, bool is_mandatory, bool value_locked,
                std::wstring lock_policy, std::wstring lock_group)
        : value(std::move(entry_value)),
          keepOwnValue(keep_own_value),
          mandatory(is_mandatory),
          valueLocked(value_locked),
          lockPolicy(std::move(lock_policy)),
          lockGroup(std::move(lock_group)) {}

    bool IsMandatory() const { return mandatory; }

    // Equal when both would impose the same: both keep the own value, or neither does and the
    // values are equal. The flags other than keepOwnValue and the two names are ignored.
    bool operator==(const PolicyEntry& other) const {
        if (keepOwnValue || other.keepOwnValue) return keepOwnValue == other.keepOwnValue;
        return value == other.value;
    }

    T value{};
    bool keepOwnValue = false;  // a mandatory entry locks the field at its own value
    bool mandatory = false;     // the policy enforces the field
    bool valueLocked = false;   // the policy's own lock mark; kept, not used by the lock rule
    std::wstring lockPolicy;    // the policy that locks the value
    std::wstring lockGroup;     // the group that locks the value
};

// The name the policy records' readers and appliers know an entry by.
template <class T>
using PolicyValue = PolicyEntry<T>;

// Applies one policy entry to one field: a mandatory entry locks the field at its value (or at
// the field's own value when it keeps it); any other unlocks the field and leaves its policy
// value. The field's own value never changes.
template <class T>
void ApplyPolicyEntry(const PolicyEntry<T>& entry, Lockable<T>& field) {
    if (!entry.IsMandatory()) {
        field.locked = false;
        return;
    }
    field.policyValue = entry.keepOwnValue ? field.value : entry.value;
    field.locked = true;
}

// The element names of a field's policy form: its value, and its optional mandatory flag, lock
// mark, locking policy and locking group.
const std::wstring& GetPolicyKeyVal();
const std::wstring& GetPolicyKeyMnd();
const std::wstring& GetPolicyKeyValLck();
const std::wstring& GetPolicyKeyValLckPolicy();
const std::wstring& GetPolicyKeyValLckGroup();

}  // namespace Orvex::Settings
