// Hand-built service records for tests: numbered keys, counter runs, byte-array VARIANTs of an
// in-memory tree, and the check of a version error's file and line.
#pragma once

#include "record_test_support.h"

#include "basalt/serialization/container.h"
#include "basalt/serialization/errors.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"
#include "com/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace datastruct_testing {

// Key n of a counter record; the in-memory tree keys by id alone, so the name is left empty.
inline basalt::Serialization::Tag Key(std::uint32_t n) {
    return basalt::Serialization::Tag(n, L"");
}

// Writes the version element.
inline void Version(IContainer& c, std::uint16_t major, std::uint16_t minor) {
    basalt::Serialization::WriteVersion(c, basalt::Serialization::kVersionInfoTag, major, minor);
}

// Writes keys first to last, key n holding the ULONG base + n.
inline void Counters(IContainer& c, std::uint32_t first, std::uint32_t last, ULONG base = 0) {
    for (std::uint32_t n = first; n <= last; ++n) c.Put(Key(n), ULONG{base + n});
}

// A VT_ARRAY|VT_UI1 holding the binary form of what fill writes into a new in-memory tree.
inline platform::unique_variant BytesOf(const std::function<void(IContainer&)>& fill) {
    const std::vector<char> bytes = TreeBytes(fill);
    platform::unique_variant v;
    EXPECT_TRUE(BinaryToVariant(bytes, v.get()));
    return v;
}

// A VT_BSTR VARIANT.
inline platform::unique_variant TextVariant(const wchar_t* text) {
    platform::unique_variant v;
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(text);
    return v;
}

// A byte array whose bytes are no in-memory tree.
inline platform::unique_variant JunkBytes() {
    platform::unique_variant v;
    EXPECT_TRUE(BinaryToVariant(std::vector<unsigned char>{0x01, 0x02, 0x03}, v.get()));
    return v;
}

// A stored version and the line of the error it must raise (0: read).
struct VersionLine {
    std::uint16_t major;
    std::uint16_t minor;
    int line;
};

// Runs read and expects IncompatibleVersionError raised at file and line.
inline void ExpectVersionError(const std::function<void()>& read, const char* file, int line) {
    try {
        read();
        ADD_FAILURE() << "read without error; expected line " << line;
    } catch (const basalt::Serialization::IncompatibleVersionError& e) {
        EXPECT_STREQ(e.context()->file(), file);
        EXPECT_EQ(e.context()->line(), line);
    }
}

// Runs read and expects ContainerElementAccessError for the tag id with the access kind.
inline void ExpectAccessError(const std::function<void()>& read, std::uint32_t tag_id,
                              std::uint8_t kind) {
    try {
        read();
        ADD_FAILURE() << "read without error; expected key " << tag_id;
    } catch (const basalt::Serialization::ContainerElementAccessError& e) {
        EXPECT_EQ(e.tag_id(), tag_id);
        EXPECT_EQ(e.access_kind(), kind);
    }
}

}  // namespace datastruct_testing
