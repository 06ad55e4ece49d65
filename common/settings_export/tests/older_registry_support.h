// The fixture of the registry loaders' tests: an empty registry and drive C: standing for a
// fresh folder, both put back after each test.
#pragma once

#include "settings_export/testing/older_installation.h"

#include "kernel/drive_table.h"
#include "kernel/winerror.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Orvex::Migration::testing {

class OlderRegistryTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        saved_drives_ = platform::DriveTable();
        drive_c_ = root() / "c";
        std::filesystem::create_directories(drive_c_);
        ASSERT_TRUE(platform::SetDriveTable({{L'C', drive_c_, DRIVE_FIXED, L""}}));
    }

    void TearDown() override {
        ASSERT_TRUE(platform::SetDriveTable(saved_drives_));
        TemporaryRegistryTest::TearDown();
    }

    // Writes a file below the folder of drive C: ("Tools/agent.exe" for "C:\Tools\agent.exe").
    void WriteDriveFile(const std::filesystem::path& relative, const std::string& bytes) const {
        const std::filesystem::path file = drive_c_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    static std::string ReadFileBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path drive_c_;

private:
    std::vector<platform::DriveEntry> saved_drives_;
};

}  // namespace Orvex::Migration::testing
