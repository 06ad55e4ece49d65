// Lists of wide strings stored as arrays of wide-string items.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"

#include <string>
#include <vector>

namespace basalt::Serialization {

// Stores the strings under the tag as an array, in list order.
void PutWStringVector(IContainer& container, const Tag& tag, const std::vector<std::wstring>& list);

// Reads such an array; list is replaced only when every item was read.
void GetWStringVector(const IContainer& container, const Tag& tag, std::vector<std::wstring>& list);

}  // namespace basalt::Serialization
