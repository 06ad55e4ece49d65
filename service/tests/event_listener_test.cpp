// The event listener: cookies, the filter of type ids, unregistering, sinks that fail dropped
// without stopping delivery to the others, and sinks leaving with their listener.
#include "service_test_support.h"

#include "com/safearray.h"

namespace {

using namespace service_test;

unique_variant TypeList(const std::vector<LONG>& types) {
    unique_variant list;
    EXPECT_TRUE(LongListToVariant(types, list.put()));
    return list;
}

class EventListener : public ServiceTest {
protected:
    // One task-state event, one storage-operation event and one settings event.
    void RaiseThree() {
        unique_bstr id;
        ASSERT_EQ(controller_->CreateTask(0x2001, Bstr(L"t").get(), nullptr, id.put()), S_OK);
        unique_bstr run;
        ASSERT_EQ(controller_->CreateTaskRun(id.get(), run.put()), S_OK);
        ASSERT_EQ(controller_->StartTaskRun(run.get()), S_OK);
        unique_variant section;
        ASSERT_EQ(controller_->GetAppSettings(2, section.put()), S_OK);
        ASSERT_EQ(controller_->SetAppSettings(2, *section.get()), S_OK);
        service_->WaitForDelivery();
    }
    static std::vector<LONG> Types(RecordingSink& sink) {
        std::vector<LONG> types;
        for (const Received& event : sink.Events()) types.push_back(event.type);
        return types;
    }
};

// The filter admits only its type ids; until it is set every type arrives.
TEST_F(EventListener, FilterSelectsTypes) {
    const struct {
        const char* label;
        std::optional<std::vector<LONG>> filter;
        std::vector<LONG> delivered;
    } cases[] = {
        {"no filter", std::nullopt, {0x101B, 0x2001, 0x1002}},
        {"console's list",
         std::vector<LONG>{0x2001, 0x101B, 0x1002, 0x1006, 0x1050, 0x1052, 0x1304},
         {0x101B, 0x2001, 0x1002}},
        {"task states only", std::vector<LONG>{0x2001}, {0x2001}},
        {"empty list", std::vector<LONG>{}, {}},
    };
    for (const auto& c : cases) {
        Open();
        const auto sink = Subscribe();
        if (c.filter) {
            ASSERT_EQ(listener_->SetEventFilter(*TypeList(*c.filter).get()), S_OK);
        }
        RaiseThree();
        EXPECT_EQ(Types(*sink), c.delivered) << c.label;
    }
}

// A filter that is no list of integers is refused and the previous one stays.
TEST_F(EventListener, BadFilterIsRefused) {
    const auto sink = Subscribe();
    ASSERT_EQ(listener_->SetEventFilter(*TypeList({0x1002}).get()), S_OK);
    unique_variant number;
    number->vt = VT_I4;
    unique_variant text;
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocString(L"0x2001");
    platform::unique_safearray strings(SafeArrayCreateVector(VT_VARIANT, 0, 1));
    LONG index = 0;
    ASSERT_EQ(SafeArrayPutElement(strings.get(), &index, text.get()), S_OK);
    unique_variant list_of_text;
    list_of_text->vt = VT_ARRAY | VT_VARIANT;
    list_of_text->parray = strings.release();
    EXPECT_EQ(listener_->SetEventFilter(*number.get()), E_INVALIDARG);
    EXPECT_EQ(listener_->SetEventFilter(*list_of_text.get()), E_INVALIDARG);
    RaiseThree();
    EXPECT_EQ(Types(*sink), (std::vector<LONG>{0x1002}));
}

// Cookies are non-zero and distinct; an unregistered sink receives nothing more; a cookie is
// unregistered once, and only through its own listener.
TEST_F(EventListener, UnregisterByCookie) {
    LONG first_cookie = 0;
    LONG second_cookie = 0;
    const auto first = Subscribe(&first_cookie);
    const auto second = Subscribe(&second_cookie);
    EXPECT_NE(first_cookie, second_cookie);
    com_ptr<BLGate::IEventListener> other;
    ASSERT_EQ(service_->CreateEventListener(BLGate::IID_IEventListener, other.put_void()), S_OK);
    EXPECT_EQ(other->UnregisterSink(first_cookie), E_INVALIDARG);
    ASSERT_EQ(listener_->UnregisterSink(first_cookie), S_OK);
    EXPECT_EQ(listener_->UnregisterSink(first_cookie), E_INVALIDARG);
    RaiseThree();
    EXPECT_TRUE(first->Events().empty());
    EXPECT_EQ(second->Events().size(), 3u);

    LONG cookie = 7;
    EXPECT_EQ(listener_->RegisterSink(nullptr, &cookie), E_INVALIDARG);
    EXPECT_EQ(cookie, 0);
    EXPECT_EQ(listener_->RegisterSink(controller_.get(), &cookie), E_NOINTERFACE)
        << "an object without the sink interface";
}

// A failing sink is dropped after its first failure; the others keep receiving in order.
TEST_F(EventListener, FailingSinkIsDropped) {
    const auto failing = Subscribe(nullptr, E_FAIL);
    const auto good = Subscribe();
    ASSERT_EQ(service_->SinkCount(), 2u);
    RaiseThree();
    EXPECT_EQ(failing->Events().size(), 1u);
    EXPECT_EQ(Types(*good), (std::vector<LONG>{0x101B, 0x2001, 0x1002}));
    EXPECT_EQ(service_->SinkCount(), 1u);
}

// Releasing the listener takes its sinks away; the service keeps running.
TEST_F(EventListener, SinksLeaveWithTheirListener) {
    const auto sink = Subscribe();
    ASSERT_EQ(service_->SinkCount(), 1u);
    listener_.reset();
    EXPECT_EQ(service_->SinkCount(), 0u);
    RaiseThree();
    EXPECT_TRUE(sink->Events().empty());
}

// Positions that the relay passes through answer, and do not break the listener.
TEST_F(EventListener, PassedThroughPositionsAnswer) {
    EXPECT_EQ(listener_->Reserved9(1), E_NOTIMPL);
    EXPECT_EQ(listener_->Reserved11(1), E_NOTIMPL);
    EXPECT_EQ(listener_->Reserved12(*unique_variant().get()), E_NOTIMPL);
    const auto sink = Subscribe();
    RaiseThree();
    EXPECT_EQ(sink->Events().size(), 3u);
}

}  // namespace
