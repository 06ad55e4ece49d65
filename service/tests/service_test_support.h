// What the service's tests share: a sink that records the events it receives, a sink that
// fails, an embedded service on a manual clock in a fresh data folder, and id helpers.
#pragma once

#include "basalt/serialization/stldt_container.h"
#include "blgate/interfaces.h"
#include "datastruct/variant_helpers.h"
#include "events/event_from_variant.h"
#include "events/service_events.h"
#include "events/task_events.h"
#include "service/service.h"
#include "settings/field_ser.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "testing/protect_key_folder.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service_test {

using platform::com_ptr;
using platform::unique_bstr;
using platform::unique_variant;

inline unique_bstr Bstr(const std::wstring& text) {
    return unique_bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

inline std::wstring Text(const unique_bstr& text) {
    return text ? std::wstring(text.get(), SysStringLen(text.get())) : std::wstring();
}

// A received event as the console decodes it.
struct Received {
    LONG type = 0;
    LONG state = -1;      // of a task-state event
    LONG operation = -1;  // of a storage-operation event
    LONG section = -1;    // of a settings event
    GUID task = GUID_NULL;
    GUID run = GUID_NULL;
    std::thread::id thread;
};

class RecordingSink final : public platform::RefCounted<BLGate::IEventSink> {
public:
    explicit RecordingSink(HRESULT answer = S_OK) : answer_(answer) {}

    HRESULT OnEvent(LONG type, VARIANT serialized) noexcept override {
        Received received;
        received.type = type;
        received.thread = std::this_thread::get_id();
        try {
            const auto event = Orvex::Events::EventFromVariant(type, serialized);
            if (auto* state = dynamic_cast<Orvex::Events::TaskStateEvent*>(event.get())) {
                received.state = state->GetNewState();
                received.task = state->GetTaskId();
                received.run = state->GetRuntimeId();
            } else if (auto* storage =
                           dynamic_cast<Orvex::Events::TaskStorageOperationEvent*>(event.get())) {
                received.operation = storage->GetOperation();
                received.task = storage->GetTaskId();
            } else if (auto* settings =
                           dynamic_cast<Orvex::Events::AppSettingsChangedEvent*>(event.get())) {
                received.section = settings->GetSectionId();
            } else if (!event) {
                received.type = -type;  // not decodable
            }
        } catch (...) {
            received.type = -type;
        }
        {
            std::scoped_lock lock(mutex_);
            events_.push_back(received);
        }
        changed_.notify_all();
        return answer_;
    }

    // Waits (up to a generous limit) until count events arrived; the events so far.
    std::vector<Received> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= count; });
        return events_;
    }
    std::vector<Received> Events() {
        std::scoped_lock lock(mutex_);
        return events_;
    }
    // The states of the task-state events so far, in order.
    std::vector<LONG> States() {
        std::vector<LONG> states;
        for (const Received& event : Events()) {
            if (event.type == 0x2001) states.push_back(event.state);
        }
        return states;
    }

private:
    HRESULT answer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> events_;
};

// An embedded service over a fresh data folder, its tasks on a manual clock.
class ServiceTest : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Open();
    }
    void TearDown() override {
        controller_.reset();
        listener_.reset();
        service_.reset();
        TempFolderTest::TearDown();
    }

    void Open(bool controller2 = true, bool broken_public_key = false) {
        controller_.reset();
        listener_.reset();
        service_.reset();
        Orvex::Service::ServiceOptions options;
        options.data_folder = root() / "data";
        options.clock = clock_;
        options.controller2 = controller2;
        options.run_milliseconds = 1000;
        options.broken_public_key = broken_public_key;
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        ASSERT_EQ(service_->CreateController(BLGate::IID_IController, controller_.put_void()),
                  S_OK);
        ASSERT_EQ(service_->CreateEventListener(BLGate::IID_IEventListener, listener_.put_void()),
                  S_OK);
    }

    // A sink registered with the listener; its cookie in *cookie when asked.
    com_ptr<RecordingSink> Subscribe(LONG* cookie = nullptr, HRESULT answer = S_OK) {
        auto sink = platform::MakeRefCounted<RecordingSink>(answer);
        LONG made = 0;
        EXPECT_EQ(listener_->RegisterSink(sink.get(), &made), S_OK);
        EXPECT_NE(made, 0);
        if (cookie != nullptr) *cookie = made;
        return sink;
    }

    // Moves the clock and lets the service catch up and deliver.
    void Advance(std::int64_t milliseconds) {
        clock_->Advance(milliseconds);
        service_->Advance();
        service_->WaitForDelivery();
    }

    platform::testing::ScopedProtectKeyFolder keys_;
    std::shared_ptr<Orvex::Service::ManualTaskClock> clock_ =
        std::make_shared<Orvex::Service::ManualTaskClock>();
    std::shared_ptr<Orvex::Service::Service> service_;
    com_ptr<BLGate::IController> controller_;
    com_ptr<BLGate::IEventListener> listener_;
};

// A tree written by write, as the variant the controller takes.
template <class Write>
unique_variant TreeBlob(Write write) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    write(*tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    unique_variant value;
    EXPECT_TRUE(BinaryToVariant(bytes, value.put()));
    return value;
}

// A settings record as the variant the controller takes.
template <class Record>
unique_variant SettingsBlob(const Record& record) {
    return TreeBlob(
        [&](basalt::Serialization::IContainer& c) { Orvex::Settings::WriteRecord(record, c); });
}

}  // namespace service_test
