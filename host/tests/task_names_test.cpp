// The task names the host shows come from the embedded service through the connector's cache.
#include "task_names.h"

#include "blgate/interfaces.h"
#include "service/service.h"

#include "com/owners.h"
#include "testing/protect_key_folder.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace host {
namespace {

using TaskNamesTest = platform::testing::TempFolderTest;

// A seeded service's tasks are all named; no controller gives none.
TEST_F(TaskNamesTest, ReadsTheSeededTasks) {
    platform::testing::ScopedProtectKeyFolder keys;
    Orvex::Service::ServiceOptions options;
    options.data_folder = root() / "data";
    std::shared_ptr<Orvex::Service::Service> service;
    ASSERT_EQ(Orvex::Service::Service::Open(options, &service), S_OK);
    platform::com_ptr<BLGate::IController> controller;
    ASSERT_EQ(service->CreateController(BLGate::IID_IController, controller.put_void()), S_OK);
    const std::size_t predefined = TaskNames(controller.get()).size();
    ASSERT_EQ(service->Seed(), S_OK);
    const std::vector<std::wstring> names = TaskNames(controller.get());
    EXPECT_GT(names.size(), predefined) << "the fixture's user tasks are read too";
    EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                             [](const std::wstring& name) { return name.empty(); }));
    EXPECT_TRUE(TaskNames(nullptr).empty());
    controller.reset();
    service.reset();
}

}  // namespace
}  // namespace host
