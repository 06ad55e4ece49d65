// Pictures: PNG and BMP files decoded to pixels, damaged files refused, icons drawn with
// DrawIconEx and DrawStateW, image lists with overlays, and the GDI+ subset (start-up tokens,
// pictures from files and streams, alpha drawing onto bitmaps and contexts).
#include "gdi_test_support.h"

#include "gdi/gdiplus.h"
#include "gdi/wingdi.h"
#include "ole/global_stream.h"
#include "ole/stream.h"
#include "ui_host/display_list.h"

#include "controls/image_list.h"
#include "kernel/global_memory.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/draw.h"
#include "user/resource_loaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::testing::GdiTest;
using platform::testing::MemoryCanvas;

// Widens the path one char at a time, which keeps it intact only while the test data folder and
// the name are ASCII.
std::wstring ImagePath(const std::string& name) {
    const std::string path = std::string(MODULE_TEST_DATA) + "/images/" + name;
    return std::wstring(path.begin(), path.end());
}

// Binary mode keeps newline bytes as they are. A file that cannot be opened gives an empty vector,
// not an error.
std::vector<BYTE> FileBytes(const std::string& name) {
    std::ifstream in(std::string(MODULE_TEST_DATA) + "/images/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps GDI+ started for a test.
class GdiPlusTest : public GdiTest {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    // GDI+ is shut down before the base class counts live objects, so the count is taken with
    // nothing of GDI+ running.
    void TearDown() override {
        Gdiplus::GdiplusShutdown(token_);
        GdiTest::TearDown();
    }

private:
    ULONG_PTR token_ = 0;
};

class Images : public GdiPlusTest {};

// Each reader gives the size, depth and pixels (0xAARRGGBB) the file holds.
TEST_F(Images, FilesDecodeToPixels) {
    // Each row checks one pixel of one file, so a file appears once for each pixel of interest.
    // Colours are not multiplied by alpha: the half-transparent green is 0x8000FF00, with green
    // still at FF.
    const struct {
        const char* file;
        UINT width, height;
        Gdiplus::PixelFormat format;
        int x, y;
        Gdiplus::ARGB pixel;
    } cases[] = {
        {"shield.png", 4, 3, Gdiplus::PixelFormat32bppARGB, 1, 0, 0x8000FF00},
        {"shield.png", 4, 3, Gdiplus::PixelFormat32bppARGB, 2, 1, 0x40C86432},
        {"shield.png", 4, 3, Gdiplus::PixelFormat32bppARGB, 2, 0, 0x00000000},
        {"gray.png", 2, 2, Gdiplus::PixelFormat32bppARGB, 0, 1, 0xFF808080},
        {"pal8.bmp", 3, 2, Gdiplus::PixelFormat24bppRGB, 0, 0, 0xFFFF0000},  // top row first
        {"pal8.bmp", 3, 2, Gdiplus::PixelFormat24bppRGB, 0, 1, 0xFF0000FF},
        {"bitfields.bmp", 2, 2, Gdiplus::PixelFormat32bppARGB, 0, 0, 0xFFFF0000},
        {"bitfields.bmp", 2, 2, Gdiplus::PixelFormat32bppARGB, 0, 1, 0xFF0000FF},
    };
    for (const auto& c : cases) {
        Gdiplus::Bitmap bitmap(ImagePath(c.file).c_str());
        // A constructor cannot return an error, so the result of loading is read from the status.
        // The later checks mean nothing if it failed.
        ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok) << c.file;
        EXPECT_EQ(bitmap.GetWidth(), c.width) << c.file;
        EXPECT_EQ(bitmap.GetHeight(), c.height) << c.file;
        EXPECT_EQ(bitmap.GetPixelFormat(), c.format) << c.file;
        Gdiplus::Color colour;
        ASSERT_EQ(bitmap.GetPixel(c.x, c.y, &colour), Gdiplus::Ok);
        EXPECT_EQ(colour.GetValue(), c.pixel) << c.file << " at " << c.x << "," << c.y;
    }
    // The bitmap loader reads the same pixels.
    auto* loaded = static_cast<HBITMAP>(
        LoadImageW(nullptr, ImagePath("pal8.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(loaded, nullptr);
    // A bitmap is inspected through its list of drawing operations. One loaded from a file has a
    // single operation that carries the pixels.
    const ui_host::OpList ops = ui_host::BitmapOps(loaded);
    ASSERT_EQ(ops.size(), 1u);
    ASSERT_NE(ops[0].pixels, nullptr);
    // Rows run from the top, three pixels each: red, green, blue, then blue, green, red. Index 3
    // is therefore pixel (0,1), blue, as in the table above.
    EXPECT_EQ(ops[0].pixels->argb,
              (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF,
                                          0xFF00FF00, 0xFFFF0000}));
    // The fixture fails the test if this bitmap is still alive at the end.
    DeleteObject(loaded);
}

// LR_LOADMAP3DCOLORS turns the three greys into the 3-D system colours and keeps other pixels;
// without it the greys stay.
TEST_F(Images, BitmapGreysMappedToSystemColours) {
    // A 24-bit bottom-up bitmap of one row: the three greys and one other colour.
    const std::uint32_t row[] = {0x808080, 0xC0C0C0, 0xDFDFDF, 0x123456};
    std::vector<unsigned char> file = {'B', 'M'};
    // Appends the low bytes of a value, lowest first, as BMP fields are stored: put(66, 4) adds 42
    // 00 00 00 in hex.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    // The file size: a 14-byte file header, a 40-byte info header and 12 bytes of pixels, 66 in
    // all.
    put(14 + 40 + 12, 4);
    put(0, 4);
    // The offset of the pixels, 54, just after the two headers.
    put(14 + 40, 4);
    // The info header starts here with its own size, then the width of 4 and the height of 1. A
    // positive height means that rows are stored from the bottom up.
    put(40, 4);
    put(4, 4);
    put(1, 4);
    // The plane count and the bits per pixel are two-byte fields; four bytes for either would
    // shift everything after it.
    put(1, 2);
    put(24, 2);
    // Compression 0 means plain pixels, and the next field is their size in bytes. The four zeros
    // after that are the two resolutions and the two palette counts, which a 24-bit picture does
    // not need.
    put(0, 4);
    put(12, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    // The low byte goes first, so 0x123456 is stored as 56 34 12. Four pixels of three bytes make
    // 12, already a multiple of four, so the row needs no padding.
    for (std::uint32_t pixel : row) put(pixel, 3);  // blue, green, red
    const std::string path = testing::TempDir() + "greys.bmp";
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before LoadImageW opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    const std::wstring wide(path.begin(), path.end());
    // Turns a system colour, stored as 0x00BBGGRR, into opaque 0xAARRGGBB by swapping red and
    // blue. For example 0x00D77800 becomes 0xFF0078D7.
    const auto rgb = [](int index) {
        const DWORD c = GetSysColor(index);
        return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    };
    // Loads the file with extra flags and returns its pixels. If the load fails or the bitmap is
    // not one picture, the result is empty and the comparison below reports it.
    const auto pixels = [&](UINT flags) {
        auto* loaded = static_cast<HBITMAP>(
            LoadImageW(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | flags));
        EXPECT_NE(loaded, nullptr);
        const ui_host::OpList ops = ui_host::BitmapOps(loaded);
        std::vector<std::uint32_t> argb;
        // The pixels are copied out before the bitmap that they belong to is deleted.
        if (ops.size() == 1 && ops[0].pixels != nullptr) argb = ops[0].pixels->argb;
        DeleteObject(loaded);
        return argb;
    };
    // The expected colours are asked of the system, not written down, so the test holds for any
    // colour scheme. Dark grey maps to the shadow, middle grey to the face and light grey to the
    // light colour.
    EXPECT_EQ(pixels(LR_LOADMAP3DCOLORS),
              (std::vector<std::uint32_t>{rgb(COLOR_3DSHADOW), rgb(COLOR_3DFACE),
                                          rgb(COLOR_3DLIGHT), 0xFF123456}));
    EXPECT_EQ(pixels(0),
              (std::vector<std::uint32_t>{0xFF808080, 0xFFC0C0C0, 0xFFDFDFDF, 0xFF123456}));
    std::remove(path.c_str());
}

// Damaged or unknown files give their error, and nothing is made.
TEST_F(Images, DamagedFilesAreRefused) {
    // The bitmap_loader column marks the row that is also tried with LoadImageW. The last row
    // names a file that is present but not a picture, so it must fail by its content and not as
    // missing.
    const struct {
        const char* file;
        Gdiplus::Status status;
        bool bitmap_loader;
    } cases[] = {
        {"cut.png", Gdiplus::UnknownImageFormat, false},
        {"rle.bmp", Gdiplus::UnknownImageFormat, true},
        {"missing.png", Gdiplus::FileNotFound, false},
        {"../resources/executable.res", Gdiplus::UnknownImageFormat, false},
    };
    for (const auto& c : cases) {
        Gdiplus::Image image(ImagePath(c.file).c_str());
        EXPECT_EQ(image.GetLastStatus(), c.status) << c.file;
        // Asking a failed image for its width gives 0 and is itself an error, so the next status
        // is InvalidParameter and no longer the reason that loading failed.
        EXPECT_EQ(image.GetWidth(), 0u);
        EXPECT_EQ(image.GetLastStatus(), Gdiplus::InvalidParameter);
        if (!c.bitmap_loader) continue;
        // Cleared first, so an error left by an earlier call cannot pass for the one expected
        // here.
        SetLastError(0);
        EXPECT_EQ(
            LoadImageW(nullptr, ImagePath(c.file).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
            nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << c.file;
    }
    // A stream of a damaged picture is not kept.
    const std::vector<BYTE> bytes = FileBytes("cut.png");
    IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    {
        // The image lives in its own block, so it is gone before the count is checked. Release
        // returning 0 shows that the test held the only reference left.
        Gdiplus::Image image(stream);
        EXPECT_EQ(image.GetLastStatus(), Gdiplus::UnknownImageFormat);
    }
    EXPECT_EQ(stream->Release(), 0u);
}

// DrawIconEx at the icon's size, stretched and at the system size; DrawStateW of an icon, of
// embossed text (highlight down and right, then shadow), of a bitmap and of a callback.
TEST_F(Images, IconsAndStates) {
    auto* icon = static_cast<HICON>(
        LoadImageW(nullptr, ImagePath("shield.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    // A small bitmap with a black square in one corner, the source for the DST_BITMAP call further
    // down.
    MemoryCanvas frame(8, 8);
    const RECT dot{0, 0, 2, 2};
    FillRect(frame.dc(), &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    MemoryCanvas canvas(100, 60);
    HDC dc = canvas.dc();
    // With a size of 0 and no DI_DEFAULTSIZE the icon keeps its own 4 by 3, so at (1,2) it covers
    // [1,2,5,5].
    EXPECT_TRUE(DrawIconEx(dc, 1, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_TRUE(DrawIconEx(dc, 10, 0, icon, 16, 12, 0, nullptr, DI_NORMAL));
    // With DI_DEFAULTSIZE a size of 0 means the system icon size, 32 by 32 here, so the picture
    // covers [30,0,62,32].
    EXPECT_TRUE(DrawIconEx(dc, 30, 0, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE));
    EXPECT_TRUE(DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 70, 0, 0, 0,
                           DST_ICON | DSS_DISABLED));
    // Disabled text is recorded twice, first in white at (6,41) and then in grey at (5,40). The
    // order matters, because the grey has to lie over the white.
    EXPECT_TRUE(DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(L"Off"), 0, 5, 40, 30, 13,
                           DST_TEXT | DSS_DISABLED));
    // A width and height of 0 take the size of the bitmap, 8 by 8, which gives [80,40,88,48].
    EXPECT_TRUE(DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(frame.bitmap()), 0, 80,
                           40, 0, 0, DST_BITMAP));
    // Static because the callback is passed as a plain function pointer, so the lambda cannot
    // capture a local variable.
    static HDC seen = nullptr;
    EXPECT_TRUE(DrawStateW(
        dc, nullptr,
        [](HDC hdc, LPARAM, WPARAM, int cx, int cy) -> BOOL {
            seen = hdc;
            // The callback draws from (0,0), yet the record shows the fill at [50,50,54,53]:
            // DrawStateW moves the origin to the target position around the call.
            const RECT r{0, 0, cx, cy};
            return FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        },
        0, 0, 50, 50, 4, 3, DST_COMPLEX));
    EXPECT_EQ(seen, dc);
    // Starts away from zero, so the check also fails if GetViewportOrgEx writes nothing.
    POINT origin{1, 1};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 0) << "the callback's origin is put back";
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL));

    // Operations appear in the order of the calls, and the refused DrawIconEx adds none. Equal
    // checksums on the four image lines show that the same pixels were recorded at each size. The
    // indented line is the content of the bitmap that was copied.
    EXPECT_EQ(canvas.Dump(),
              "image [1,2,5,5] from [0,0,4,3] 4x3 crc=DE9C92F4 flags=3 clip=[0,0,100,60]\n"
              "image [10,0,26,12] from [0,0,4,3] 4x3 crc=DE9C92F4 flags=3 clip=[0,0,100,60]\n"
              "image [30,0,62,32] from [0,0,4,3] 4x3 crc=DE9C92F4 flags=3 clip=[0,0,100,60]\n"
              "image [70,0,74,3] from [0,0,4,3] 4x3 crc=DE9C92F4 flags=20 clip=[0,0,100,60]\n"
              "text [6,41,20,54] base=51 font=13/400 color=#FFFFFF back=none \"Off\" x=6,14,17 "
              "clip=[6,41,36,54]\n"
              "text [5,40,19,53] base=50 font=13/400 color=#A0A0A0 back=none \"Off\" x=5,13,16 "
              "clip=[5,40,35,53]\n"
              "blit [80,40,88,48] from [0,0,8,8] rop=00000000 clip=[0,0,100,60]\n"
              "  fill [0,0,2,2] #000000 clip=[0,0,8,8]\n"
              "fill [50,50,54,53] #0078D7 clip=[0,0,100,60]\n");
    EXPECT_TRUE(DestroyIcon(icon));
}

class ImageLists : public GdiTest {};

// Images of a bitmap strip and an icon, drawn with an overlay; removing an image moves the
// overlay with it; errors leave the list as it was.
TEST_F(ImageLists, AddDrawAndOverlay) {
    // Room for one image, growing by one, so the later additions also make the list grow.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    ASSERT_NE(list, nullptr);
    {
        // A strip 32 wide holds two images of 16. Its bitmap is freed at the end of the block,
        // before the list is first drawn.
        MemoryCanvas strip(32, 16);
        const RECT left{0, 0, 16, 16};
        const RECT right{16, 0, 32, 16};
        FillRect(strip.dc(), &left, GetSysColorBrush(COLOR_WINDOW));
        FillRect(strip.dc(), &right, GetSysColorBrush(COLOR_HIGHLIGHT));
        // The result is the index of the first image added, so the strip takes 0 and 1 and the
        // icon below takes 2.
        EXPECT_EQ(ImageList_AddMasked(list, strip.bitmap(), RGB(255, 0, 255)), 0);
    }  // the list keeps its copy
    auto* icon = static_cast<HICON>(
        LoadImageW(nullptr, ImagePath("shield.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    EXPECT_EQ(ImageList_AddIcon(list, icon), 2);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    // Overlay slot 1 now stands for image 2. Slots count from 1, images from 0.
    EXPECT_TRUE(ImageList_SetOverlayImage(list, 2, 1));
    EXPECT_FALSE(ImageList_SetOverlayImage(list, 3, 1)) << "no image 3";
    EXPECT_FALSE(ImageList_SetOverlayImage(list, 0, 16)) << "overlays are 1 to 15";
    {
        // A bitmap 8 wide holds no whole image of 16, so nothing is added and the count below
        // stays at 3.
        MemoryCanvas narrow(8, 16);
        EXPECT_EQ(ImageList_Add(list, narrow.bitmap(), nullptr), -1) << "narrower than one image";
    }
    EXPECT_EQ(ImageList_GetImageCount(list), 3);

    MemoryCanvas canvas(64, 32);
    // Draws image 1 and then the image in overlay slot 1 at the same place. Index 3 is one past
    // the end and must leave no trace in the record.
    EXPECT_TRUE(
        ImageList_Draw(list, 1, canvas.dc(), 4, 4, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1)));
    EXPECT_FALSE(ImageList_Draw(list, 3, canvas.dc(), 0, 0, ILD_NORMAL));
    // Image 1 is the right half of the strip, hence the source [16,0,32,16], and its mask is the
    // colour given to ImageList_AddMasked. The second copy is the overlay, the 4 by 3 icon
    // stretched to 16 by 16.
    EXPECT_EQ(canvas.Dump(),
              "blit [4,4,20,20] from [16,0,32,16] rop=00CC0020 style=1 mask=#FF00FF "
              "clip=[0,0,64,32]\n"
              "  fill [0,0,16,16] #FFFFFF clip=[0,0,32,16]\n"
              "  fill [16,0,32,16] #0078D7 clip=[0,0,32,16]\n"
              "blit [4,4,20,20] from [0,0,16,16] rop=00CC0020 style=1 clip=[0,0,64,32]\n"
              "  image [0,0,16,16] from [0,0,4,3] 4x3 crc=DE9C92F4 clip=[0,0,16,16]\n");

    // The caller owns the icon that comes back. Its colour bitmap is 4 wide, the size of the
    // original picture, not the 16 of the list.
    HICON back = ImageList_GetIcon(list, 2, ILD_NORMAL);
    ASSERT_NE(back, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(back, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 4);
    // GetIconInfo hands out new bitmaps that the caller must delete; destroying the icon does not
    // free them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(back));
    EXPECT_EQ(ImageList_GetIcon(list, 0, ILD_NORMAL), nullptr) << "drawn images have no pixels";

    // With image 0 gone, the old image 1 becomes 0 and the icon moves from 2 to 1. Overlay slot 1
    // must follow it, or the draw below would not find the icon.
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_FALSE(ImageList_Remove(list, 5));
    MemoryCanvas after(32, 32);
    EXPECT_TRUE(ImageList_Draw(list, 0, after.dc(), 0, 0, INDEXTOOVERLAYMASK(1)));
    // One operation is the image and the other the overlay.
    EXPECT_EQ(ui_host::BitmapOps(after.bitmap()).size(), 2u) << "the overlay moved to index 1";
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 16);
    // Index -1 removes every image.
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    // ImageList_AddIcon did not take the icon over, so the test still has to destroy it.
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_TRUE(ImageList_Destroy(list));
    // A handle that is already destroyed is refused. A list with a width of 0 cannot be made at
    // all.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 1, 1), nullptr);
}

// Start-up calls nest: pictures load while any token is live, and not after the last ends.
TEST_F(GdiTest, GdiPlusStartupTokensNest) {
    // Uses the base fixture, because a token held by GdiPlusTest would keep GDI+ running and the
    // last load could not fail.
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR first = 0, second = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&first, &input, nullptr), Gdiplus::Ok);
    ASSERT_EQ(Gdiplus::GdiplusStartup(&second, &input, nullptr), Gdiplus::Ok);
    EXPECT_NE(first, second);
    EXPECT_NE(first, 0u);
    Gdiplus::GdiplusShutdown(first);
    // If start-ups were merely counted, this repeat would use up the second token and the load on
    // the next line would fail.
    Gdiplus::GdiplusShutdown(first);  // twice: ignored
    EXPECT_EQ(Gdiplus::Image(ImagePath("shield.png").c_str()).GetLastStatus(), Gdiplus::Ok);
    Gdiplus::GdiplusShutdown(second);
    EXPECT_EQ(Gdiplus::Image(ImagePath("shield.png").c_str()).GetLastStatus(),
              Gdiplus::GdiplusNotInitialized);

    Gdiplus::GdiplusStartupInput later;
    later.GdiplusVersion = 2;
    // Starts as 7, so the check sees the failed call set the token to 0.
    ULONG_PTR token = 7;
    EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &later, nullptr), Gdiplus::UnsupportedGdiplusVersion);
    EXPECT_EQ(token, 0u);
    EXPECT_EQ(Gdiplus::GdiplusStartup(nullptr, &input, nullptr), Gdiplus::InvalidParameter);
}

class GdiPlus : public GdiPlusTest {};

// A picture from a stream keeps the stream; drawing onto a bitmap blends by alpha; drawing onto
// a context records the picture with its alpha; a picture changed later leaves the record alone.
TEST_F(GdiPlus, StreamsAndAlphaDrawing) {
    const std::vector<BYTE> bytes = FileBytes("shield.png");
    IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    ASSERT_NE(stream, nullptr);
    // The caller owns the returned picture, even when loading failed, and has to delete it.
    Gdiplus::Image* picture = Gdiplus::Image::FromStream(stream);
    ASSERT_EQ(picture->GetLastStatus(), Gdiplus::Ok);
    // AddRef returns the new count: one for the test, one for the picture and one for this call.
    // The extra one is given back at once.
    EXPECT_EQ(stream->AddRef(), 3u) << "the picture holds the stream";
    stream->Release();

    Gdiplus::Bitmap surface(4, 3, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics onto_bitmap(&surface);
    // An opaque white ground, so every blended value below can be worked out from the picture
    // alone.
    ASSERT_EQ(onto_bitmap.Clear(Gdiplus::Color(255, 255, 255, 255)), Gdiplus::Ok);
    ASSERT_EQ(onto_bitmap.DrawImage(picture, 0, 0), Gdiplus::Ok);
    // Each channel is (colour * alpha + 255 * (255 - alpha)) / 255. For 0x40C86432 alpha is 64, so
    // red is (200 * 64 + 255 * 191) / 255 = 241, or F1. Blue comes to 203.5 and is kept as 203, or
    // CB: the fraction is dropped.
    const struct {
        int x, y;
        Gdiplus::ARGB pixel;
    } blended[] = {
        {0, 0, 0xFFFF0000},  // opaque: the picture's
        {1, 0, 0xFF7FFF7F},  // half green over white
        {2, 0, 0xFFFFFFFF},  // transparent: the white stays
        {2, 1, 0xFFF1D8CB},  // a quarter over white
    };
    for (const auto& c : blended) {
        Gdiplus::Color colour;
        surface.GetPixel(c.x, c.y, &colour);
        EXPECT_EQ(colour.GetValue(), c.pixel) << c.x << "," << c.y;
    }

    MemoryCanvas canvas(40, 40);
    Gdiplus::Graphics onto_dc(canvas.dc());
    EXPECT_EQ(onto_dc.GetHDC(), canvas.dc());
    EXPECT_EQ(onto_dc.DrawImage(picture, 5, 6), Gdiplus::Ok);
    // The target is twice the size of the surface, so the record shows 4 by 3 pixels stretched
    // over [10,10,18,16].
    EXPECT_EQ(onto_dc.DrawImage(&surface, Gdiplus::Rect{10, 10, 8, 6}), Gdiplus::Ok);
    // Changed after the drawing but before the dump. The checksum below has to belong to the
    // pixels as they were when drawn.
    surface.SetPixel(0, 0, Gdiplus::Color(255, 0, 0, 0));
    // A refused drawing adds nothing to the record and leaves its error in the status until that
    // is read.
    EXPECT_EQ(onto_dc.DrawImage(nullptr, 0, 0), Gdiplus::InvalidParameter);
    EXPECT_EQ(onto_dc.GetLastStatus(), Gdiplus::InvalidParameter);
    EXPECT_EQ(onto_dc.GetLastStatus(), Gdiplus::Ok) << "reading the status resets it";
    EXPECT_EQ(canvas.Dump(),
              "image [5,6,9,9] from [0,0,4,3] 4x3 crc=DE9C92F4 clip=[0,0,40,40]\n"
              "image [10,10,18,16] from [0,0,4,3] 4x3 crc=2E65D140 clip=[0,0,40,40]\n");

    // A context taken from a Graphics must be given back with ReleaseHDC before the Graphics is
    // used again.
    HDC bitmap_dc = onto_bitmap.GetHDC();
    ASSERT_NE(bitmap_dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(bitmap_dc, BITSPIXEL), 32);
    onto_bitmap.ReleaseHDC(bitmap_dc);
    delete picture;
    // With the picture gone only the reference of the test is left, so the count drops to 0.
    EXPECT_EQ(stream->Release(), 0u) << "the picture let the stream go";
}

// A stream over a global block reads the block, is sized by it, refuses to grow, shares the
// block with its clones and frees it with the last of them.
TEST_F(GdiPlus, StreamOnGlobalBlock) {
    const std::vector<BYTE> bytes = FileBytes("shield.png");
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    ASSERT_NE(block, nullptr);
    // A movable block has no fixed address, so it is locked for the copy and unlocked afterwards.
    std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(GlobalLock(block)));
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it at the end. The test must not call
    // GlobalFree on it.
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    STATSTG stat{};
    // STATFLAG_NONAME leaves the name out, so there is no string to free.
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, bytes.size());
    const BYTE extra = 0;
    // Starts as 1, so the check sees the failed write set it to 0.
    ULONG written = 1;
    LARGE_INTEGER end{};
    // At the end of the block even one more byte would need it to grow.
    ASSERT_EQ(stream->Seek(end, STREAM_SEEK_END, nullptr), S_OK);
    EXPECT_EQ(stream->Write(&extra, 1, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    // A clone shares the data but has its own position. It is moved to 7 and read to the end
    // below, while the original stays at the start for the picture.
    IStream* clone = nullptr;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    // A copy takes what is left from the position, however much is asked.
    IStream* copy = SHCreateMemStream(nullptr, 0);
    ULARGE_INTEGER asked{};
    // The largest possible count. The copy must stop at the end of the block and report the size
    // less the 7 bytes skipped.
    asked.QuadPart = ~0ULL;
    ULARGE_INTEGER copied{};
    ULARGE_INTEGER wrote{};
    LARGE_INTEGER skip{};
    skip.QuadPart = 7;
    ASSERT_EQ(clone->Seek(skip, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(clone->CopyTo(copy, asked, &copied, &wrote), S_OK);
    EXPECT_EQ(copied.QuadPart, bytes.size() - 7);
    EXPECT_EQ(wrote.QuadPart, bytes.size() - 7);
    // Copying from the end is not an error: the call succeeds with a count of 0.
    EXPECT_EQ(clone->CopyTo(copy, asked, &copied, &wrote), S_OK);
    EXPECT_EQ(copied.QuadPart, 0u) << "nothing left";
    copy->Release();

    Gdiplus::Image* picture = Gdiplus::Image::FromStream(stream);
    ASSERT_EQ(picture->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(picture->GetWidth(), 4u);
    // The picture still holds the stream, so the stream ends with the delete on the next line, not
    // here.
    stream->Release();
    delete picture;
    // GlobalSize gives 0 for a block that no longer exists, which is how the test tells whether it
    // has been freed.
    EXPECT_NE(GlobalSize(block), 0u) << "the clone still holds the block";
    clone->Release();
    EXPECT_EQ(GlobalSize(block), 0u) << "the last stream freed the block";

    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
    IStream* empty = nullptr;
    // Without a block the stream makes an empty one of its own. Reading it gives S_FALSE and a
    // count of 0, not a failure.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &empty), S_OK);
    BYTE read = 0;
    ULONG count = 1;
    EXPECT_EQ(empty->Read(&read, 1, &count), S_FALSE);
    EXPECT_EQ(count, 0u);
    empty->Release();
}

}  // namespace
