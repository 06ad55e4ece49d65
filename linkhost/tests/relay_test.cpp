// The relay's parts in this process: the local sink's cookies and fan-out (also while sinks come
// and go on other threads), the password argument of the account methods, and the class
// object.
#include "event_relay.h"
#include "identity.h"
#include "module_lock.h"
#include "remote_connector_object.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/safearray.h"
#include "testing/protect_key_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::com_ptr;

// Records (its tag, event type) into a shared log; answers answer.
class TagSink final : public platform::RefCounted<BLGate::IEventSink> {
public:
    // The log and its mutex are borrowed, not owned; the test must keep both alive for as long as
    // any sink may receive events.
    TagSink(int tag, std::vector<std::pair<int, LONG>>* log, std::mutex* mutex,
            HRESULT answer = S_OK)
        : tag_(tag), log_(log), mutex_(mutex), answer_(answer) {}
    HRESULT OnEvent(LONG type, VARIANT) noexcept override {
        // One mutex serves all sinks that share the log, since events may arrive on several
        // threads at once.
        std::scoped_lock lock(*mutex_);
        log_->emplace_back(tag_, type);
        return answer_;
    }

private:
    int tag_;
    std::vector<std::pair<int, LONG>>* log_;
    std::mutex* mutex_;
    HRESULT answer_;
};

// The variant owns nothing, so callers may pass it on without clearing it.
VARIANT Empty() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

// Cookies start at 1 and are not reused: after cookie 1 is removed, the third sink gets 3.
TEST(LocalSink, CookiesAndFanOutInRegistrationOrder) {
    std::vector<std::pair<int, LONG>> log;
    std::mutex mutex;
    const auto sink = platform::MakeRefCounted<linkhost::CLocalEventSink>();
    const auto failing = platform::MakeRefCounted<TagSink>(1, &log, &mutex, E_FAIL);
    const auto second = platform::MakeRefCounted<TagSink>(2, &log, &mutex);
    const auto third = platform::MakeRefCounted<TagSink>(3, &log, &mutex);
    EXPECT_EQ(sink->Advise(failing), 1);
    EXPECT_EQ(sink->Advise(second), 2);
    // The failing sink was registered first, so the second hears the event only if delivery goes
    // on after E_FAIL.
    EXPECT_EQ(sink->OnEvent(0x2001, Empty()), S_OK) << "a failing sink is ignored";
    sink->Unadvise(7);
    EXPECT_EQ(sink->Count(), 2u) << "an unknown cookie changes nothing";
    sink->Unadvise(1);
    EXPECT_EQ(sink->Advise(third), 3);
    EXPECT_EQ(sink->OnEvent(0x1002, Empty()), S_OK);
    // The first event reaches sinks 1 and 2; sink 1 is then removed and 3 added, so the second
    // event reaches 2 and 3.
    const std::vector<std::pair<int, LONG>> expected = {
        {1, 0x2001}, {2, 0x2001}, {2, 0x1002}, {3, 0x1002}};
    EXPECT_EQ(log, expected);
    sink->Clear();
    EXPECT_EQ(sink->Count(), 0u);
}

// Events delivered on several threads while other threads add and remove sinks: every sink
// registered for the whole time hears every event once.
TEST(LocalSink, DeliveryWhileSinksComeAndGo) {
    std::vector<std::pair<int, LONG>> log;
    std::mutex mutex;
    const auto sink = platform::MakeRefCounted<linkhost::CLocalEventSink>();
    const auto steady = platform::MakeRefCounted<TagSink>(0, &log, &mutex);
    // Registered before any thread starts and never removed, so its event count does not depend on
    // timing.
    sink->Advise(steady);
    constexpr int kEvents = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEvents; ++i) sink->OnEvent(0x2001, Empty());
        });
    }
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The test keeps no pointer to this sink; the reference held by the registration
                // keeps it alive until Unadvise.
                const LONG cookie =
                    sink->Advise(platform::MakeRefCounted<TagSink>(t + 1, &log, &mutex));
                sink->Unadvise(cookie);
            }
        });
    }
    // After the joins nothing else touches the log, so it is read below without the mutex.
    for (std::thread& thread : threads) thread.join();
    int steadyEvents = 0;
    // Tags 1 and 2 are left out, as how many events they hear depends on timing. The steady sink
    // must hear 200 from each of two threads, 400 in all.
    for (const auto& [tag, type] : log) steadyEvents += tag == 0 ? 1 : 0;
    EXPECT_EQ(steadyEvents, 2 * kEvents);
    EXPECT_EQ(sink->Count(), 1u);
}

TEST(PasswordArgument, FormsAndRefusals) {
    // Must stay in scope until the password has been unprotected again below.
    platform::testing::ScopedProtectKeyFolder keys;
    // Starts with stale bytes, so that a result must replace them, not append to them.
    std::vector<BYTE> bytes{9, 9};

    // The clear form is protected and its characters wiped at once.
    VARIANT clear = Empty();
    clear.vt = VT_BSTR;
    clear.bstrVal = SysAllocString(L"s3cret");
    ASSERT_EQ(linkhost::PasswordFromVariant(clear, bytes), S_OK);
    EXPECT_FALSE(bytes.empty());
    // The text keeps its length of 6 but each character is now zero: it is wiped in place, not
    // freed, and the caller still clears the variant.
    EXPECT_EQ(std::wstring(clear.bstrVal, SysStringLen(clear.bstrVal)), std::wstring(6, L'\0'));
    const Orvex::ProtectedPassword protectedForm(bytes);
    const Orvex::ClearPassword back = protectedForm.Unprotect();
    EXPECT_EQ(std::wstring(back.Data(), back.Length()), L"s3cret");
    static_cast<void>(VariantClear(&clear));

    // The protected form is taken as it is.
    VARIANT array = Empty();
    array.vt = VT_ARRAY | VT_UI1;
    array.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array.parray, &data), S_OK);
    static_cast<BYTE*>(data)[0] = 1;
    static_cast<BYTE*>(data)[1] = 2;
    static_cast<BYTE*>(data)[2] = 3;
    // The array must be unlocked before VariantClear, which cannot destroy a locked one.
    ASSERT_EQ(SafeArrayUnaccessData(array.parray), S_OK);
    ASSERT_EQ(linkhost::PasswordFromVariant(array, bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3}));
    static_cast<void>(VariantClear(&array));

    // A text of length zero succeeds and yields no bytes, unlike the null text below, which is
    // refused.
    VARIANT empty = Empty();
    empty.vt = VT_BSTR;
    empty.bstrVal = SysAllocString(L"");
    ASSERT_EQ(linkhost::PasswordFromVariant(empty, bytes), S_OK);
    EXPECT_TRUE(bytes.empty()) << "an empty text is no password";
    static_cast<void>(VariantClear(&empty));

    struct Case {
        const char* label;
        VARTYPE type;
    };
    // These values set only the type and rely on Empty leaving the pointer null, so there is
    // nothing to free afterwards.
    for (const Case c :
         {Case{"null text", VT_BSTR}, Case{"number", VT_I4}, Case{"nothing", VT_EMPTY},
          Case{"null array", static_cast<VARTYPE>(VT_ARRAY | VT_UI1)}}) {
        VARIANT value = Empty();
        value.vt = c.type;
        // Filled beforehand so that the check sees a refusal empty the output.
        bytes = {5};
        EXPECT_EQ(linkhost::PasswordFromVariant(value, bytes), E_INVALIDARG) << c.label;
        EXPECT_TRUE(bytes.empty()) << c.label;
    }
}

TEST(RemoteConnectorClass, RefusesAggregationAndCountsItsObjects) {
    const auto factory = platform::MakeRefCounted<linkhost::CRemoteConnectorFactory>();
    const LONG before = linkhost::ModuleLockCount();
    // Starts as a non-null value; otherwise the check for null would pass even if the refusal left
    // the pointer untouched.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.get()), IID_IUnknown, &object),
        CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    com_ptr<Orvex::IRemoteConnector> connector;
    ASSERT_EQ(factory->CreateInstance(nullptr, Orvex::IID_IRemoteConnector, connector.put_void()),
              S_OK);
    // The connector and the relay each hold one module lock, so the count goes from before to +1,
    // then +2, and returns only when both are released.
    EXPECT_EQ(linkhost::ModuleLockCount(), before + 1);
    com_ptr<IDispatch> relay;
    ASSERT_EQ(connector->CreateEventListener(platform::unique_bstr(SysAllocString(L"x")).get(),
                                             relay.put()),
              S_OK);
    EXPECT_EQ(linkhost::ModuleLockCount(), before + 2);
    relay.reset();
    connector.reset();
    EXPECT_EQ(linkhost::ModuleLockCount(), before);
    // LockServer moves the same count as the objects do, so a lock alone raises it by 1.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(linkhost::ModuleLockCount(), before + 1);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(linkhost::ModuleLockCount(), before);
}

}  // namespace
