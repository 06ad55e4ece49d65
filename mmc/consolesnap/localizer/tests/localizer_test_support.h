// The localizer over the built list control library, as the snap-in finds it beside itself.
#pragma once

#include "localizer/general_localizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace localizer::testing {

// The folder the built libraries are in, as wide text.
inline std::wstring FolderOf(const char* library) {
    return std::filesystem::path(library).parent_path().wstring();
}

}  // namespace localizer::testing

class ListpaneTexts : public ::testing::Test {
protected:
    void SetUp() override {
        texts_ = std::make_unique<CGeneralLocalizer>(
            localizer::testing::FolderOf(LISTPANE_LIBRARY).c_str(), 4096);
    }
    const CGeneralLocalizer& texts() const { return *texts_; }

private:
    std::unique_ptr<CGeneralLocalizer> texts_;
};
