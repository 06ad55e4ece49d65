// Points the data-protection key folder at a fresh temporary folder for the life of the object,
// then puts the previous setting back and removes the folder.
#pragma once

#include "crypt/protect_key_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace platform::testing {

class ScopedProtectKeyFolder {
public:
    ScopedProtectKeyFolder() : previous_(DataProtectionKeyFolder()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "dpkeys.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
        Use("keys");
    }
    ~ScopedProtectKeyFolder() {
        SetDataProtectionKeyFolder(previous_);
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    ScopedProtectKeyFolder(const ScopedProtectKeyFolder&) = delete;
    ScopedProtectKeyFolder& operator=(const ScopedProtectKeyFolder&) = delete;

    // Switches to the key folder of that name inside the temporary folder (made on first use).
    std::filesystem::path Use(const std::string& name) {
        const std::filesystem::path folder = root_ / name;
        SetDataProtectionKeyFolder(folder);
        return folder;
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path root_;
};

}  // namespace platform::testing
