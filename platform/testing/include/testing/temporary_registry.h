// A test fixture that gives each test an empty registry in a temporary folder.
#pragma once

#include "registry/hive_files.h"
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
        SaveVariable(kRegistryMachineFolderVariable, saved_machine_);
        SaveVariable(kRegistryUserFolderVariable, saved_user_);
        ::setenv(kRegistryMachineFolderVariable, folders_.machine.c_str(), 1);
        ::setenv(kRegistryUserFolderVariable, folders_.user.c_str(), 1);
    }

    void TearDown() override {
        SetRegistryFolders(previous_);
        SetRegistryDurableWrites(previous_durable_);
        RestoreVariable(kRegistryMachineFolderVariable, saved_machine_);
        RestoreVariable(kRegistryUserFolderVariable, saved_user_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path machine_hive() const { return folders_.machine / "machine.reg"; }
    std::filesystem::path user_hive() const { return folders_.user / "user.reg"; }
    const std::filesystem::path& root() const { return root_; }

private:
    static void SaveVariable(const char* name, std::optional<std::string>& saved) {
        const char* value = ::getenv(name);
        saved = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void RestoreVariable(const char* name, const std::optional<std::string>& saved) {
        if (saved) {
            ::setenv(name, saved->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::filesystem::path root_;
    RegistryFolders folders_;
    std::optional<RegistryFolders> previous_;
    bool previous_durable_ = true;
    std::optional<std::string> saved_machine_;
    std::optional<std::string> saved_user_;
};

}  // namespace platform::testing
