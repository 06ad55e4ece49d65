/*
 * Turns task codes, byte counts, schedules and run states into texts read from a string-table
 * library that TextLibrary either loads and frees or merely borrows. A code goes through a sorted
 * table to a string number, and LoadText fetches that string. Texts that are printf formats take
 * one more step: CheckedFormat compares the arguments they read with those of a built-in text
 * before Format fills them, because a format reading other arguments than it is given would be
 * undefined behaviour. The set of text numbers already logged is shared by the whole process and
 * guarded by a mutex.
 */
#include "localizer/general_localizer.h"

#include "logging/log_manager.h"
#include "logging/logger.h"
#include "logging/priority.h"

#include "crt/wide_printf.h"
#include "kernel/process.h"
#include "user/resource_loaders.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>

TextJoiner::TextJoiner(const wchar_t* separator) {
    if (separator != nullptr) separator_ = separator;
}

bool TextJoiner::Append(const wchar_t* text) {
    if (text == nullptr) return false;
    // The flag, not an empty text_, tells whether a text came before: with ", " as separator,
    // appending "" and then "a" gives ", a". A refused null leaves the flag alone, so the next
    // text still counts as the first.
    if (!first_) text_ += separator_;
    text_ += text;
    first_ = false;
    return true;
}

namespace {

constexpr int kTextBufferSize = 1024;
constexpr DWORD kMaxPath = 260;

std::wstring ReadText(HMODULE module, UINT id) {
    wchar_t buffer[kTextBufferSize] = {};
    const int length = LoadStringW(module, id, buffer, kTextBufferSize);
    // LoadStringW returns the number of characters copied, without the terminator, and 0 when the
    // string is missing. Building from that length gives the empty text for a missing number.
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The folder and the part of a path before its last "/", or its last "\" when it has no "/".
std::wstring FolderOf(const std::wstring& path) {
    // A "/" wins even when a "\" follows it: "C:\a/b\c.dll" gives "C:\a". A name with no separator
    // gives the empty text.
    std::wstring::size_type end = path.rfind(L'/');
    if (end == std::wstring::npos) end = path.rfind(L'\\');
    return end == std::wstring::npos ? std::wstring() : path.substr(0, end);
}

}  // namespace

namespace localizer::detail {

TextLibrary::TextLibrary(const wchar_t* folder) {
    if (folder == nullptr) throw std::runtime_error("Invalid parameter");
    std::wstring path = folder;
    // The file name is appended directly, so "C:\x" must first become "C:\x\". An empty folder
    // stays empty and LoadLibraryW gets the bare file name.
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    module_ = LoadLibraryW((path + L"textpack.dll").c_str());
    // The second name is tried only when the first fails to load, so textpack.dll wins when both
    // are present.
    if (module_ == nullptr) module_ = LoadLibraryW((path + L"listpane.dll").c_str());
    if (module_ == nullptr) throw std::runtime_error("Failed to load localization library");
    // Set only after a successful load. When the constructor throws, the destructor does not run,
    // and at that point there is no module to free.
    owns_ = true;
}

TextLibrary::TextLibrary(HMODULE module) : module_(module) {
    if (module == nullptr) throw std::runtime_error("Invalid parameter");
}

TextLibrary::~TextLibrary() {
    // A borrowed module keeps owns_ false and stays loaded, since its loader still holds the
    // reference. Copying is deleted in the class so that an owned module is not freed twice.
    if (owns_ && module_ != nullptr) FreeLibrary(module_);
}

std::wstring TextLibrary::LoadText(UINT id) const { return ReadText(module_, id); }

// Walks the format once, handling each conversion in the order printf does: flags, width and
// precision, then size prefix, then type letter. For example, "%-*.2f of %I64d%%" gives "int",
// "double", "int64". The result is meant for comparing two formats, so flags and fixed widths
// leave no trace in it, while each "*" does because it consumes an argument.
std::optional<std::vector<std::string>> FormatArguments(std::wstring_view format) {
    std::vector<std::string> kinds;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') continue;
        // A "%" as the last character has no conversion to read, so the whole format is refused.
        if (++i == format.size()) return std::nullopt;
        if (format[i] == L'%') continue;
        // Flags, width and precision; each "*" reads an int.
        while (i < format.size() && std::wcschr(L"-+ #0123456789.*", format[i]) != nullptr) {
            if (format[i] == L'*') kinds.emplace_back("int");
            ++i;
        }
        if (i == format.size()) return std::nullopt;
        // The loop above has already consumed the digits of "%1$s", which leaves "$" here.
        // Numbered arguments may be read in another order than they are passed, so the list built
        // here could not describe them.
        if (format[i] == L'$') return std::nullopt;
        // The size prefix.
        std::wstring_view rest = format.substr(i);
        std::string size;
        // Longer prefixes must come before their own beginnings: if "I" were tried before "I64",
        // "%I64d" would leave "6" as the type letter and be refused. The same holds for "ll"
        // before "l" and "hh" before "h".
        for (const wchar_t* prefix :
             {L"I64", L"I32", L"ll", L"hh", L"I", L"h", L"l", L"w", L"L", L"j", L"z", L"t"}) {
            const std::wstring_view p(prefix);
            if (rest.substr(0, p.size()) == p) {
                size.assign(p.begin(), p.end());
                i += p.size();
                break;
            }
        }
        if (i == format.size()) return std::nullopt;
        const wchar_t type = format[i];
        if (std::wcschr(L"diouxX", type) != nullptr) {
            // "h" and "hh" count as "int" because smaller integers are promoted to int when passed
            // through variable arguments.
            if (size.empty() || size == "h" || size == "hh" || size == "I32") {
                kinds.emplace_back("int");
            } else if (size == "l") {
                kinds.emplace_back("long");
            } else if (size == "ll" || size == "I64") {
                kinds.emplace_back("int64");
            } else if (size == "I" || size == "z" || size == "j" || size == "t") {
                kinds.emplace_back("size");
            } else {
                return std::nullopt;
            }
        } else if (type == L'c' || type == L'C') {
            if (!size.empty() && size != "h" && size != "l" && size != "w") return std::nullopt;
            kinds.emplace_back("char");
        } else if (type == L's' || type == L'S') {
            // Wide in a wide format unless "h" or a capital letter without "l" or "w" says ANSI.
            if (!size.empty() && size != "h" && size != "l" && size != "w") return std::nullopt;
            // So "%s", "%ls" and "%lS" read wide text, while "%hs" and "%S" read ANSI text. Taking
            // one for the other would make printf read the string with the wrong character width.
            const bool ansi = size == "h" || (size.empty() && type == L'S');
            kinds.emplace_back(ansi ? "ansi text" : "text");
        } else if (std::wcschr(L"eEfFgGaA", type) != nullptr) {
            // "l" changes nothing for a floating-point conversion, and a float argument is passed
            // as double, so only "L" gets a kind of its own.
            if (!size.empty() && size != "l" && size != "L") return std::nullopt;
            kinds.emplace_back(size == "L" ? "long double" : "double");
        } else if (type == L'p') {
            if (!size.empty()) return std::nullopt;
            kinds.emplace_back("pointer");
        } else {
            // Unknown letters end here, and so does "%n", which would write through a pointer
            // instead of printing.
            return std::nullopt;
        }
    }
    return kinds;
}

}  // namespace localizer::detail

std::wstring GetModuleFolder(const wchar_t* module_name) {
    if (module_name == nullptr) return std::wstring();
    const HMODULE module = GetModuleHandleW(module_name);
    if (module == nullptr) return std::wstring();
    wchar_t buffer[kMaxPath] = {};
    const DWORD length = GetModuleFileNameW(module, buffer, kMaxPath);
    // GetModuleFileNameW returns the full buffer size when it cuts a long name. The limit of 259
    // then keeps the terminator out of the string.
    return FolderOf(std::wstring(buffer, std::min(length, kMaxPath - 1))) + L"\\";
}

namespace {

struct CodeText {
    LONG code;
    UINT id;
};

// category; outside it, text 133.
constexpr CodeText kCategories[] = {
    {1, 135},
    {2, 134},
    {3, 136},
};
// state; outside it, text 475.
constexpr CodeText kStates[] = {
    {1, 137}, {2, 137}, {3, 138}, {4, 139},  {5, 140},  {6, 141},
    {7, 142}, {8, 143}, {9, 146}, {10, 147}, {11, 144}, {12, 145},
};
// threat; outside it, text 133.
constexpr CodeText kThreatTypes[] = {
    {1, 2073}, {2, 2074}, {3, 2075}, {4, 2076}, {5, 2077}, {6, 2078}, {7, 2079}, {8, 2202},
};
// tasktype; outside it, text 133.
constexpr CodeText kTaskTypes[] = {
    {513, 513},  {514, 521},  {4097, 466}, {4098, 467},  {4102, 515},  {4103, 522},  {8193, 468},
    {8194, 469}, {8195, 470}, {8196, 529}, {16385, 471}, {16386, 472}, {16387, 473}, {16388, 474},
};
// serviceerror; outside it, text None.
constexpr CodeText kServiceErrors[] = {
    {-1, 2357},  {5, 2364},   {7, 2507},   {8, 2358},   {9, 2359},   {10, 2362},
    {11, 2360},  {14, 2406},  {21, 2407},  {30, 2355},  {102, 2404}, {103, 2408},
    {109, 2361}, {300, 2357}, {310, 2370}, {317, 2365}, {318, 2364}, {319, 2373},
    {321, 2368}, {322, 2369}, {324, 2366}, {325, 2371}, {326, 2367}, {327, 2372},
    {401, 2356}, {404, 2405}, {405, 2409}, {406, 2410}, {701, 2363},
};
// event; outside it, text None.
constexpr CodeText kEvents[] = {
    {-33, 2147},  {-32, 2146},  {-31, 2145},  {-30, 2143},  {-29, 2144},  {-28, 2138},
    {-27, 2180},  {-26, 2142},  {-25, 2141},  {-24, 2140},  {-23, 2139},  {-22, 2179},
    {-21, 2287},  {-20, 2286},  {-19, 2285},  {-18, 2284},  {-17, 2283},  {-16, 2282},
    {-15, 329},   {-14, 167},   {-13, 166},   {-12, 165},   {-11, 164},   {-10, 163},
    {4098, 2054}, {4099, 2055}, {4101, 2166}, {4102, 2167}, {4105, 2070}, {4107, 2071},
    {4108, 2065}, {4109, 2233}, {4110, 2058}, {4111, 2057}, {4114, 2069}, {4115, 2025},
    {4117, 2059}, {4118, 2171}, {4119, 2280}, {4127, 2199}, {4128, 2200}, {4129, 2047},
    {4130, 2049}, {4131, 2052}, {4132, 2051}, {4133, 2048}, {4134, 2050}, {4135, 2046},
    {4136, 2053}, {4137, 2066}, {4138, 2067}, {4139, 2044}, {4140, 2043}, {4141, 2041},
    {4142, 2042}, {4143, 2040}, {4144, 2045}, {4145, 2278}, {4146, 2279}, {4160, 2182},
    {4161, 2184}, {4162, 2183}, {4163, 2212}, {4164, 2213}, {4176, 2060}, {4177, 2061},
    {4178, 2211}, {4179, 2215}, {4180, 2062}, {4181, 2063}, {4208, 2354}, {4864, 2339},
    {4865, 2340}, {4866, 2336}, {4867, 2194}, {4869, 2440}, {4870, 2441}, {8194, 2173},
    {8195, 2012}, {8196, 2009}, {8197, 2008}, {8199, 2003}, {8200, 2006}, {8201, 2004},
    {8202, 2007}, {8203, 2013}, {8204, 2010}, {8205, 2002}, {8206, 2005}, {8209, 2169},
    {8210, 2344}, {8211, 2168}, {8213, 2016}, {8214, 2017}, {8216, 2018}, {8217, 2019},
    {8219, 2318}, {8220, 2319}, {8221, 2320}, {8222, 2321}, {8224, 2193}, {8225, 2027},
    {8226, 2028}, {8227, 2029}, {8228, 2030}, {8229, 2031}, {8230, 2032}, {8231, 2033},
    {8232, 2034}, {8233, 2035}, {8234, 2038}, {8235, 2039}, {8236, 2195}, {8237, 2037},
    {8238, 2036}, {8239, 2056}, {8240, 2238}, {8241, 2239}, {8243, 2299}, {8244, 2297},
    {8245, 2317}, {8246, 2429}, {8247, 2425}, {8248, 2430}, {8249, 2426}, {8250, 2436},
    {8251, 2431}, {8252, 2432}, {8253, 2427}, {8254, 2433}, {8255, 2428}, {8256, 2434},
    {8257, 2435}, {8258, 2466}, {8259, 2458}, {8260, 2456}, {8261, 2464}, {8262, 2465},
    {8263, 2483}, {8264, 2488}, {8265, 2489}, {8272, 2487}, {8448, 2235},
};

constexpr UINT kUnknownText = 133;
constexpr UINT kNotRunningText = 475;
constexpr UINT kUnknownEventText = 2072;
constexpr UINT kFirstComponentText = 2411;
constexpr LONG kComponentCount = 14;
constexpr LONG kFirstTaskEvent = -33;
constexpr LONG kLastTaskEvent = -10;

// The text number of code in a table sorted by code; fallback when it is not there.
template <std::size_t N>
UINT Lookup(const CodeText (&table)[N], LONG code, UINT fallback) {
    const CodeText* end = std::end(table);
    // The binary search needs each table in ascending order of code, negative codes first; a row
    // out of place may not be found. lower_bound stops at the first code not below the one sought,
    // so equality is checked afterwards: state 0 stops at the row for 1 and gets the fallback.
    const CodeText* found =
        std::lower_bound(std::begin(table), end, code,
                         [](const CodeText& row, LONG value) { return row.code < value; });
    return found != end && found->code == code ? found->id : fallback;
}

// Schedules.
constexpr UINT kNoScheduleText = 476;
constexpr UINT kAtStartText = 477;
constexpr UINT kAfterUpdateText = 478;
constexpr UINT kByServerText = 479;
constexpr UINT kHourlyText = 480;
constexpr UINT kTimeLimitText = 273;
constexpr UINT kSizeLimitText = 274;
constexpr UINT kEveryHoursText = 481;
constexpr UINT kDailyText = 482;
constexpr UINT kEveryDaysText = 483;
constexpr UINT kWeeklyText = 484;
constexpr UINT kEveryWeeksText = 485;
constexpr int kSecondsPerDay = 86400;
// Monday to Sunday: the bit of DaysOfWeek and the day's text.
constexpr struct {
    unsigned bit;
    // Sunday is bit 0 but comes last, so the joined list runs from Monday. A mask of 3, bits 0 and
    // 1, gives Monday and then Sunday.
    UINT id;
} kDays[] = {{1, 486}, {2, 487}, {3, 488}, {4, 489}, {5, 490}, {6, 491}, {0, 492}};

// Sizes.
constexpr UINT kBytesText = 175;
constexpr UINT kBytesFewText = 192;
constexpr UINT kUnitTexts[] = {176, 177, 178, 179};  // KB, MB, GB, TB
constexpr int kFormatBufferSize = 100;

// Task states and kinds.
constexpr LONG kStateCompleted = 12;
// 0x4000 is 16384, the bit set in the task types 16385 to 16388 of the table above.
constexpr LONG kUpdateTaskBit = 0x4000;

bool IsProtectionTask(LONG task_type) {
    // For these types the status shows the state alone, whatever percent is stored.
    constexpr LONG kNoPercent[] = {513, 514, 4097, 4098, 4102, 4103};
    return std::find(std::begin(kNoPercent), std::end(kNoPercent), task_type) !=
           std::end(kNoPercent);
}

bool ShowsPercent(LONG task_type, LONG state, unsigned char percent) {
    if (IsProtectionTask(task_type)) return false;
    // This test must precede the switch, whose default would show the percent for state 11, and
    // whose case 5 would show it from 1 to 100.
    if ((task_type & kUpdateTaskBit) != 0 && (state == 11 || state == 5)) return false;
    switch (state) {
        case 0:
        case 2:
        case 5:
        case 12:
        case 13:
            // For these states 0 and values above 100 are left out; for the remaining states even
            // 0 is shown.
            return percent >= 1 && percent <= 100;
        default:
            return true;
    }
}

// The built-in texts of the formats the code fills with its own arguments.
struct BuiltInFormat {
    UINT id;
    const wchar_t* text;
};
// These texts define which arguments each number takes, so they must agree with the Format calls
// that use them. For example, kEveryDaysText reads an int and then a text, just as ScheduleText
// passes the count and the time. When a call changes its arguments, its row here must change too.
constexpr BuiltInFormat kBuiltInFormats[] = {
    {kTimeLimitText, L"останавливать проверку, если она длится более %d сек."},
    {kSizeLimitText, L"не проверять составные объекты размером более %d МБ"},
    {kEveryHoursText, L"Раз в %d часа(-ов)"},
    {kDailyText, L"Каждый день в %s"},
    {kEveryDaysText, L"Раз в %d дня(-ей) в %s"},
    {kWeeklyText, L"Каждую неделю в %s (%s)"},
    {kEveryWeeksText, L"Каждую %d неделю в %s (%s)"},
};

// Says once per text number that the library's text was set aside.
void LogFormatReplaced(UINT id) {
    static std::mutex mutex;
    static std::set<UINT> logged;
    {
        std::scoped_lock lock(mutex);
        // The number is recorded before the logging checks below, so one first met while logging
        // is off is not reported later. The lock covers the set only and is released before the
        // logger is used.
        if (!logged.insert(id).second) return;
    }
    if (logging::log_manager::enabled_.load() == 0) return;
    logging::logger gui = logging::log_manager::default_manager().get_logger("gui");
    if (!gui.enabled(logging::priority::warning)) return;
    gui.stream(logging::priority::warning)
        << "text " << id
        << " of the text library reads other arguments than the built-in text; the built-in "
           "text is used";
}

std::wstring Format(const std::wstring& format, auto... arguments) {
    wchar_t buffer[1024] = {};
    const int length = _snwprintf(buffer, std::size(buffer), format.c_str(), arguments...);
    // _snwprintf returns a negative value when the result does not fit, and then the buffer is
    // full without a terminator. Giving the length explicitly avoids a search for one, also when
    // the text fills the buffer exactly.
    if (length < 0) return std::wstring(buffer, std::size(buffer));
    return std::wstring(buffer,
                        std::min<std::size_t>(static_cast<std::size_t>(length), std::size(buffer)));
}

}  // namespace

CGeneralLocalizer::CGeneralLocalizer(const wchar_t* folder, int) : library_(folder) {}

CGeneralLocalizer::CGeneralLocalizer(HMODULE module, int) : library_(module) {}

std::wstring localizer::detail::CheckedFormat(UINT id, std::wstring text) {
    for (const BuiltInFormat& built_in : kBuiltInFormats) {
        if (built_in.id != id) continue;
        const auto loaded = FormatArguments(text);
        // Kinds must match in number and order. A text for kDailyText that reads "%d" gives "int"
        // where the built-in one gives "text" and is replaced; so is one for kEveryDaysText that
        // puts the time before the count.
        if (!loaded || loaded != FormatArguments(built_in.text)) {
            try {
                LogFormatReplaced(id);
            } catch (...) {
                // Only the log line is lost.
            }
            return built_in.text;
        }
        return text;
    }
    // A number without a built-in row is returned unchecked, so a new format with arguments needs
    // a row in kBuiltInFormats to be covered.
    return text;
}

std::wstring CGeneralLocalizer::LoadFormat(UINT id) const {
    return localizer::detail::CheckedFormat(id, LoadText(id));
}

std::wstring CGeneralLocalizer::TaskCategoryText(LONG category) const {
    return LoadText(Lookup(kCategories, category, kUnknownText));
}

std::wstring CGeneralLocalizer::TaskStateText(LONG state) const {
    return LoadText(Lookup(kStates, state, kNotRunningText));
}

std::wstring CGeneralLocalizer::ThreatTypeText(LONG type) const {
    return LoadText(Lookup(kThreatTypes, type, kUnknownText));
}

std::wstring CGeneralLocalizer::TaskTypeText(LONG task_type) const {
    return LoadText(Lookup(kTaskTypes, task_type, kUnknownText));
}

std::wstring CGeneralLocalizer::EventTypeText(LONG event_type) const {
    return LoadText(Lookup(kEvents, event_type, kUnknownEventText));
}

std::wstring CGeneralLocalizer::TaskEventText(LONG event_type) const {
    // The event table also holds positive codes, which this range keeps out: 4098 gives the
    // unknown-event text here but text 2054 through EventTypeText.
    if (event_type < kFirstTaskEvent || event_type > kLastTaskEvent) {
        return LoadText(kUnknownEventText);
    }
    return EventTypeText(event_type);
}

std::wstring CGeneralLocalizer::ServiceErrorText(LONG code) const {
    // The cast to a signed 16-bit value lets the row for -1 match: 0x8004FFFF becomes -1 and
    // 0x8004001E becomes 30. The upper half of the code plays no part.
    const auto low = static_cast<std::int16_t>(static_cast<std::uint32_t>(code) & 0xFFFF);
    const UINT id = Lookup(kServiceErrors, low, 0);
    // 0 can mark a missing code because no row of the table uses it as a text number.
    return id != 0 ? LoadText(id) : std::wstring();
}

std::wstring CGeneralLocalizer::ComponentText(LONG component) const {
    if (component < 1 || component > kComponentCount) return std::wstring();
    // The component texts are numbered without gaps from 2411, so component 3 reads text 2413.
    // They must stay consecutive, since no table maps them.
    return LoadText(kFirstComponentText + static_cast<UINT>(component - 1));
}

std::wstring CGeneralLocalizer::ByteSizeText(LONGLONG bytes) const {
    if (bytes < 1024) {
        const std::wstring number = std::to_wstring(bytes);
        if (bytes <= 0) return number;
        const LONGLONG ones = bytes % 10;
        const LONGLONG tens = bytes % 100;
        // Picks the Russian plural form used after 2, 3 and 4 but not after 12, 13 and 14: 22 and
        // 104 take it, 12 and 112 do not.
        const bool few = ones >= 2 && ones <= 4 && (tens < 12 || tens > 14);
        return number + L" " + LoadText(few ? kBytesFewText : kBytesText);
    }
    // Each unit is 1024 times the one before; TB takes every larger count.
    int unit = 0;
    double scale = 1024.0;
    // Moves up a unit while the count reaches 1024 of the current one: 1048575 stays in KB and
    // 1048576 becomes 1 MB. The bound of 3 is the last index of kUnitTexts.
    while (unit < 3 && static_cast<double>(bytes) >= scale * 1024.0) {
        scale *= 1024.0;
        ++unit;
    }
    const double value = static_cast<double>(bytes) / scale;
    double whole = 0;
    const double fraction = std::modf(value, &whole);
    const wchar_t* format = L"%.0f";
    if (unit == 0) {
        // KB shows one decimal and larger units two, each only when the fraction is big enough to
        // matter: 1536 bytes give "1.5", 1100 bytes (1.07) give "1", and 1572864 bytes give "1.50"
        // in MB.
        if (fraction >= static_cast<double>(0.099f)) format = L"%.1f";
    } else if (fraction >= static_cast<double>(0.0099f)) {
        format = L"%.2f";
    }
    wchar_t buffer[kFormatBufferSize] = {};
    _snwprintf(buffer, kFormatBufferSize - 1, format, value);
    return std::wstring(buffer) + L" " + LoadText(kUnitTexts[unit]);
}

std::wstring CGeneralLocalizer::ScheduleText(const Orvex::Settings::TaskSchedule& schedule) const {
    using Schedule = Orvex::Settings::TaskSchedule;
    if (!schedule.Enable) return std::wstring();

    // Only the time of day is shown: a start time past midnight wraps into the day, so that
    // every field handed to wcsftime stays in its range.
    std::tm time = {};
    // A start time of 90000 leaves 3600 and is shown as one o'clock.
    const ULONG seconds = schedule.StartTime % kSecondsPerDay;
    time.tm_hour = static_cast<int>(seconds / 3600);
    time.tm_min = static_cast<int>(seconds % 3600 / 60);
    // The day of the month starts at 1, so the zero left by the initializer would be out of range
    // for wcsftime even though "%X" prints only the time.
    time.tm_mday = 1;
    wchar_t time_text[128] = {};
    if (std::wcsftime(time_text, std::size(time_text), L"%X", &time) == 0) time_text[0] = L'\0';

    TextJoiner days(L", ");
    for (const auto& day : kDays) {
        if ((schedule.DaysOfWeek >> day.bit) & 1u) days.Append(LoadText(day.id).c_str());
    }
    const int count = schedule.UnitCount;
    switch (schedule.Frequency) {
        case Schedule::kNoSchedule:
            return LoadText(kNoScheduleText);
        case Schedule::kHourly:
            // Only a count of exactly 1 takes the text without a number; any other value, 0
            // included, is printed through the "every %d" format.
            return count == 1 ? LoadText(kHourlyText) : Format(LoadFormat(kEveryHoursText), count);
        case Schedule::kDaily:
            return count == 1 ? Format(LoadFormat(kDailyText), time_text)
                              : Format(LoadFormat(kEveryDaysText), count, time_text);
        case Schedule::kWeekly:
            return count == 1
                       ? Format(LoadFormat(kWeeklyText), days.Text().c_str(), time_text)
                       : Format(LoadFormat(kEveryWeeksText), count, days.Text().c_str(), time_text);
        case Schedule::kAtApplicationStart:
            return LoadText(kAtStartText);
        case Schedule::kAfterBasesUpdate:
            return LoadText(kAfterUpdateText);
        case Schedule::kByAdministrationServer:
            return LoadText(kByServerText);
        default:
            return std::wstring();
    }
}

std::wstring CGeneralLocalizer::TaskStatusText(const Orvex::TaskInfo& info, LONG* state_out,
                                               unsigned char* percent_out) const {
    // A run is in progress when its runtime id is not the null GUID. State and percent are then
    // both taken from the same record, so that a live state is not paired with the last run's
    // percent.
    const bool running = info.RuntimeInfo.RuntimeTaskId != GUID_NULL;
    LONG state = running ? info.RuntimeInfo.CurrentState : info.HistoricalInfo.LastFinalState;
    unsigned char percent =
        running ? info.RuntimeInfo.CompletePercent : info.HistoricalInfo.LastCompletePercent;
    // A completed run counts as 100 whatever was stored: 97 becomes 100 both in the text and in
    // percent_out.
    if (state == kStateCompleted) percent = 100;
    std::wstring text = TaskStateText(state);
    const auto task_type = static_cast<LONG>(info.PersistentInfo.Type);
    if (ShowsPercent(task_type, state, percent)) {
        wchar_t buffer[20] = {};
        _snwprintf(buffer, std::size(buffer) - 1, L"%d%%", static_cast<int>(percent));
        text += L" (" + std::wstring(buffer) + L")";
    }
    if (state_out != nullptr) *state_out = state;
    // The percent is handed out even when the text leaves it off, so a caller that draws it must
    // decide for itself whether it applies.
    if (percent_out != nullptr) *percent_out = percent;
    return text;
}

ScanSettingsTreeWriter::ScanSettingsTreeWriter(const wchar_t* folder, int) : library_(folder) {}

ScanSettingsTreeWriter::ScanSettingsTreeWriter(HMODULE module, int) : library_(module) {}

// Shares ReadText with TextLibrary, so a missing string gives the empty text and long ones are cut
// at the same length. The builder holds no reference to the module, which must stay loaded as long
// as the builder is used.
std::wstring SettingsTextBuilder::LoadText(UINT id) const { return ReadText(module_, id); }
