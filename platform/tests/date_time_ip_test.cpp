// The date and time picker and the IP address control: formats, keys, bad input and which
// changes notify.
#include "common_controls_test_support.h"

#include "controls/date_time.h"
#include "controls/ip_address.h"
#include "testing/ui/input_driver.h"
#include "user/dialog.h"
#include "user/focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::testing::ControlParent;
using platform::testing::Pump;

// Holds up to 127 characters and the terminator; a longer text would be cut, so expected texts
// must stay below that.
std::wstring TextOf(HWND hwnd) {
    wchar_t text[128];
    GetWindowTextW(hwnd, text, 128);
    return text;
}

// Leaves wDayOfWeek at 0, the value for Sunday, whatever the date is, so a correct weekday read
// back must have been worked out by the control.
SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    return st;
}

// The text a format gives for one date and time.
TEST(DateTimePicker, FormatsTable) {
    ControlParent parent;
    const HWND picker = parent.Make(DATETIMEPICK_CLASSW, 0, 50);
    // Month, day, minute and second have one digit, which tells padded fields from plain ones, and
    // hour 14 tells the 24-hour clock from the 12-hour one.
    SYSTEMTIME st = Date(2026, 3, 5, 14, 7, 9);
    ASSERT_TRUE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
    struct Row {
        const wchar_t* format;  // null: the style's own
        DWORD style;
        const wchar_t* expected;
    };
    // Letter counts choose the form: for 14 hours HH gives 14 and h gives 2 with PM. The month
    // name takes its genitive beside a day (5 марта) and its nominative without one (март 2026).
    // Quoted letters are copied as they stand, so 'dd' dd'' gives "dd 05" and the empty quotes add
    // nothing.
    const Row rows[] = {
        {nullptr, DTS_SHORTDATEFORMAT, L"05.03.2026"},
        {nullptr, DTS_LONGDATEFORMAT, L"5 марта 2026 г."},
        {nullptr, DTS_TIMEFORMAT, L"14:07:09"},
        {L"dd.MM.yyyy HH:mm", 0, L"05.03.2026 14:07"},
        {L"d/M/yy h:m:s tt", 0, L"5/3/26 2:7:9 PM"},
        {L"dddd, d MMMM", 0, L"четверг, 5 марта"},
        {L"MMMM yyyy", 0, L"март 2026"},
        {L"ddd MMM", 0, L"Чт мар"},
        {L"'dd' dd''", 0, L"dd 05"},
    };
    for (const Row& row : rows) {
        // This replaces the whole style, so WS_CHILD and WS_VISIBLE have to be given again with
        // each row's own bits.
        SetWindowLongPtrW(picker, GWL_STYLE, WS_CHILD | WS_VISIBLE | row.style);
        // A null format goes back to the one the style gives. Without it the custom format of the
        // row before would still be in force for a row that has none.
        SendMessageW(picker, DTM_SETFORMATW, 0, 0);
        if (row.format != nullptr) {
            SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(row.format));
        }
        EXPECT_EQ(TextOf(picker), row.expected) << (row.format ? row.format : L"style");
    }
    EXPECT_EQ(parent.Notices(), std::vector<UINT>{}) << "code does not notify";
}

// Bad dates, GDT_NONE without the style and dates outside the range are refused and change
// nothing; the day of the week is filled in.
TEST(DateTimePicker, SetAndGetTable) {
    ControlParent parent;
    const HWND picker = parent.Make(DATETIMEPICK_CLASSW, 0, 51);
    const HWND with_none = parent.Make(DATETIMEPICK_CLASSW, DTS_SHOWNONE, 52);
    // 2024 is a leap year, so 29 February is valid here; the same day in 2025 is the first refused
    // row below.
    SYSTEMTIME good = Date(2024, 2, 29, 23, 59, 59);
    ASSERT_TRUE(
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&good)));
    // The upper limit carries the last second of its day, as the limits include a time: with
    // midnight there, later hours of 31 December 2030 would lie beyond it.
    SYSTEMTIME range[2] = {Date(2020, 1, 1), Date(2030, 12, 31, 23, 59, 59)};
    ASSERT_TRUE(
        SendMessageW(picker, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range)));
    struct Row {
        const char* what;
        HWND target;
        WPARAM flag;
        SYSTEMTIME st;
        bool accepted;
    };
    // The rows share two pickers and run in order. The last one leaves picker at 22 December 2026
    // and the DTS_SHOWNONE row leaves with_none empty, which is what the checks after the loop
    // read.
    const Row rows[] = {
        {"29 February of a common year", picker, GDT_VALID, Date(2025, 2, 29), false},
        {"month 13", picker, GDT_VALID, Date(2025, 13, 1), false},
        {"hour 24", picker, GDT_VALID, Date(2025, 1, 1, 24), false},
        {"before the range", picker, GDT_VALID, Date(2019, 12, 31), false},
        {"after the range", picker, GDT_VALID, Date(2031, 1, 1), false},
        {"none without DTS_SHOWNONE", picker, GDT_NONE, {}, false},
        {"an unknown flag", picker, 7, Date(2025, 1, 1), false},
        {"none with DTS_SHOWNONE", with_none, GDT_NONE, {}, true},
        {"a date in the range", picker, GDT_VALID, Date(2026, 12, 22, 11, 30), true},
    };
    for (const Row& row : rows) {
        // The state is read afresh for each row, so a refusal is compared with what the rows
        // before it left.
        SYSTEMTIME before{};
        const LRESULT state_before =
            SendMessageW(row.target, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&before));
        // The message takes a pointer to a changeable structure and the rows are const, so each
        // send gets a copy.
        SYSTEMTIME st = row.st;
        EXPECT_EQ(SendMessageW(row.target, DTM_SETSYSTEMTIME, row.flag,
                               reinterpret_cast<LPARAM>(&st)) != 0,
                  row.accepted)
            << row.what;
        SYSTEMTIME after{};
        const LRESULT state =
            SendMessageW(row.target, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&after));
        if (!row.accepted) {
            EXPECT_EQ(state, state_before) << row.what;
            EXPECT_EQ(after.wYear, before.wYear) << row.what;
            EXPECT_EQ(after.wDay, before.wDay) << row.what;
        }
    }
    SYSTEMTIME got{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)),
              static_cast<LRESULT>(GDT_VALID));
    EXPECT_EQ(got.wYear, 2026);
    EXPECT_EQ(got.wDay, 22);
    // Days count from Sunday as 0, so Tuesday is 2; Date had passed in 0.
    EXPECT_EQ(got.wDayOfWeek, 2) << "22 December 2026 is a Tuesday";
    EXPECT_EQ(SendMessageW(with_none, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)),
              static_cast<LRESULT>(GDT_NONE));
    // With no structure to fill, the message must answer GDT_ERROR even though the picker holds a
    // valid date.
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, 0), static_cast<LRESULT>(GDT_ERROR));
    SYSTEMTIME limits[2]{};
    // The answer's flags say which limits are set; both were given above.
    EXPECT_EQ(SendMessageW(picker, DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(limits)),
              static_cast<LRESULT>(GDTR_MIN | GDTR_MAX));
    EXPECT_EQ(limits[1].wYear, 2030);
    EXPECT_EQ(parent.Notices(), std::vector<UINT>{});
}

// Keys change the focused field and notify DTN_DATETIMECHANGE with the new date; arrows wrap
// within a field, the day follows a shorter month and the range holds.
TEST(DateTimePicker, KeysNotify) {
    ControlParent parent;
    const HWND picker = parent.Make(DATETIMEPICK_CLASSW, DTS_SHOWNONE, 53);
    SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"dd.MM.yyyy"));
    SYSTEMTIME st = Date(2026, 1, 31);
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    std::vector<std::wstring> dates;
    parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code == DTN_DATETIMECHANGE) {
            const auto* change = reinterpret_cast<NMDATETIMECHANGE*>(header);
            // With GDT_NONE there is no date to report, so st is not read. Dates are written
            // without padding, such as 28.2.2026, unlike the picker's own text 28.02.2026.
            dates.push_back(change->dwFlags == GDT_NONE
                                ? L"none"
                                : std::to_wstring(change->st.wDay) + L"." +
                                      std::to_wstring(change->st.wMonth) + L"." +
                                      std::to_wstring(change->st.wYear));
        }
        return std::nullopt;
    };
    // Driven keys go to the window with the focus, so this has to come before the first row.
    SetFocus(picker);
    platform::testing::ui::InputDriver input;
    struct Row {
        const char* keys;
        std::function<void()> act;
        std::vector<std::wstring> expected;
        const wchar_t* text;
    };
    // Each row starts from the date and field the one before left, so their order matters. Typing
    // 12 notifies twice, for month 1 and then 12, and the full month moves on to the year, which
    // notifies once, after its fourth digit. The space clears the check box that DTS_SHOWNONE
    // adds, and the text keeps the date.
    const Row rows[] = {
        {"up on the day wraps", [&] { input.Press(VK_UP); }, {L"1.1.2026"}, L"01.01.2026"},
        {"down on the day wraps back",
         [&] { input.Press(VK_DOWN); },
         {L"31.1.2026"},
         L"31.01.2026"},
        {"the month moves the day into February",
         [&] {
             // Moving to the month field gives no notice of its own; the one expected comes from
             // the Up key, which turns 31 January into 28 February.
             input.Press(VK_RIGHT);
             input.Press(VK_UP);
         },
         {L"28.2.2026"},
         L"28.02.2026"},
        {"digits of the month",
         [&] { input.Type(L"12"); },
         {L"28.1.2026", L"28.12.2026"},
         L"28.12.2026"},
        {"a year takes four digits", [&] { input.Type(L"2024"); }, {L"28.12.2024"}, L"28.12.2024"},
        {"space unchecks", [&] { input.Type(L" "); }, {L"none"}, L"28.12.2024"},
    };
    for (const Row& row : rows) {
        dates.clear();
        row.act();
        // Lets the queued input reach the picker before its text and notices are compared.
        Pump();
        EXPECT_EQ(dates, row.expected) << row.keys;
        EXPECT_EQ(TextOf(picker), row.text) << row.keys;
    }
}

// The packed address has the first field in the high byte; text, blanks and ranges.
TEST(IpAddress, PackingTable) {
    ControlParent parent;
    const HWND ip = parent.Make(WC_IPADDRESSW, 0, 60);
    struct Row {
        DWORD packed;
        const wchar_t* text;
    };
    // 0xC0A80114 splits into C0, A8, 01 and 14, which are 192, 168, 1 and 20, so the first two
    // rows are the same address built in two ways.
    const Row rows[] = {
        {MAKEIPADDRESS(192, 168, 1, 20), L"192.168.1.20"},
        {0xC0A80114, L"192.168.1.20"},
        {MAKEIPADDRESS(10, 0, 0, 255), L"10.0.0.255"},
        {0x7F000001, L"127.0.0.1"},
        {0, L"0.0.0.0"},
    };
    for (const Row& row : rows) {
        SendMessageW(ip, IPM_SETADDRESS, 0, static_cast<LPARAM>(row.packed));
        EXPECT_EQ(TextOf(ip), row.text);
        DWORD got = 1;
        EXPECT_EQ(SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&got)), 4);
        EXPECT_EQ(got, row.packed) << std::hex << row.packed;
    }
    EXPECT_EQ(FIRST_IPADDRESS(0xC0A80114), 192);
    EXPECT_EQ(FOURTH_IPADDRESS(0xC0A80114), 20);
    EXPECT_FALSE(SendMessageW(ip, IPM_ISBLANK, 0, 0));
    SendMessageW(ip, IPM_CLEARADDRESS, 0, 0);
    EXPECT_TRUE(SendMessageW(ip, IPM_ISBLANK, 0, 0));
    EXPECT_EQ(TextOf(ip), L"...");
    // Blank fields are valid text. Two of the four are filled, so IPM_GETADDRESS answers 2 and
    // packs the blanks as 0: 1.0.3.0.
    EXPECT_TRUE(SetWindowTextW(ip, L"1..3."));
    DWORD got = 0;
    EXPECT_EQ(SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&got)), 2);
    EXPECT_EQ(got, MAKEIPADDRESS(1, 0, 3, 0));
    // Too few fields, too many, a letter and a four-digit field are refused as a whole, and the
    // text set before stays.
    for (const wchar_t* bad : {L"1.2.3", L"1.2.3.4.5", L"1.2.x.4", L"1.2.3.4444"}) {
        EXPECT_FALSE(SetWindowTextW(ip, bad)) << bad;
        EXPECT_EQ(TextOf(ip), L"1..3.") << bad;
    }
    // Fields are numbered 0 to 3, so 4 is refused, and so is a range whose low end 20 is above its
    // high end 10.
    EXPECT_FALSE(SendMessageW(ip, IPM_SETRANGE, 4, MAKEIPRANGE(0, 10)));
    EXPECT_FALSE(SendMessageW(ip, IPM_SETRANGE, 0, MAKEIPRANGE(20, 10)));
    EXPECT_TRUE(SendMessageW(ip, IPM_SETRANGE, 0, MAKEIPRANGE(10, 100)));
    // Field 0 now allows 10 to 100, so 200 is brought down to 100, while the other three fields
    // keep the values given.
    SendMessageW(ip, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(200, 1, 2, 3)));
    EXPECT_EQ(TextOf(ip), L"100.1.2.3") << "a field keeps to its range";
}

// Typing: digits fill a field and move on after three, a dot moves on, a value above 255 is cut
// with a beep; leaving a changed field notifies IPN_FIELDCHANGED, whose answer the field takes.
TEST(IpAddress, TypingTable) {
    ControlParent parent;
    const HWND ip = parent.Make(WC_IPADDRESSW, 0, 61);
    std::vector<std::pair<int, int>> fields;
    parent.on_notify = [&](NMHDR* header) -> std::optional<LRESULT> {
        if (header->code != IPN_FIELDCHANGED) return std::nullopt;
        auto* change = reinterpret_cast<NMIPADDRESS*>(header);
        fields.emplace_back(change->iField, change->iValue);
        // The value is recorded before it is replaced, so the row typing "7." expects the notice
        // {2, 7} but the text 192.16.8.
        if (change->iField == 2 && change->iValue == 7) change->iValue = 8;
        return 0;
    };
    SendMessageW(ip, IPM_SETFOCUS, 0, 0);
    platform::testing::ui::InputDriver input;
    // The count goes on from earlier beeps, so the test compares the difference and not the number
    // itself.
    const int beeps = platform::ui::BeepCount();
    struct Row {
        const wchar_t* typed;
        const wchar_t* text;
        std::vector<std::pair<int, int>> fields;
    };
    // The rows continue one address. 192 is full after three digits and leaves field 0; 16 and 7
    // leave by their dots. 999 becomes 255 in the last field, which has no next one, so no notice
    // comes, and two backspaces turn 255 into 2.
    const Row rows[] = {
        {L"192", L"192...", {{0, 192}}}, {L"16.", L"192.16..", {{1, 16}}},
        {L"7.", L"192.16.8.", {{2, 7}}}, {L"999", L"192.16.8.255", {}},
        {L"\b\b", L"192.16.8.2", {}},
    };
    for (const Row& row : rows) {
        fields.clear();
        input.Type(row.typed);
        Pump();
        EXPECT_EQ(TextOf(ip), row.text);
        EXPECT_EQ(fields, row.fields);
    }
    EXPECT_EQ(platform::ui::BeepCount(), beeps + 1) << "999 is cut once";
    fields.clear();
    // Taking the focus away is what ends the edit of field 3, so its notice arrives here with the
    // value 2.
    SetFocus(nullptr);
    EXPECT_EQ(fields, (std::vector<std::pair<int, int>>{{3, 2}})) << "leaving the control";
    const auto commands = parent.Commands();
    // A lower bound: the digits typed are nine (3 + 2 + 1 + 3), and the backspaces change the text
    // as well.
    EXPECT_GE(std::count(commands.begin(), commands.end(), EN_CHANGE), 9);
    // The result is dropped on purpose: notices from the typing must be out of the way before the
    // check that IPM_SETADDRESS gives none.
    parent.Notices();
    SendMessageW(ip, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(1, 2, 3, 4)));
    EXPECT_EQ(parent.Notices(), std::vector<UINT>{}) << "code gives no IPN_FIELDCHANGED";
}

}  // namespace
