// A test fixture that gives each test an empty registry in a temporary folder.
#pragma once

#include "registry/hive_files.h"
#include "testing/environment.h"
#include "testing/registry_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace platform::testing {

// An empty registry for each test: machine/ and user/ folders in a fresh temporary folder, set
// for this process and, through the environment, for the processes the test starts. Saves of
// this process skip the flush to the disk.
class TemporaryRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "registry.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folders_ = {root_ / "machine", root_ / "user"};
        previous_ = SetRegistryFolders(folders_);
        previous_durable_ = SetRegistryDurableWrites(false);
        environment_.Set(kRegistryMachineFolderVariable, folders_.machine.string());
        environment_.Set(kRegistryUserFolderVariable, folders_.user.string());
    }

    void TearDown() override {
        SetRegistryFolders(previous_);
        SetRegistryDurableWrites(previous_durable_);
        environment_.Restore();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path machine_hive() const { return folders_.machine / "machine.reg"; }
    std::filesystem::path user_hive() const { return folders_.user / "user.reg"; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    RegistryFolders folders_;
    std::optional<RegistryFolders> previous_;
    bool previous_durable_ = true;
    ScopedEnvironment environment_;
};

}  // namespace platform::testing
