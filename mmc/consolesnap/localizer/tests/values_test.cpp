// Byte counts, schedules and task states as texts, with their edge cases.
#include "localizer_test_support.h"

#include "localizer/general_localizer.h"
#include "logging/configurator.h"

#include "kernel/text_conversion.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Orvex::Settings::TaskSchedule;

// Checks the texts made from byte counts, schedules and task states, and the rule that a library's
// format is used only if it reads the same arguments as the built-in one. Schedule and Task build
// the inputs, and tables of cases pair them with the exact text expected. The two TextpackFormats
// tests also send warnings to a log in their own folder, ask for the same texts twice and read the
// log back to prove that each rejected format is reported once.
TaskSchedule Schedule(TaskSchedule::FrequencyType frequency, unsigned short count,
                      unsigned char days = 0, ULONG start = 0, bool enable = true) {
    TaskSchedule schedule;
    schedule.Enable = enable;
    schedule.Frequency = frequency;
    schedule.UnitCount = count;
    schedule.DaysOfWeek = days;
    schedule.StartTime = start;
    return schedule;
}

// Fills both the current run and the last one, but puts the wanted state and percent in only one
// of them. The other gets different values, so a text taken from the wrong half fails the case.
Orvex::TaskInfo Task(LONG type, bool running, LONG state, unsigned char percent) {
    Orvex::TaskInfo info;
    info.PersistentInfo.Type = static_cast<Orvex::TaskType>(type);
    if (running) {
        // The nonzero id marks a current run. It is not set in the other branch, although that
        // branch fills the runtime state too.
        info.RuntimeInfo.RuntimeTaskId = {0x1, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 8}};
        info.RuntimeInfo.CurrentState = state;
        info.RuntimeInfo.CompletePercent = percent;
        info.HistoricalInfo.LastFinalState = 11;
        info.HistoricalInfo.LastCompletePercent = 77;
    } else {
        // A decoy: state 3 at 66 percent would read as a running task. Task(8193, false, 12, 30)
        // must still come out as completed.
        info.RuntimeInfo.CurrentState = 3;
        info.RuntimeInfo.CompletePercent = 66;
        info.HistoricalInfo.LastFinalState = state;
        info.HistoricalInfo.LastCompletePercent = percent;
    }
    return info;
}

}  // namespace

// Counts below 1024 in bytes with the Russian plural, larger ones in units with the fraction
// shown only where it is worth a digit; under the C locale.
TEST_F(ListpaneTexts, ByteSizeText) {
    // The decimal separator follows the locale; a Russian one would give "1,5" where the table has
    // "1.5".
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    struct Case {
        LONGLONG bytes;
        const wchar_t* text;
    };
    // Zero and negative counts are bare numbers without a unit. 11, 12 and 112 take the plural of
    // 5, while 22 takes that of 2. The unit is chosen before rounding: 1048575 / 1024 is 1023.999,
    // which rounds to 1024.0 but stays in КБ. 1100 / 1024 is 1.07 and loses its fraction. ТБ is
    // the largest unit, so 2048 of them are not converted further.
    const Case cases[] = {
        {0, L"0"},
        {-5, L"-5"},
        {-2000, L"-2000"},
        {1, L"1 байт"},
        {11, L"11 байт"},
        {12, L"12 байт"},
        {112, L"112 байт"},
        {2, L"2 байта"},
        {22, L"22 байта"},
        {1023, L"1023 байта"},
        {5, L"5 байт"},
        {1024, L"1 КБ"},
        {1536, L"1.5 КБ"},
        {1100, L"1 КБ"},
        {1048575, L"1024.0 КБ"},
        {1048576, L"1 МБ"},
        {1572864, L"1.50 МБ"},
        {1073741824, L"1 ГБ"},
        {1099511627776, L"1 ТБ"},
        {1099511627776LL * 2048, L"2048 ТБ"},
    };
    for (const Case& c : cases) EXPECT_EQ(texts().ByteSizeText(c.bytes), c.text) << c.bytes;
}

// Each frequency with its interval, days and time; disabled schedules and unknown frequencies
// are empty; a start time past midnight still gives a time of day.
TEST_F(ListpaneTexts, ScheduleText) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    // One bit for each day, with Sunday lowest; the text still starts the week on Monday, so 0x03
    // gives "пн., вс.".
    constexpr unsigned char kMonday = 0x02, kSunday = 0x01, kEveryDay = 0x7F;
    struct Case {
        const char* label;
        TaskSchedule schedule;
        const wchar_t* text;
    };
    // Start times are seconds from midnight, shown to the minute: 37800 is 10:30:00, and 3661
    // gives 01:01:00, not 01:01:01. Whole days are dropped: 0xFFFFFFFF leaves 23295 seconds after
    // division by 86400, which is 06:28:15 and shows as 06:28:00. A disabled schedule is empty
    // even for kNoSchedule, which has a text when enabled.
    const Case cases[] = {
        {"disabled", Schedule(TaskSchedule::kNoSchedule, 1, 0, 0, false), L""},
        {"disabled weekly", Schedule(TaskSchedule::kWeekly, 1, kMonday, 3600, false), L""},
        {"none", Schedule(TaskSchedule::kNoSchedule, 1), L"Расписание не задано"},
        {"hourly", Schedule(TaskSchedule::kHourly, 1), L"Раз в час"},
        {"every 3 hours", Schedule(TaskSchedule::kHourly, 3), L"Раз в 3 часа(-ов)"},
        {"daily", Schedule(TaskSchedule::kDaily, 1, 0, 37800), L"Каждый день в 10:30:00"},
        {"every 2 days", Schedule(TaskSchedule::kDaily, 2, 0, 59), L"Раз в 2 дня(-ей) в 00:00:00"},
        {"weekly", Schedule(TaskSchedule::kWeekly, 1, kEveryDay, 3661),
         L"Каждую неделю в пн., вт., ср., чт., пт., сб., вс. (01:01:00)"},
        {"every 2 weeks", Schedule(TaskSchedule::kWeekly, 2, kMonday | kSunday, 37800),
         L"Каждую 2 неделю в пн., вс. (10:30:00)"},
        {"weekly without days", Schedule(TaskSchedule::kWeekly, 1, 0, 0),
         L"Каждую неделю в  (00:00:00)"},
        {"at start", Schedule(TaskSchedule::kAtApplicationStart, 0), L"При запуске приложения"},
        {"after update", Schedule(TaskSchedule::kAfterBasesUpdate, 0), L"После обновления баз"},
        {"by server", Schedule(TaskSchedule::kByAdministrationServer, 0),
         L"Определяется Сервером администрирования"},
        {"once", Schedule(TaskSchedule::kOnce, 1), L""},
        {"unknown", Schedule(static_cast<TaskSchedule::FrequencyType>(7), 1), L""},
        {"past midnight", Schedule(TaskSchedule::kDaily, 1, 0, 86400 + 37800),
         L"Каждый день в 10:30:00"},
        {"largest start", Schedule(TaskSchedule::kDaily, 1, 0, 0xFFFFFFFF),
         L"Каждый день в 06:28:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(texts().ScheduleText(c.schedule), c.text) << c.label;
}

// The kinds of argument a format reads: what a localized text is checked by.
TEST(FormatArguments, KindsInOrder) {
    using Kinds = std::vector<std::string>;
    struct Case {
        const wchar_t* format;
        std::optional<Kinds> kinds;
    };
    // An empty list means the format reads nothing; no value means it can't be checked, as with
    // %n, numbered arguments or a cut specifier. Each * reads an int of its own, so "%-*.*s" takes
    // two ints and then the text. %hd counts as int because a short is promoted when passed as a
    // variable argument.
    const Case cases[] = {
        {L"plain 100%%", Kinds{}},
        {L"%d %i %u %x %hd", Kinds{"int", "int", "int", "int", "int"}},
        {L"%ld %lld %I64u %Iu %zu", Kinds{"long", "int64", "int64", "size", "size"}},
        {L"%s %ls %ws %S %hs", Kinds{"text", "text", "text", "ansi text", "ansi text"}},
        {L"%c %.2f %Lg %p", Kinds{"char", "double", "long double", "pointer"}},
        {L"%-*.*s", Kinds{"int", "int", "text"}},
        {L"%-10s (%.3s)", Kinds{"text", "text"}},
        {L"written %n", std::nullopt},
        {L"%1$s", std::nullopt},
        {L"cut %", std::nullopt},
        {L"cut %l", std::nullopt},
        {L"%y", std::nullopt},
        {L"%Ls", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localizer::detail::FormatArguments(c.format), c.kinds)
            << platform::WideToUtf8(c.format).value_or("?");
    }
}

// A text library whose schedule formats read other arguments than the built-in texts: those
// built-in texts are used, each logged once; the formats that agree are the library's.
class TextpackFormats : public platform::testing::TempFolderTest {};

TEST_F(TextpackFormats, FormatsThatReadOtherArgumentsAreReplaced) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    std::filesystem::create_directories(root() / "log");
    // Logging is on before the localizer exists, so a warning from its construction would be
    // caught as well as one from a later call.
    logging::configurator::default_configurator().configure(
        "logging=on;level=warning;sink=folder(" + (root() / "log").string() + ");sub-system=gui");
    const CGeneralLocalizer texts(localizer::testing::FolderOf(TEXTPACK_LIBRARY).c_str(), 4096);
    constexpr unsigned char kMonday = 0x02;
    struct Case {
        TaskSchedule schedule;
        std::wstring text;
    };
    // The first, third and fourth cases expect built-in texts, matching the three ids looked for
    // in the log. Width and precision may differ as long as the kinds agree: in the last case the
    // empty list of days is padded to ten spaces and the time 10:30:00 is cut to "10:".
    const Case cases[] = {
        {Schedule(TaskSchedule::kHourly, 3), L"Раз в 3 часа(-ов)"},
        {Schedule(TaskSchedule::kDaily, 1, 0, 37800), L"Ежедневно в 10:30:00 (textpack)"},
        {Schedule(TaskSchedule::kDaily, 2, 0, 59), L"Раз в 2 дня(-ей) в 00:00:00"},
        // The library has no names of days.
        {Schedule(TaskSchedule::kWeekly, 1, kMonday, 3661), L"Каждую неделю в  (01:01:00)"},
        {Schedule(TaskSchedule::kWeekly, 2, kMonday, 37800),
         L"Каждую 2-ю неделю в " + std::wstring(10, L' ') + L" (10:) (textpack)"},
    };
    // The second round asks for the rejected formats again, which would show a repeated warning.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            EXPECT_EQ(texts.ScheduleText(c.schedule), c.text);
        }
    }
    logging::configurator::default_configurator().configure("logging=off");
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(root() / "log")) {
        std::ifstream in(entry.path());
        log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The space after the number keeps a longer id, such as 4810, from matching.
    for (const char* id : {"text 481 ", "text 483 ", "text 484 "}) {
        const std::size_t first = log.find(id);
        EXPECT_NE(first, std::string::npos) << id << log;
        // If the id was not found, npos + 1 wraps to 0 and the search runs from the start again,
        // so only the first expectation fails.
        EXPECT_EQ(log.find(id, first + 1), std::string::npos) << id << " once";
    }
    EXPECT_EQ(log.find("text 482 "), std::string::npos);
    EXPECT_EQ(log.find("text 485 "), std::string::npos);
}

// The limit formats of the settings summaries are checked alike by both summary writers: the
// time limit's, which reads a text, gives way to the built-in text (logged once); the size
// limit's is the library's.
TEST_F(TextpackFormats, LimitFormatsOfTheSummaries) {
    std::filesystem::create_directories(root() / "log");
    logging::configurator::default_configurator().configure(
        "logging=on;level=warning;sink=folder(" + (root() / "log").string() + ");sub-system=gui");
    const ScanSettingsTreeWriter writer(localizer::testing::FolderOf(TEXTPACK_LIBRARY).c_str(),
                                        4096);
    // The builder borrows the writer's module. Declared after the writer, it is destroyed first,
    // while the library is still loaded.
    const SettingsTextBuilder builder(writer.GetModule());
    // Proves that the library really holds a format with %s; without it the checks below could
    // pass with nothing replaced.
    ASSERT_EQ(writer.LoadText(273), L"не дольше %s сек. (textpack)");
    // Text 273 is asked for four times, twice through each object, yet one warning is expected:
    // the count is kept across the writer and the builder, not for each of them.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(writer.LoadFormat(273), L"останавливать проверку, если она длится более %d сек.");
        EXPECT_EQ(builder.LoadFormat(273),
                  L"останавливать проверку, если она длится более %d сек.");
        EXPECT_EQ(writer.LoadFormat(274), L"не больше %d МБ (textpack)");
        EXPECT_EQ(builder.LoadFormat(274), L"не больше %d МБ (textpack)");
    }
    EXPECT_EQ(builder.LoadFormat(133), L"Неизвестно (textpack)") << "not a format: as it is";
    logging::configurator::default_configurator().configure("logging=off");
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(root() / "log")) {
        std::ifstream in(entry.path());
        log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t first = log.find("text 273 ");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("text 273 ", first + 1), std::string::npos) << "once: " << log;
    EXPECT_EQ(log.find("text 274 "), std::string::npos) << log;
}

// The state of the current run, else of the last one, with the percent only where it means
// something; state and percent are also given back.
TEST_F(ListpaneTexts, TaskStatusText) {
    struct Case {
        const char* label;
        Orvex::TaskInfo info;
        const wchar_t* text;
        LONG state;
        unsigned char percent;
    };
    // Completed (12) gives back 100 whatever was stored, so 30 becomes 100. Types such as 4097 and
    // 513 show no percent even while running, but the output still holds it. At 0, running,
    // suspended and failed scans show "(0%)", while stopped and starting ones show none. For 16385
    // the percent appears while running but not after a failure. 150 is left out of the text and
    // given back unchanged.
    const Case cases[] = {
        {"running scan at 0", Task(8193, true, 3, 0), L"Выполняется (0%)", 3, 0},
        {"running scan", Task(8193, true, 3, 42), L"Выполняется (42%)", 3, 42},
        {"completed scan", Task(8193, false, 12, 30), L"Завершена (100%)", 12, 100},
        {"completed while running", Task(8193, true, 12, 0), L"Завершена (100%)", 12, 100},
        {"on-access running", Task(4097, true, 3, 50), L"Выполняется", 3, 50},
        {"on-access completed", Task(4097, false, 12, 0), L"Завершена", 12, 100},
        {"storage monitor", Task(513, true, 3, 10), L"Выполняется", 3, 10},
        {"icap", Task(514, true, 3, 10), L"Выполняется", 3, 10},
        {"scripts", Task(4098, true, 3, 10), L"Выполняется", 3, 10},
        {"cloud", Task(4102, true, 3, 10), L"Выполняется", 3, 10},
        {"launch control", Task(4103, true, 3, 10), L"Выполняется", 3, 10},
        {"never run", Task(8193, false, 0, 0), L"Не выполняется", 0, 0},
        {"last run at 20", Task(8193, false, 0, 20), L"Не выполняется (20%)", 0, 20},
        {"stopped by user, no percent", Task(8193, false, 5, 0), L"Прервана пользователем", 5, 0},
        {"stopped by user at 40", Task(8193, false, 5, 40), L"Прервана пользователем (40%)", 5, 40},
        {"starting at 0", Task(8193, true, 2, 0), L"Запускается", 2, 0},
        {"percent above 100", Task(8193, false, 13, 150), L"Не выполняется", 13, 150},
        {"failed at 0", Task(8193, false, 11, 0), L"Завершена с ошибкой (0%)", 11, 0},
        {"update failed", Task(16385, false, 11, 50), L"Завершена с ошибкой", 11, 50},
        {"update stopped", Task(16386, false, 5, 50), L"Прервана пользователем", 5, 50},
        {"update running", Task(16385, true, 3, 50), L"Выполняется (50%)", 3, 50},
        {"suspended", Task(8193, true, 7, 0), L"Приостановлена (0%)", 7, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1 or 255, so an output that is never written fails the checks.
        LONG state = -1;
        unsigned char percent = 255;
        EXPECT_EQ(texts().TaskStatusText(c.info, &state, &percent), c.text) << c.label;
        EXPECT_EQ(state, c.state) << c.label;
        EXPECT_EQ(percent, c.percent) << c.label;
        // The outputs are optional, and leaving them out must not change the text.
        EXPECT_EQ(texts().TaskStatusText(c.info), c.text) << c.label << " without outputs";
    }
}

// Components 1 to 14 name their own texts; others are empty.
TEST_F(ListpaneTexts, ComponentText) {
    // 0 and 15 lie just outside the two ends of the range, and -1 stands for the negative values a
    // LONG can hold.
    for (const LONG component : {0, 15, -1}) {
        EXPECT_EQ(texts().ComponentText(component), L"") << component;
    }
}
