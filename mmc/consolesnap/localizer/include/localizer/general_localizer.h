// The holder of the text library (textpack.dll, else listpane.dll) with the operations that
// turn task kinds, states, events, error codes, byte counts and schedules into texts.
#pragma once

#include "datastruct/task_info.h"
#include "datastruct/task_schedule.h"
#include "settings/scan_settings.h"
#include "settings/shared_list.h"
#include "settings/trusted_zone_settings.h"

#include "kernel/module_loader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VARIANT;
struct HWND__;
using HWND = HWND__*;
struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

namespace Orvex::Settings {
struct ICAPScannerSettings;
struct NubisServiceSettings;
struct ApplicationControlSettings;
struct RuleGeneratorSettings;
}  // namespace Orvex::Settings

// Joins texts with a separator put between two of them.
class TextJoiner {
public:
    // A null separator joins without one.
    explicit TextJoiner(const wchar_t* separator = nullptr);

    // Appends the text (after the separator unless it is the first); false and no change for
    // null.
    bool Append(const wchar_t* text);
    std::wstring Text() const { return text_; }

private:
    bool first_ = true;
    std::wstring text_;
    std::wstring separator_;
};

namespace localizer::detail {

// A text library loaded from a folder (and freed again) or borrowed from its loader.
class TextLibrary {
public:
    // Loads textpack.dll, else listpane.dll, from the folder ("\" added unless it ends in "\" or
    // "/"). Throws std::runtime_error "Invalid parameter" for null, "Failed to load localization
    // library" when neither loads.
    explicit TextLibrary(const wchar_t* folder);
    // Borrows the module; std::runtime_error "Invalid parameter" for null.
    explicit TextLibrary(HMODULE module);
    ~TextLibrary();
    TextLibrary(const TextLibrary&) = delete;
    TextLibrary& operator=(const TextLibrary&) = delete;

    HMODULE module() const { return module_; }
    bool owns() const { return owns_; }
    // The text of the number (at most 1023 characters); empty when the library has none.
    std::wstring LoadText(UINT id) const;

private:
    bool owns_ = false;
    HMODULE module_ = nullptr;
};

// The kinds of the arguments a format of the C run time's wide printf reads, in order: "int" for
// each "*" width or precision, then per conversion "int", "long", "int64", "size", "char",
// "double", "long double", "text" (wide), "ansi text" or "pointer"; nothing for "%%". Nullopt
// for a format a text must not be: a conversion cut off, an unknown one, "%n" or a numbered
// argument ("%1$s").
std::optional<std::vector<std::string>> FormatArguments(std::wstring_view format);

// A library's text of a format the code fills with its own arguments (the time and size limits,
// the schedules); the built-in text when the library's reads other arguments (logged once per
// number); the text as it is for other numbers.
std::wstring CheckedFormat(UINT id, std::wstring text);

}  // namespace localizer::detail

// The folder of a module already loaded in the process with a trailing "\"; empty for null or a
// module that is not loaded.
std::wstring GetModuleFolder(const wchar_t* module_name);

class CGeneralLocalizer {
public:
    // Loads the text library from the folder; the capacity has no effect. Throws as
    // TextLibrary does.
    CGeneralLocalizer(const wchar_t* folder, int capacity);
    // Borrows a loaded library, never freed here; std::runtime_error "Invalid parameter" for null.
    CGeneralLocalizer(HMODULE module, int capacity);

    HMODULE GetModule() const { return library_.module(); }
    // The text of the number; empty when the library lacks it.
    std::wstring LoadText(UINT id) const { return library_.LoadText(id); }

    // Table lookups; a code outside the table gives the table's default.
    std::wstring TaskCategoryText(LONG category) const;
    std::wstring TaskStateText(LONG state) const;
    std::wstring ThreatTypeText(LONG type) const;
    std::wstring TaskTypeText(LONG task_type) const;
    std::wstring EventTypeText(LONG event_type) const;
    // As EventTypeText for the task events -33 to -10 only.
    std::wstring TaskEventText(LONG event_type) const;
    // The service's text for the low 16 bits of the code taken as signed; empty when unknown.
    std::wstring ServiceErrorText(LONG code) const;
    // Components 1 to 14; empty for others.
    std::wstring ComponentText(LONG component) const;

    // The count with its unit: bytes below 1024 (no unit at 0 or below), then KB, MB, GB, TB
    // with one or two decimals where the fraction shows.
    std::wstring ByteSizeText(LONGLONG bytes) const;
    // The schedule's frequency, interval, days and time; empty when it is disabled.
    std::wstring ScheduleText(const Orvex::Settings::TaskSchedule& schedule) const;
    // The state of the current run (of the last run when none is running), with its percent
    // where it means something; state and percent also through the optional out pointers.
    std::wstring TaskStatusText(const Orvex::TaskInfo& info, LONG* state = nullptr,
                                unsigned char* percent = nullptr) const;
    // The text summary of the settings of task type 514, 4102, 4103 or 8196 from their binary
    // form in a byte-array VARIANT; empty for any other type, another VARIANT or unreadable
    // bytes.
    std::wstring SettingsSummaryText(LONG task_type, const VARIANT& settings) const;

private:
    // The library's text of a format the code fills; the built-in text (logged once per number)
    // when the library's reads other arguments.
    std::wstring LoadFormat(UINT id) const;

    localizer::detail::TextLibrary library_;
};

// The same loading and reading, for the writer of scan-settings summaries.
class ScanSettingsTreeWriter {
public:
    ScanSettingsTreeWriter(const wchar_t* folder, int capacity);
    ScanSettingsTreeWriter(HMODULE module, int capacity);

    HMODULE GetModule() const { return library_.module(); }
    std::wstring LoadText(UINT id) const { return library_.LoadText(id); }
    // The text of a format the code fills, checked as CheckedFormat does.
    std::wstring LoadFormat(UINT id) const {
        return localizer::detail::CheckedFormat(id, LoadText(id));
    }

    // The summary of one set of scan settings as items under parent (the root when null), one
    // per setting, lists as expanded children; nothing for a null tree. The area type decides
    // the boot-sector line (and, on demand, the file lines). Throws as CGeneralLocalizer's
    // constructor when the threat-type texts of a per-threat-type list cannot be loaded; the
    // items written before stay. Note: these writers are defined in the snap-in module.
    void WriteOasSummary(HWND tree, HTREEITEM parent,
                         const Orvex::Settings::OasScanSettings& settings, LONG areaType) const;
    void WriteNetAppSummary(HWND tree, HTREEITEM parent,
                            const Orvex::Settings::NetAppScanSettings& settings) const;
    // By effective values.
    void WriteOdsSummary(HWND tree, HTREEITEM parent,
                         const Orvex::Settings::OdsScanSettings& settings, LONG areaType,
                         bool showFileOptions, bool showOfflineOptions) const;

private:
    localizer::detail::TextLibrary library_;
};

// Reads texts from a borrowed library handle; never frees it.
class SettingsTextBuilder {
public:
    explicit SettingsTextBuilder(HMODULE module) : module_(module) {}

    HMODULE GetModule() const { return module_; }
    std::wstring LoadText(UINT id) const;
    // The text of a format the code fills, checked as CheckedFormat does.
    std::wstring LoadFormat(UINT id) const {
        return localizer::detail::CheckedFormat(id, LoadText(id));
    }

    // The summaries of the task kinds without a scan-settings tree, by effective values.
    // Text forms: one line per setting, each ended by CR LF; empty without a module handle.
    std::wstring IcapSummaryText(const Orvex::Settings::ICAPScannerSettings& settings) const;
    std::wstring NubisSummaryText(const Orvex::Settings::NubisServiceSettings& settings) const;
    std::wstring AppControlSummaryText(
        const Orvex::Settings::ApplicationControlSettings& settings) const;
    std::wstring RuleGeneratorSummaryText(
        const Orvex::Settings::RuleGeneratorSettings& settings) const;
    // Tree forms: one item per line under parent (the root when null); nothing for a null tree
    // or without a module handle; an item that cannot be inserted drops its children.
    void WriteIcapSummary(HWND tree, HTREEITEM parent,
                          const Orvex::Settings::ICAPScannerSettings& settings) const;
    void WriteNubisSummary(HWND tree, HTREEITEM parent,
                           const Orvex::Settings::NubisServiceSettings& settings) const;
    void WriteAppControlSummary(HWND tree, HTREEITEM parent,
                                const Orvex::Settings::ApplicationControlSettings& settings) const;
    void WriteRuleGeneratorSummary(HWND tree, HTREEITEM parent,
                                   const Orvex::Settings::RuleGeneratorSettings& settings) const;
    // The enabled rules that apply to the task type, numbered from 1 under an expanded
    // "exclusion rules" item.
    void WriteExclusionRules(
        LONG taskType, HWND tree, HTREEITEM parent,
        const Orvex::Settings::SharedList<Orvex::Settings::TrustedZoneSettings::ExclusionRule>&
            rules) const;

    // The text of a threat action (1 to 5 and 7); empty for other codes.
    std::wstring ThreatActionText(LONG action) const;
    // The name of a predefined scan area; the path for any other type.
    std::wstring ScanAreaText(LONG areaType, const wchar_t* path) const;

private:
    HMODULE module_;
};
