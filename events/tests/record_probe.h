// Test helpers for records: the binary form an event travels in, the levels of a record, and
// the element kinds a level holds under its keys.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "basalt/util/error.h"
#include "events/event.h"

#include <boost/smart_ptr/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace record_probe {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using Tree = boost::shared_ptr<basalt::Serialization::IExtendedContainer<
    basalt::Serialization::IGetBinarySupport, IContainer>>;

inline const wchar_t* KeyName(std::uint32_t key) {
    static const wchar_t* const names[] = {L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7"};
    return names[key];
}

inline Tag Key(std::uint32_t key) { return Tag{key, KeyName(key)}; }

// The tree's binary form read back into a new tree, as the service's events arrive.
inline Tree ThroughBinary(const Tree& tree) {
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return basalt::Serialization::StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
}

// The event's record, through its binary form.
inline Tree Written(const Orvex::Events::Event& event) {
    const Tree tree = basalt::Serialization::StlDTree::CreateContainer();
    event.Serialize(*tree);
    return ThroughBinary(tree);
}

// The level `depth` steps below the top (0: the top level), following key 1.
inline boost::shared_ptr<IContainer> Level(const boost::shared_ptr<IContainer>& top, int depth) {
    boost::shared_ptr<IContainer> level = top;
    for (int i = 0; i < depth; ++i) level = level->GetContainer(Key(1));
    return level;
}

inline void SetVersion(IContainer& level, std::uint16_t major, std::uint16_t minor) {
    basalt::Serialization::WriteVersion(level, basalt::Serialization::kVersionInfoTag, major,
                                        minor);
}

inline std::pair<std::uint16_t, std::uint16_t> VersionOf(const IContainer& level) {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    basalt::Serialization::ReadVersion(level, basalt::Serialization::kVersionInfoTag, major, minor);
    return {major, minor};
}

// The element kinds a level holds from key 2 on, one letter per key: L long, U unsigned long,
// W unsigned 16-bit, I 64-bit, B bool, S wide text, A narrow text, G GUID array, C container.
// Stops at the first key the level lacks; "?" marks a kind it cannot tell.
inline std::string OwnKinds(const IContainer& level, std::uint32_t first = 2) {
    std::string kinds;
    for (std::uint32_t key = first; key < 8 && level.HasElement(Key(key)); ++key) {
        const Tag tag = Key(key);
        auto is = [&](auto value) {
            try {
                level.Get(tag, value);
                return true;
            } catch (const basalt::Error&) {
                return false;
            }
        };
        if (is(LONG{})) {
            kinds += 'L';
        } else if (is(ULONG{})) {
            kinds += 'U';
        } else if (is(static_cast<unsigned short>(0))) {
            kinds += 'W';
        } else if (is(LONGLONG{})) {
            kinds += 'I';
        } else if (is(false)) {
            kinds += 'B';
        } else if (is(std::wstring())) {
            kinds += 'S';
        } else if (is(std::string())) {
            kinds += 'A';
        } else {
            try {
                kinds += level.GetArray(tag)->Size() == 11 ? 'G' : '?';
            } catch (const basalt::Error&) {
                try {
                    level.GetContainer(tag);
                    kinds += 'C';
                } catch (const basalt::Error&) {
                    kinds += '?';
                }
            }
        }
    }
    return kinds;
}

}  // namespace record_probe
