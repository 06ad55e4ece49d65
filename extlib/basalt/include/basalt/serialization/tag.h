// The key of a container element: a numeric id and a wide name.
#pragma once

#include <cstdint>

namespace basalt::Serialization {

// The in-memory tree keys elements by id alone, the VARIANT and XML containers by name alone,
// so a record gives every element of one container a distinct id and a distinct name.
struct Tag {
    constexpr Tag(std::uint32_t tag_id, const wchar_t* tag_name) noexcept
        : id(tag_id), name(tag_name) {}

    std::uint32_t id;
    // NUL-terminated, not owned: a literal or text that outlives the call.
    const wchar_t* name;
};

}  // namespace basalt::Serialization
