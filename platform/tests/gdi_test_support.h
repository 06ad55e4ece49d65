// Drawing test helpers: a fixture that checks every GDI object made in a test is gone at its end,
// and a memory context with a bitmap selected.
#pragma once

#include "gdi/wingdi.h"
#include "ui_host/display_list.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::testing {

// A logical font of a height and weight.
inline LOGFONTW MakeLogFont(LONG height, LONG weight = FW_NORMAL) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    return font;
}

// Fails a test that leaves GDI objects alive.
class GdiTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(ui_host::GdiObjectCount(), 0) << "GDI objects left alive";
    }
};

// A memory context drawing into a cx by cy bitmap; both freed at the end.
class MemoryCanvas {
public:
    MemoryCanvas(int cx, int cy) : dc_(CreateCompatibleDC(nullptr)) {
        HDC screen = dc_;
        bitmap_ = CreateBitmap(cx, cy, 1, 32, nullptr);
        previous_ = SelectObject(screen, bitmap_);
    }
    ~MemoryCanvas() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    std::string Dump() const { return ui_host::DumpOps(ui_host::BitmapOps(bitmap_)); }

private:
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace platform::testing
