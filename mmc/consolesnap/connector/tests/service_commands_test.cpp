// Service commands run by a connector's worker against the embedded service: what each stores
// in the service-state cache, the replies it posts and the failures it reports.
#include "connector_test_support.h"

#include "connector/connector.h"
#include "connector/messages.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using connector_test::ReplyWindow;
using Orvex::CBLConnector;
using Orvex::CServiceStateCache;

// The bytes of a byte-array value; empty for VT_EMPTY, one 0xFF for anything else.
std::vector<unsigned char> Bytes(const VARIANT& value) {
    std::vector<unsigned char> bytes;
    if (value.vt == VT_EMPTY) return bytes;
    // The 0xFF stands for a value that is neither empty nor binary, so it cannot pass for an empty
    // one. Two such values compare equal here whatever they hold.
    if (!VariantToBinary(value, bytes)) return {0xFF};
    return bytes;
}

// Fixture that attaches a connector to the embedded service's controller and to one window.
// Commands are queued, not run in place, so a test queues them, calls Drain() to wait for their
// replies and only then reads the cache or the product result.
class ServiceCommands : public connector_test::ServiceFixture {
protected:
    void SetUp() override {
        // The base fixture goes first because controller_ is its member and is handed to the
        // connector right after.
        ServiceFixture::SetUp();
        connector_.GetImpl()->SetService(controller_.get(), nullptr);
        // Commands that take no window, such as StopTask, report failures here. Using the same
        // window puts those reports in the same list as the ordinary replies.
        connector_.GetImpl()->SetNotifyWindow(window_.get());
    }
    void TearDown() override {
        // The connector lets go of the controller before the base fixture tears down what it set
        // up.
        connector_.GetImpl()->SetService(nullptr, nullptr);
        ServiceFixture::TearDown();
    }
    CServiceStateCache& Cache() { return connector_.GetImpl()->GetServiceStateCache(); }
    // Every message posted up to the marker queued after what the test queued.
    std::vector<connector_test::Reply> Drain() {
        // The marker goes through the connector's queue after the test's commands, so its arrival
        // shows that they have been handled. It is part of the returned list: one command with one
        // reply gives a size of 2.
        connector_.QueueMarker(window_.get());
        return window_.CollectUntil(Orvex::WM_BL_QUEUE_MARKER);
    }

    // Declared before connector_, so it is destroyed after it and the window outlives the
    // connector that posts to it.
    ReplyWindow window_;
    CBLConnector connector_;
};

// Each reading command stores what the service answers for the same call, with its HRESULT,
// and replies with its own message.
TEST_F(ServiceCommands, ReadingCommandsStoreTheServiceAnswer) {
    using Read = std::function<HRESULT(VARIANT*)>;
    using Stored = std::function<void(VARIANT*, HRESULT*)>;
    // One row per command: how to queue it, the message it must reply with, the same question put
    // straight to the controller, and the cache getter that reads what the command stored.
    struct Case {
        const char* label;
        std::function<void(HWND)> queue;
        UINT reply;
        Read direct;
        Stored stored;
    } const cases[] = {
        {"35", [&](HWND w) { connector_.GetParamsA(w); }, Orvex::WM_BL_COMMAND_DONE,
         [&](VARIANT* v) { return controller_->GetParamsA(v); },
         [&](VARIANT* v, HRESULT* hr) { Cache().GetParamsA(v, hr); }},
        {"37", [&](HWND w) { connector_.GetNewTaskDefaults(w); }, Orvex::WM_BL_COMMAND_DONE,
         [&](VARIANT* v) { return controller_->GetNewTaskDefaults(v); },
         [&](VARIANT* v, HRESULT* hr) { Cache().GetPendingTaskSettings(v, hr); }},
        {"38", [&](HWND w) { connector_.GetParamsB(w); }, Orvex::WM_BL_PARAMS_B_READY,
         [&](VARIANT* v) { return controller_->GetParamsB(v); },
         [&](VARIANT* v, HRESULT* hr) { Cache().GetParamsB(v, hr); }},
        {"43 type 513", [&](HWND w) { connector_.GetTypedData(w, 513); }, Orvex::WM_BL_COMMAND_DONE,
         [&](VARIANT* v) { return controller_->GetTypedData(513, v); },
         [&](VARIANT* v, HRESULT* hr) { Cache().GetTypedData(513, v, hr); }},
        {"43 unknown type", [&](HWND w) { connector_.GetTypedData(w, 77); },
         Orvex::WM_BL_COMMAND_DONE, [&](VARIANT* v) { return controller_->GetTypedData(77, v); },
         [&](VARIANT* v, HRESULT* hr) { Cache().GetTypedData(77, v, hr); }},
        {"53", [&](HWND w) { connector_.GetKeyedData(2, w); }, Orvex::WM_BL_KEYED_DATA_READY,
         [&](VARIANT* v) {
             // GetKeyedData is reached through IController2, so this row has to query for that
             // interface first. A failed query becomes the expected HRESULT.
             platform::com_ptr<BLGate::IController2> extended;
             const HRESULT hr =
                 controller_->QueryInterface(BLGate::IID_IController2, extended.put_void());
             return FAILED(hr) ? hr : extended->GetKeyedData(2, v);
         },
         [&](VARIANT* v, HRESULT* hr) { ASSERT_TRUE(Cache().GetKeyedData(2, v, hr)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        platform::unique_variant expected;
        // The service itself supplies the expectation, so no answer is fixed in the table. This
        // relies on it answering the same way twice in a row, and it lets the unknown type 77 be
        // checked like the others.
        const HRESULT expectedHr = c.direct(expected.put());
        c.queue(window_.get());
        const auto replies = Drain();
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].message, c.reply);
        EXPECT_EQ(replies[0].wparam, 0u);
        platform::unique_variant stored;
        // A start value that shows up in the comparison below if the getter leaves the HRESULT
        // unwritten.
        HRESULT storedHr = E_UNEXPECTED;
        c.stored(stored.put(), &storedHr);
        EXPECT_EQ(storedHr, expectedHr);
        EXPECT_EQ(Bytes(*stored.get()), Bytes(*expected.get()));
    }
}

// Sending commands take their value from the cache, keep it and store the call's HRESULT.
TEST_F(ServiceCommands, SendingCommandsKeepTheirValueWithTheResult) {
    // Both values must be in the cache before they can be sent, since the sending commands take a
    // type or a window but no value. Drain() makes sure the reads are done.
    connector_.GetTypedData(window_.get(), 513);
    connector_.GetParamsA(window_.get());
    Drain();
    platform::unique_variant templates;
    platform::unique_variant params;
    HRESULT hr = E_UNEXPECTED;
    Cache().GetTypedData(513, templates.put(), &hr);
    ASSERT_EQ(hr, S_OK);
    Cache().GetParamsA(params.put(), &hr);

    connector_.SetTypedData(window_.get(), 513);
    connector_.SetParamsA(window_.get());
    // Two replies and the marker.
    ASSERT_EQ(Drain().size(), 3u);
    platform::unique_variant after;
    HRESULT sentHr = E_UNEXPECTED;
    Cache().GetTypedData(513, after.put(), &sentHr);
    platform::unique_variant direct;
    // Asks the service directly, to show that it still holds the value that was sent and not just
    // that the cache does.
    controller_->GetTypedData(513, direct.put());
    EXPECT_EQ(Bytes(*after.get()), Bytes(*templates.get()));
    EXPECT_EQ(Bytes(*direct.get()), Bytes(*templates.get()));
    // The same value sent again directly gets the same answer.
    EXPECT_EQ(sentHr, controller_->SetTypedData(*templates.get()));

    // A value the service refuses: kept, with the refusal.
    const std::vector<unsigned char> junk = {1, 2, 3};
    platform::unique_variant bad;
    ASSERT_TRUE(BinaryToVariant(junk, bad.put()));
    // Stored with S_OK, so the E_INVALIDARG read at the end can only come from the send.
    Cache().SetParamsA(*bad.get(), S_OK);
    connector_.SetParamsA(window_.get());
    Drain();
    platform::unique_variant kept;
    Cache().GetParamsA(kept.put(), &hr);
    EXPECT_EQ(Bytes(*kept.get()), junk);
    EXPECT_EQ(hr, E_INVALIDARG);
}

// Sections: read into state 2 (or 5 with the refusal), sent back into 4 (or 6, value kept);
// statistics by the section's kind.
TEST_F(ServiceCommands, AppSettingsSectionsAndStatistics) {
    connector_.GetAppSettings(window_.get(), 1);
    connector_.GetAppSettings(window_.get(), 999);
    connector_.GetAppStatistics(window_.get(), 5);
    auto replies = Drain();
    // In queue order: section 1, section 999, the statistics, then the marker.
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_COMMAND_DONE);
    EXPECT_EQ(replies[2].message, Orvex::WM_BL_STATISTICS_READY);

    platform::unique_variant direct;
    const HRESULT directHr = controller_->GetAppSettings(1, direct.put());
    HRESULT hr = E_UNEXPECTED;
    platform::unique_variant value;
    // The expected state follows the direct answer: a success must be cached as Loaded, a failure
    // as LoadFailed.
    EXPECT_EQ(Cache().GetAppSettings(1, &hr, value.put()),
              SUCCEEDED(directHr) ? Orvex::Loaded : Orvex::LoadFailed);
    EXPECT_EQ(hr, directHr);
    EXPECT_EQ(Bytes(*value.get()), Bytes(*direct.get()));
    EXPECT_EQ(Cache().GetAppSettings(999, &hr, nullptr), Orvex::LoadFailed);
    EXPECT_EQ(hr, E_INVALIDARG);

    platform::unique_variant statistics;
    // The service is asked for 4 while the cache is read under 5: the command for section 5
    // translates the number for the call but stores the answer under the section's own number.
    controller_->GetAppStatistics(4, direct.put());
    Cache().GetAppStatistics(5, statistics.put(), &hr);
    EXPECT_EQ(Bytes(*statistics.get()), Bytes(*direct.get()));

    // Sent back unchanged it is accepted; a value the service cannot read is refused and kept.
    connector_.SetAppSettings(window_.get(), 1);
    Drain();
    // Reading the state after the send shows that it has moved on from Loaded or LoadFailed. Which
    // result is expected again depends on whether the section could be read at all.
    EXPECT_EQ(Cache().GetAppSettings(1, &hr, nullptr),
              SUCCEEDED(directHr) ? Orvex::Saved : Orvex::SaveFailed);
    const std::vector<unsigned char> junk = {9, 9};
    platform::unique_variant bad;
    ASSERT_TRUE(BinaryToVariant(junk, bad.put()));
    // Replaces the cached value of section 1, which the next SetAppSettings then picks up and
    // sends.
    Cache().SetAppSettingsData(1, *bad.get());
    connector_.SetAppSettings(window_.get(), 1);
    Drain();
    EXPECT_EQ(Cache().GetAppSettings(1, &hr, value.put()), Orvex::SaveFailed);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(Bytes(*value.get()), junk);
}

TEST_F(ServiceCommands, DeleteObjectsStoresAnEmptyValueOrDoesNothing) {
    connector_.GetTypedData(window_.get(), 513);
    // The result goes into the same entry that GetTypedData filled for type 513, so the later
    // command decides what is read below.
    connector_.DeleteObjects(window_.get(), 513, nullptr);
    Drain();
    platform::unique_variant value;
    HRESULT hr = E_UNEXPECTED;
    Cache().GetTypedData(513, value.put(), &hr);
    EXPECT_EQ(hr, S_OK);

    // A key that cannot be parsed is still answered with the usual reply. The refusal is visible
    // only in the cache, as E_INVALIDARG with an empty value.
    connector_.DeleteObjects(window_.get(), 513, L"not a key");
    const auto replies = Drain();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_COMMAND_DONE);
    Cache().GetTypedData(513, value.put(), &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(value.get()->vt, VT_EMPTY);
}

TEST_F(ServiceCommands, ProductCommandsAndTheKeyedStub) {
    // The result starts as E_FAIL, so the S_OK after StopProduct has to come from the command.
    EXPECT_EQ(connector_.GetImpl()->GetProductCommandResult(), E_FAIL);
    connector_.StopProduct(window_.get());
    Drain();
    EXPECT_EQ(connector_.GetImpl()->GetProductCommandResult(), S_OK);
    connector_.StartProduct(window_.get());
    Drain();
    EXPECT_EQ(connector_.GetImpl()->GetProductCommandResult(), S_OK);

    connector_.GetKeyedDataStub(9, 0, window_.get());
    const auto replies = Drain();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_KEYED_DATA_STUB_DONE);
    platform::unique_variant value;
    HRESULT hr = S_OK;
    // The stub does create an entry for key 9, so the lookup succeeds. What it finds is E_NOTIMPL
    // and no value.
    ASSERT_TRUE(Cache().GetKeyedData(9, value.put(), &hr));
    EXPECT_EQ(hr, E_NOTIMPL);
    EXPECT_EQ(value.get()->vt, VT_EMPTY);
}

// A task control the service refuses posts WM_BL_COMMAND_FAILED with its operation to the
// notification window; the commands reply nothing themselves.
TEST_F(ServiceCommands, TaskControlFailuresAreReported) {
    const GUID unknown = connector_test::Id(0xAB);
    connector_.StopTask(unknown);
    connector_.SuspendTask(unknown);
    connector_.ResumeTask(unknown);
    const auto replies = Drain();
    ASSERT_EQ(replies.size(), 4u);
    // Stop, suspend and resume report operations 1, 2 and 3 in the order they were queued, so
    // operation 2 is found at index 1. The fourth message is the marker.
    for (LPARAM operation = 1; operation <= 3; ++operation) {
        const auto& reply = replies[static_cast<std::size_t>(operation - 1)];
        EXPECT_EQ(reply.message, Orvex::WM_BL_COMMAND_FAILED);
        EXPECT_EQ(reply.lparam, operation);
        // The HRESULT travels in a WPARAM, which may be 64 bits wide. Cutting it to 32 bits first
        // gives the same code whether or not it was sign-extended: 0x80070057 and
        // 0xFFFFFFFF80070057 both become 0x80070057, which is negative as an HRESULT.
        EXPECT_TRUE(FAILED(static_cast<HRESULT>(static_cast<ULONG>(reply.wparam))));
    }
}

// Without a controller the commands store nothing but still reply.
TEST_F(ServiceCommands, WithoutServiceNothingIsStored) {
    connector_.GetImpl()->SetService(nullptr, nullptr);
    connector_.GetParamsA(window_.get());
    connector_.GetKeyedData(2, window_.get());
    connector_.StartProduct(window_.get());
    connector_.StopTask(connector_test::Id(1));
    const auto replies = Drain();
    // Three replies and the marker: StopTask adds nothing, not even a failure report, when there
    // is no controller.
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].message, Orvex::WM_BL_COMMAND_DONE);
    // Null outputs ask only whether an entry exists. False means that nothing was written under
    // the key, not even a failure.
    EXPECT_FALSE(Cache().GetBlobValue(CServiceStateCache::kParamsAKey, nullptr, nullptr));
    EXPECT_FALSE(Cache().GetKeyedData(2, nullptr, nullptr));
    EXPECT_EQ(connector_.GetImpl()->GetProductCommandResult(), E_FAIL);
}

}  // namespace
