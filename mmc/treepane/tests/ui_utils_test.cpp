// The shared helpers: pictures from resources and their drawing at 32 and 16 bits, derived
// fonts, packed times with fields out of range, account texts and the folder question.
#include "ui_utils.h"

#include "gdiplus_user.h"

#include "gdi/gdiplus.h"
#include "gdi/wingdi.h"
#include "ui_host/display_list.h"
#include "ui_host/questions.h"

#include "kernel/module_loader.h"
#include "user/shell.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Orvex::TreePane;

// Lays the fields out a byte apart with the year on top and the lowest byte zero: 2020, 3, 4, 5,
// 6, 7 gives 0x07E4030405060700. Nothing is masked or checked, so a month of 13 arrives as 13 and
// the code under test has to refuse it.
LONGLONG Pack(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
              unsigned second) {
    // Each field is widened before its shift, because shifting a 32-bit unsigned by 32 or more is
    // undefined. The shifts bind tighter than the ors.
    const unsigned long long v =
        static_cast<unsigned long long>(second) << 8 |
        static_cast<unsigned long long>(minute) << 16 |
        static_cast<unsigned long long>(hour) << 24 | static_cast<unsigned long long>(day) << 32 |
        static_cast<unsigned long long>(month) << 40 | static_cast<unsigned long long>(year) << 48;
    // The year's top bit lands in the sign bit, so years below 32768 stay positive. Year 2501 is
    // therefore refused for its year and not as a negative value.
    return static_cast<LONGLONG>(v);
}

// A memory surface of the given depth.
struct Canvas {
    // The bitmap can be selected once both handles exist, which is why previous is set in the body
    // and not in the initializer list.
    Canvas(int bits)
        : dc(CreateCompatibleDC(nullptr)), bitmap(CreateBitmap(40, 40, 1, bits, nullptr)) {
        previous = SelectObject(dc, bitmap);
    }
    // GDI does not delete a bitmap that is still selected into a device context, so the former one
    // goes back first. The object counts in the tests below depend on this order.
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
};

// An empty picture handle frees its block; a loaded picture outlives its loader and draws.
TEST(UiUtils, ResourcePictures) {
    // Declared first, so it is destroyed last, after the pictures and the Graphics object of this
    // test.
    Orvex::TreePane::CGdiPlusUser gdiplus;
    const HMODULE self = GetModuleHandleW(nullptr);
    // Three lookups that must give null. The last asks for 9101, which loads as PNG just below,
    // under another type, so the type counts as well as the id.
    EXPECT_EQ(LoadResourceImage(self, MAKEINTRESOURCEW(9999), L"PNG"), nullptr);
    EXPECT_EQ(LoadResourceImage(self, MAKEINTRESOURCEW(9102), L"PNG"), nullptr);
    EXPECT_EQ(LoadResourceImage(self, MAKEINTRESOURCEW(9101), L"BMP"), nullptr);
    std::shared_ptr<Gdiplus::Image> picture =
        LoadResourceImage(self, MAKEINTRESOURCEW(9101), L"PNG");
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->GetWidth(), 0u);
    // The second owner keeps the picture alive when the first lets go; the drawing below goes
    // through it alone.
    std::shared_ptr<Gdiplus::Image> kept = picture;
    picture.reset();
    Canvas canvas(32);
    Gdiplus::Graphics graphics(canvas.dc);
    DrawImageCompat(graphics, kept.get(), 3, 4);
    const ui_host::OpList ops = ui_host::BitmapOps(canvas.bitmap);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, ui_host::OpKind::kImage);
    EXPECT_GT(ops[0].pixels->width, 0) << "the picture's pixels are drawn";
}

// Below 32 bits the picture is composed in an off-screen bitmap of its size; no GDI object is
// left behind at either depth.
TEST(UiUtils, DrawImageCompatByDepth) {
    Orvex::TreePane::CGdiPlusUser gdiplus;
    const std::shared_ptr<Gdiplus::Image> picture =
        LoadResourceImage(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(9101), L"PNG");
    ASSERT_NE(picture, nullptr);
    for (const int bits : {32, 16}) {
        SCOPED_TRACE(bits);
        // Counted before the canvas exists and compared after the inner block closes, when both
        // canvases and the Graphics object have released what they hold.
        const int before = ui_host::GdiObjectCount();
        {
            Canvas canvas(bits);
            Gdiplus::Graphics graphics(canvas.dc);
            DrawImageCompat(graphics, picture.get(), 5, 6);
            // A null picture must add nothing: the list still holds one operation afterwards.
            DrawImageCompat(graphics, nullptr, 5, 6);
            const ui_host::OpList ops = ui_host::BitmapOps(canvas.bitmap);
            ASSERT_EQ(ops.size(), 1u);
            EXPECT_EQ(ops[0].kind, ui_host::OpKind::kImage);
            EXPECT_EQ(ops[0].rect.left, 5);
            EXPECT_EQ(ops[0].rect.top, 6);
            EXPECT_EQ(ops[0].rect.right - ops[0].rect.left, static_cast<LONG>(picture->GetWidth()));
            // The reference is the same picture drawn straight onto a 32-bit surface. At 32 bits
            // the recorded pixels must equal it, at 16 bits they must not.
            Canvas direct(32);
            // The temporary Graphics object is gone at the end of this statement, before the
            // reference bitmap is read.
            Gdiplus::Graphics(direct.dc).DrawImage(picture.get(), 0, 0);
            EXPECT_EQ(ops[0].pixels == ui_host::BitmapOps(direct.bitmap)[0].pixels, bits == 32)
                << "composed off screen below 32 bits";
        }
        EXPECT_EQ(ui_host::GdiObjectCount(), before);
    }
}

// A derived font keeps what is not asked for, cuts a long face, and is none for no font.
TEST(UiUtils, CreateDerivedFont) {
    LOGFONTW base{};
    base.lfHeight = -13;
    base.lfWeight = 400;
    wcscpy(base.lfFaceName, L"Tahoma");
    const HFONT font = CreateFontIndirectW(&base);
    // A height of 0 and a null face ask for the base font's own values, here -13 and Tahoma.
    struct Case {
        const char* label;
        int height;
        const wchar_t* face;
        int wantHeight;
        std::wstring wantFace;
    };
    // A LOGFONTW face holds 32 characters with its terminator, so the 36 letters of the last case
    // are cut to 31, ending in "abcde".
    const Case cases[] = {
        {"kept", 0, nullptr, -13, L"Tahoma"},
        {"height and face", -20, L"Arial", -20, L"Arial"},
        {"long face", 0, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", -13,
         L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Weight 600 and the underline differ from the base font in each case, so a derived font
        // that merely copied the base would fail.
        const HFONT derived = CreateDerivedFont(font, 600, true, c.height, c.face);
        ASSERT_NE(derived, nullptr);
        LOGFONTW got{};
        ASSERT_EQ(GetObjectW(derived, sizeof got, &got), static_cast<int>(sizeof got));
        EXPECT_EQ(got.lfWeight, 600);
        EXPECT_TRUE(got.lfUnderline);
        EXPECT_EQ(got.lfHeight, c.wantHeight);
        EXPECT_EQ(std::wstring(got.lfFaceName), c.wantFace);
        // The derived font belongs to the caller and is deleted on each pass, while the base font
        // stays for the next case.
        DeleteObject(derived);
    }
    EXPECT_EQ(CreateDerivedFont(nullptr, 400, false, 0, nullptr), nullptr);
    DeleteObject(font);
}

// Zero, negative values and any field out of range give the empty text instead of reaching the
// run time's formatting; early years count as 1900.
TEST(UiUtils, FormatTime64Fields) {
    struct Case {
        const char* label;
        LONGLONG value;
        bool empty;
    };
    // Each field case goes one past its upper limit and keeps the others valid, so no other field
    // can explain the empty text. The last row shows that a month and day of 0 are accepted.
    const Case cases[] = {
        {"zero", 0, true},
        {"negative", -5, true},
        {"year 2501", Pack(2501, 1, 1, 0, 0, 0), true},
        {"month 13", Pack(2020, 13, 1, 0, 0, 0), true},
        {"day 32", Pack(2020, 1, 32, 0, 0, 0), true},
        {"hour 24", Pack(2020, 1, 1, 24, 0, 0), true},
        {"minute 60", Pack(2020, 1, 1, 0, 60, 0), true},
        {"second 60", Pack(2020, 1, 1, 0, 0, 60), true},
        {"plain", Pack(2020, 3, 4, 5, 6, 7), false},
        {"month and day 0", Pack(2020, 0, 0, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FormatTime64(c.value, true).empty(), c.empty);
        EXPECT_EQ(FormatTime64(c.value, false).empty(), c.empty);
    }
    // An early year is raised and not refused: 2 January 1850 reads the same as 2 January 1900.
    EXPECT_EQ(FormatTime64(Pack(1850, 1, 2, 0, 0, 0), true),
              FormatTime64(Pack(1900, 1, 2, 0, 0, 0), true));
    EXPECT_NE(FormatTime64(Pack(2020, 3, 4, 5, 6, 7), false),
              FormatTime64(Pack(2020, 3, 4, 5, 6, 7), true));
}

TEST(UiUtils, IsActiveTaskState) {
    std::vector<int> active;
    // The range runs past both ends of the active states, and the expected list leaves a gap at 5.
    for (int state = -1; state <= 14; ++state) {
        if (IsActiveTaskState(state)) active.push_back(state);
    }
    EXPECT_EQ(active, (std::vector<int>{2, 3, 4, 6, 7, 8, 9, 10}));
}

// Account names of SIDs and directory-service paths; what cannot be converted comes back.
TEST(UiUtils, AccountTexts) {
    EXPECT_EQ(SidToAccountName(L"S-1-5-18"), L"NT AUTHORITY\\SYSTEM");
    EXPECT_EQ(SidToAccountName(L"not a sid"), L"not a sid");
    // A well-formed SID for which no account is found comes back as it was given, just like text
    // that is no SID at all.
    EXPECT_EQ(SidToAccountName(L"S-1-5-21-1-2-3-4242"), L"S-1-5-21-1-2-3-4242");
    struct Case {
        const wchar_t* path;
        std::wstring want;
    };
    // The last two parts of a WinNT path make the name, so a computer between domain and user
    // replaces the domain. Texts without that prefix pass through.
    const Case cases[] = {
        {L"WinNT://DOMAIN/user", L"DOMAIN\\user"},
        {L"WinNT://DOMAIN/COMPUTER/user", L"COMPUTER\\user"},
        {L"DOMAIN\\user", L"DOMAIN\\user"},
        {L"plain", L"plain"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(AdsPathToAccountName(c.path), c.want);
    EXPECT_EQ(AdsPathToAccountName(nullptr), L"");
}

// The folder question: no root and no new-folder button for this computer, "localhost"
// included; an administrative share's choice comes back as the drive path; cancel is empty.
TEST(UiUtils, ChooseFolder) {
    struct Case {
        const char* label;
        const wchar_t* computer;
        std::optional<std::wstring> chosen;
        UINT flags;
        std::wstring want;
    };
    // The flags of the local rows and the remote rows differ in the single bit 0x200. For the
    // administrative share the server goes and the dollar sign becomes a colon: \\SERVER\D$\data
    // gives D:\data.
    const Case cases[] = {
        {"local", nullptr, L"/tmp", 0x8251, L"/tmp"},
        {"localhost", L"localhost", L"/tmp", 0x8251, L"/tmp"},
        {"admin share", L"SERVER", L"\\\\SERVER\\D$\\data", 0x8051, L"D:\\data"},
        {"other share", L"SERVER", L"\\\\SERVER\\public\\x", 0x8051, L"\\\\SERVER\\public\\x"},
        {"cancelled", L"SERVER", std::nullopt, 0x8051, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<platform::ui_host::Question> asked;
        // The handler refers to asked and c, which end with this pass, so the previous one is put
        // back before the first assertion that could leave the test.
        platform::ui_host::QuestionHandler previous =
            platform::ui_host::SetQuestionHandler([&](const platform::ui_host::Question& q) {
                asked.push_back(q);
                if (!c.chosen)
                    return std::optional<platform::ui_host::Answer>(
                        platform::ui_host::Answer{FALSE, L""});
                return std::optional<platform::ui_host::Answer>(
                    platform::ui_host::Answer{TRUE, *c.chosen});
            });
        const std::wstring got = ChooseFolder(nullptr, L"Выбор папки", c.computer);
        platform::ui_host::SetQuestionHandler(previous);
        // One question for each call, also when the answer is a cancel.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, platform::ui_host::QuestionKind::kBrowseFolder);
        EXPECT_EQ(asked[0].flags, c.flags);
        EXPECT_EQ(got, c.want);
    }
}

TEST(UiUtils, HelpTopicPathAndSnapInFolder) {
    EXPECT_EQ(MakeHelpTopicPath(11129), L"help.chm::/11129.html");
    EXPECT_EQ(MakeHelpTopicPath(0), L"help.chm::/0.html");
    EXPECT_EQ(GetSnapInFolder(), L"") << "the snap-in is not loaded here";
}

}  // namespace
