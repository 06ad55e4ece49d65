// What the connector's tests share: a message-only window on the test thread that collects the
// replies posted to it, an embedded service in a fresh data folder, and task descriptors.
#pragma once

#include "blgate/interfaces.h"
#include "datastruct/task_info.h"
#include "service/service.h"

#include "com/owners.h"
#include "testing/protect_key_folder.h"
#include "testing/temp_folder.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace connector_test {

struct Reply {
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};

// A message-only window of the calling thread; Collect pumps its queue.
class ReplyWindow {
public:
    ReplyWindow() {
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &DefWindowProcW;
            wc.lpszClassName = L"ConnectorTestReplies";
            return RegisterClassExW(&wc);
        }();
        window_ = CreateWindowExW(0, MAKEINTATOM(atom), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    }
    ~ReplyWindow() { DestroyWindow(window_); }
    ReplyWindow(const ReplyWindow&) = delete;
    ReplyWindow& operator=(const ReplyWindow&) = delete;

    HWND get() const { return window_; }

    // Every message posted to the window up to and including the first one of last.
    std::vector<Reply> CollectUntil(UINT last) {
        std::vector<Reply> replies;
        MSG msg{};
        while (GetMessageW(&msg, window_, 0, 0) > 0) {
            replies.push_back({msg.message, msg.wParam, msg.lParam});
            if (msg.message == last) break;
        }
        return replies;
    }

private:
    HWND window_ = nullptr;
};

// An embedded service in a fresh data folder, seeded with user tasks.
class ServiceFixture : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Orvex::Service::ServiceOptions options;
        options.data_folder = root() / "data";
        options.clock = std::make_shared<Orvex::Service::ManualTaskClock>();
        ASSERT_EQ(Orvex::Service::Service::Open(options, &service_), S_OK);
        ASSERT_EQ(service_->Seed(), S_OK);
        ASSERT_EQ(service_->CreateController(BLGate::IID_IController, controller_.put_void()),
                  S_OK);
    }
    void TearDown() override {
        controller_.reset();
        service_.reset();
        TempFolderTest::TearDown();
    }

    platform::testing::ScopedProtectKeyFolder keys_;
    std::shared_ptr<Orvex::Service::Service> service_;
    platform::com_ptr<BLGate::IController> controller_;
};

// A VT_I4 value.
inline VARIANT Long(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// A GUID whose bytes are all n (n 0 is nil).
inline GUID Id(unsigned char n) {
    GUID id{};
    id.Data1 = n;
    id.Data2 = n;
    id.Data3 = n;
    for (auto& byte : id.Data4) byte = n;
    return id;
}

// A descriptor of the task id, run id (nil while idle), type and name.
inline Orvex::TaskInfo Task(unsigned char task, unsigned char run, LONG type,
                            const wchar_t* name = L"", LONG category = 2) {
    Orvex::TaskInfo info;
    info.PersistentInfo.PersistentTaskId = Id(task);
    info.PersistentInfo.Type = static_cast<Orvex::TaskType>(type);
    info.PersistentInfo.Category = static_cast<Orvex::TaskCategory>(category);
    info.PersistentInfo.Name = name;
    info.RuntimeInfo.PersistentTaskId = Id(task);
    info.RuntimeInfo.RuntimeTaskId = Id(run);
    return info;
}

}  // namespace connector_test
