// The nodes of a VARIANT container's tree: one VARIANT value, an array of fixed size, and a
// container of named entries in their stored order.
#pragma once

#include "com/owners.h"
#include "com/variant.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace basalt::Serialization::ComVariant {

// The file the VARIANT container's errors name.
inline constexpr const char* kFile = "extlib/basalt/src/serialization/com_variant_container";

// Deepest nesting of arrays, containers and references that a received VARIANT may have (the
// received container counts as 1).
inline constexpr unsigned kMaxDepth = 64;

// A node of the tree.
class Value {
public:
    enum Kind : int { kOrdinal = 1, kArray = 2, kContainer = 3 };

    virtual ~Value() = default;
    virtual int GetKind() const = 0;
    // Writes a new VARIANT of the node and everything below it into out, which must be
    // initialised and empty; out is left empty when this raises.
    virtual void ToVariant(VARIANT& out) const = 0;
};

using ValuePtr = boost::shared_ptr<Value>;

// One VARIANT of any type but VT_ARRAY|VT_VARIANT (and never a reference).
class OrdinalValue final : public Value {
public:
    // Takes over value.
    explicit OrdinalValue(platform::unique_variant value) : value_(std::move(value)) {}

    int GetKind() const override { return kOrdinal; }
    // A deep copy; raises _com_error when it cannot be made.
    void ToVariant(VARIANT& out) const override;

    const VARIANT& variant() const { return *value_.get(); }

private:
    platform::unique_variant value_;
};

// A fixed number of items; an empty handle is an item not yet set.
class ArrayValue final : public Value {
public:
    ArrayValue() = default;
    explicit ArrayValue(std::size_t count) : items(count) {}

    int GetKind() const override { return kArray; }
    // A one-dimensional SAFEARRAY of VARIANT, lower bound 0; an unset item is VT_EMPTY.
    void ToVariant(VARIANT& out) const override;

    std::vector<ValuePtr> items;
};

// Named entries in the order their names were first stored (or received).
class ContainerValue final : public Value {
public:
    struct Entry {
        std::wstring name;
        ValuePtr value;
    };

    int GetKind() const override { return kContainer; }
    // An n x 2 SAFEARRAY of VARIANT, lower bounds 0: the n names (VT_BSTR), then the n values.
    void ToVariant(VARIANT& out) const override;

    // The first entry with exactly this name; null when there is none.
    Entry* Find(std::wstring_view name);
    const Entry* Find(std::wstring_view name) const;

    std::vector<Entry> entries;
};

}  // namespace basalt::Serialization::ComVariant
