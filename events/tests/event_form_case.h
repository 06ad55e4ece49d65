// A labelled case of an event class's record form: how to make and fill the event, what it
// carries, and the version and element kinds of each level it travels as; and the check that
// writes it through the binary form, looks at every level and reads it back.
#pragma once

#include "record_probe.h"

#include "events/event.h"

#include "com/guid.h"

#include <boost/smart_ptr/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace event_form {

using Orvex::Events::Event;

// One level above the root: its minor version and its element kinds from key `first` on (see
// record_probe::OwnKinds).
struct LevelForm {
    std::uint16_t minor;
    std::string kinds;
    std::uint32_t first = 2;
};

struct Case {
    const char* label;
    std::function<boost::shared_ptr<Event>()> make;
    std::function<void(Event&)> fill;
    std::function<std::wstring(const Event&)> describe;
    // Every level above the root, the class's own first.
    std::vector<LevelForm> levels;
};

template <class T>
Case For(const char* label, std::function<void(T&)> fill,
         std::function<std::wstring(const T&)> describe, std::vector<LevelForm> levels) {
    return Case{label, [] { return boost::shared_ptr<Event>(new T()); },
                [fill](Event& event) { fill(static_cast<T&>(event)); },
                [describe](const Event& event) { return describe(static_cast<const T&>(event)); },
                std::move(levels)};
}

inline std::wstring N(long long value) { return std::to_wstring(value) + L";"; }
inline std::wstring W(const std::wstring& text) { return text + L";"; }
inline std::wstring A(const std::string& text) {
    return std::wstring(text.begin(), text.end()) + L";";
}
inline std::wstring G(const GUID& guid) {
    return N(guid.Data1) + N(guid.Data2) + N(guid.Data3) + N(guid.Data4[0]) + N(guid.Data4[7]);
}

// A field left out of ToData or FromData, written at the wrong key, level, version or element
// kind, or a level missing from the nesting.
inline void CheckRoundTrip(const Case& c) {
    SCOPED_TRACE(c.label);
    const boost::shared_ptr<Event> original = c.make();
    const std::wstring fresh = c.describe(*original);
    c.fill(*original);
    EXPECT_NE(fresh, c.describe(*original)) << "fill sets nothing";
    const record_probe::Tree top = record_probe::Written(*original);

    for (std::size_t depth = 0; depth < c.levels.size(); ++depth) {
        const auto level = record_probe::Level(top, static_cast<int>(depth));
        const LevelForm& form = c.levels[depth];
        EXPECT_EQ((std::pair<std::uint16_t, std::uint16_t>{1, form.minor}),
                  record_probe::VersionOf(*level))
            << "level " << depth;
        EXPECT_EQ(form.kinds, record_probe::OwnKinds(*level, form.first)) << "level " << depth;
    }
    const auto root = record_probe::Level(top, static_cast<int>(c.levels.size()));
    EXPECT_EQ("LISSI", record_probe::OwnKinds(*root, 1));
    LONG type = 0;
    root->Get(record_probe::Key(1), type);
    EXPECT_EQ(original->GetType(), type);

    const boost::shared_ptr<Event> read = c.make();
    read->Deserialize(*top);
    EXPECT_EQ(c.describe(*original), c.describe(*read));
    EXPECT_EQ(original->GetTimestamp(), read->GetTimestamp());
    EXPECT_EQ(original->GetCreationTime(), read->GetCreationTime());
    EXPECT_EQ(original->GetSeverity(), read->GetSeverity());
}

}  // namespace event_form
