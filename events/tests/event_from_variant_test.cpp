// Events made from VARIANT byte arrays through a stand-in for the event model's factory, and
// through the model's own factory, which knows no type yet.
#include "events/event_from_variant.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "datastruct/variant_helpers.h"
#include "events/event_bases.h"

#include "testing/variant_builders.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using Orvex::Events::EventFromVariant;

constexpr LONG kKnownType = 7;

// An event that reads its one field the way event classes read themselves.
class StandInEvent : public Orvex::Events::BLEvent {
public:
    explicit StandInEvent(const IContainer& container) {
        std::uint16_t major = 0;
        std::uint16_t minor = 0;
        ReadVersion(container, kVersionInfoTag, major, minor);
        container.Get(Tag(1, L"Path"), path);
    }

    int GetType() const override { return kKnownType; }

    std::wstring path;
};

int g_factory_calls = 0;

boost::shared_ptr<Orvex::Events::Event> StandInFactory(LONG type, const IContainer& container) {
    ++g_factory_calls;
    if (type != kKnownType) return {};
    return boost::make_shared<StandInEvent>(container);
}

// Counts the stand-in factory's calls from zero in each test.
class EventFromVariantTest : public ::testing::Test {
protected:
    void SetUp() override { g_factory_calls = 0; }

    // The byte array of an event record; without_path leaves the field out.
    static platform::unique_variant EventBytes(bool with_path = true) {
        const auto tree = StlDTree::CreateContainer();
        WriteVersion(*tree, kVersionInfoTag, 1, 0);
        if (with_path) tree->Put(Tag(1, L"Path"), std::wstring(L"C:\\eicar.com"));
        std::vector<char> form;
        EXPECT_TRUE(tree->GetBinary(form, false));
        platform::unique_variant v;
        EXPECT_TRUE(BinaryToVariant(form, v.get()));
        return v;
    }
};

// Catches the event not read from the bytes, or the type id not passed to the factory.
TEST_F(EventFromVariantTest, FactoryReadsTheEventFromTheBytes) {
    const auto event = EventFromVariant(kKnownType, *EventBytes().get(), &StandInFactory);
    ASSERT_TRUE(event);
    EXPECT_EQ(dynamic_cast<const StandInEvent&>(*event).path, L"C:\\eicar.com");
    EXPECT_FALSE(EventFromVariant(kKnownType + 1, *EventBytes().get(), &StandInFactory));
    EXPECT_EQ(g_factory_calls, 2);
}

// Catches the factory called for a VARIANT that is no byte array.
TEST_F(EventFromVariantTest, NoByteArrayGivesNoEventWithoutTheFactory) {
    EXPECT_FALSE(
        EventFromVariant(kKnownType, *platform::testing::Text(L"AQID").get(), &StandInFactory));
    EXPECT_FALSE(EventFromVariant(kKnownType, *platform::unique_variant().get(), &StandInFactory));
    EXPECT_EQ(g_factory_calls, 0);
}

// Catches errors of the bytes or of the event's own reading swallowed instead of propagated.
TEST_F(EventFromVariantTest, ReadingErrorsPropagate) {
    EXPECT_THROW(
        EventFromVariant(kKnownType, *platform::testing::Bytes({0, 0, 0}).get(), &StandInFactory),
        InvalidDataError);
    EXPECT_EQ(g_factory_calls, 0);
    EXPECT_THROW(EventFromVariant(kKnownType, *EventBytes(false).get(), &StandInFactory),
                 ContainerElementAccessError);
}

// Catches a default factory other than the event model's own (which has no class registered).
TEST_F(EventFromVariantTest, DefaultFactoryIsTheEventModels) {
    EXPECT_FALSE(EventFromVariant(kKnownType, *EventBytes().get()));
    EXPECT_EQ(g_factory_calls, 0);
}

}  // namespace
