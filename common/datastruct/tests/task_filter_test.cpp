// The task filter: constructors and equality, its keyed form in both containers and its VARIANT
// transport.
#include "record_test_support.h"

#include "basalt/serialization/version.h"
#include "datastruct/task_filter_ser.h"

#include "testing/variant_builders.h"

#include <gtest/gtest.h>

namespace {

using namespace basalt::Serialization;
using Orvex::TaskCategory;
using Orvex::TaskFilter;
using Orvex::TaskType;
namespace Ser = Orvex::TaskFilterSerializer;

// Catches a constructor that misplaces an argument or leaves a field off its default.
TEST(TaskFilter, ConstructorsAndEquality) {
    // The expected type and category are plain numbers, so a changed enumerator value fails here
    // too: TaskType::OnDemand must be 0x2001 and TaskCategory::User must be 2.
    struct Case {
        const char* label;
        TaskFilter filter;
        DWORD mask;
        LONG type, category;
        bool persistent, temporary;
    } const cases[] = {
        {"default", TaskFilter(), 0, 0, 0, true, true},
        {"all five", TaskFilter(0x2000, TaskType::OnDemand, TaskCategory::User, false, true),
         0x2000, 0x2001, 2, false, true},
        {"mask", TaskFilter(Orvex::kTaskGroupNetworkStorage, TaskCategory::Group, true, false),
         0x200, 0, 3, true, false},
        {"type", TaskFilter(TaskType::UpdateBases, TaskCategory::System, false, false), 0, 0x4001,
         1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.filter.TypeMask, c.mask);
        EXPECT_EQ(static_cast<LONG>(c.filter.Type), c.type);
        EXPECT_EQ(static_cast<LONG>(c.filter.Category), c.category);
        EXPECT_EQ(c.filter.Persistent, c.persistent);
        EXPECT_EQ(c.filter.Temporary, c.temporary);
        // Only the last field is flipped, so this proves that equality looks at Temporary; the
        // other fields are checked one by one above.
        TaskFilter copy = c.filter;
        EXPECT_EQ(copy, c.filter);
        copy.Temporary = !copy.Temporary;
        EXPECT_NE(copy, c.filter);
    }
}

// Catches a key, type or order other than the service's, a field lost in either container, a
// FromVariant that changes the filter when it fails, or a ToVariant that touches its VARIANT then.
TEST(TaskFilter, FormAndTransport) {
    // A default filter is enough to pin the keys, their order and the element types. True shows as
    // -1 because that is the VARIANT form of true.
    const platform::unique_variant form =
        datastruct_testing::VariantOf([](IContainer& c) { Ser::Write(TaskFilter(), c); });
    EXPECT_EQ(platform::testing::Describe(*form.get()),
              L"{'__VersionInfo'=(UI2 1, UI2 0), 'TypeMask'=I4 0, 'Type'=I4 0, 'Category'=I4 0, "
              L"'Persistent'=BOOL -1, 'Temporary'=BOOL -1}");

    // The mask has only its top bit set and travels as a signed I4, so it passes through as
    // -2147483648 and must return as 0x80000000. The type is negative, so its sign must survive as
    // well.
    const TaskFilter written(0x80000000u, TaskType{-5}, TaskCategory{7}, false, true);
    for (const auto& kind : datastruct_testing::kContainerKinds) {
        const auto container = kind.carry([&](IContainer& c) { Ser::Write(written, c); });
        // The target starts from the defaults, which differ from the written filter in every
        // field, so a field the reader skips shows up.
        TaskFilter read;
        Ser::Read(read, *container);
        EXPECT_EQ(read, written) << kind.label;
    }

    platform::unique_variant v;
    ASSERT_TRUE(Ser::ToVariant(written, v.get()));
    TaskFilter read;
    ASSERT_TRUE(Ser::FromVariant(*v.get(), read));
    EXPECT_EQ(read, written);

    const platform::unique_variant text = platform::testing::Text(L"filter");
    // Starts with values other than the defaults, so a failed read that resets the filter is
    // noticed as well as one that fills it.
    TaskFilter kept = written;
    EXPECT_FALSE(Ser::FromVariant(*text.get(), kept));
    EXPECT_EQ(kept, written);
    // The version 1.0 is accepted and TypeMask is present, but Type is missing, so the read fails
    // after a field could already be taken. If fields were stored one at a time, the mask would
    // now be 1 instead of 0x80000000.
    const platform::unique_variant no_type = platform::testing::Record(
        {L"__VersionInfo", L"TypeMask"},
        platform::testing::List(platform::testing::Items(platform::testing::List(
                                    platform::testing::Make(VT_UI2, std::uint16_t{1}),
                                    platform::testing::Make(VT_UI2, std::uint16_t{0}))),
                                platform::testing::I4(1)));
    EXPECT_FALSE(Ser::FromVariant(*no_type.get(), kept));
    EXPECT_EQ(kept, written);
    // A null destination must be answered with false, even though the filter itself can be
    // written.
    EXPECT_FALSE(Ser::ToVariant(written, nullptr));
}

}  // namespace
