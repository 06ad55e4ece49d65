// The keyed form of the system and product information and of one module update (key n named by
// the decimal text of n), and their VARIANT byte arrays. Readers raise IncompatibleVersionError
// for a major version they do not accept and the container's element access error for a missing
// or mistyped key; the record is then unchanged. Writers write the newest version with every key.
#pragma once

#include "basalt/serialization/container.h"
#include "datastruct/product_info.h"

#include "com/variant.h"

namespace Orvex {

// Version 1.1; keys 2 and 3 from 1.1.
namespace SystemInfoSerializer {
void Write(const system_info& info, basalt::Serialization::IContainer& container);
void Read(system_info& info, const basalt::Serialization::IContainer& container);
// The record as an in-memory tree's binary form in a new VT_ARRAY|VT_UI1 in *out. False, *out
// untouched, on failure.
bool ToVariant(const system_info& info, VARIANT* out) noexcept;
// The record read from such a byte array. False, info unchanged, for any other VARIANT, malformed
// bytes or a record that cannot be read.
bool FromVariant(const VARIANT& variant, system_info& info) noexcept;
}  // namespace SystemInfoSerializer

// Version 1.0.
namespace PatchInfoSerializer {
void Write(const PatchInfo& patch, basalt::Serialization::IContainer& container);
void Read(PatchInfo& patch, const basalt::Serialization::IContainer& container);
}  // namespace PatchInfoSerializer

// Version 2.1 (major 2 only); key 16 from 2.1. The update lists are arrays of nested records;
// writing a list with a null element raises std::invalid_argument.
namespace ProductInfoSerializer {
void Write(const product_info& info, basalt::Serialization::IContainer& container);
void Read(product_info& info, const basalt::Serialization::IContainer& container);
bool ToVariant(const product_info& info, VARIANT* out) noexcept;
bool FromVariant(const VARIANT& variant, product_info& info) noexcept;
}  // namespace ProductInfoSerializer

}  // namespace Orvex
