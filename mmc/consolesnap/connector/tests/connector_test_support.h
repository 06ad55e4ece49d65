// What the connector's tests share: the reply window, an embedded service in a fresh data
// folder, and task descriptors.
#pragma once

#include "blgate/interfaces.h"
#include "connector_testing/reply_window.h"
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
