// The version element that opens every record, and the helpers that write and read it.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"

#include <cstdint>

namespace basalt::Serialization {

// The key of every record's version element; used for nothing else.
inline constexpr Tag kVersionInfoTag{0xFF00, L"__VersionInfo"};

// Stores (major, minor) under the tag as an array of two unsigned 16-bit items.
void WriteVersion(IContainer& container, const Tag& tag, std::uint16_t major, std::uint16_t minor);

// Reads the array that WriteVersion stores. Raises ContainerElementAccessError when the tag is
// missing and ArrayElementAccessError when an item is; major and minor are then unchanged.
void ReadVersion(const IContainer& container, const Tag& tag, std::uint16_t& major,
                 std::uint16_t& minor);

}  // namespace basalt::Serialization
