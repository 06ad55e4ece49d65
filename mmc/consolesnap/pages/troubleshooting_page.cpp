// The troubleshooting page of the application's sheet.
#include "troubleshooting_page.h"

#include "app_page_values.h"
#include "app_settings_protocol.h"
#include "help_link.h"
#include "path_helpers.h"
#include "path_validator.h"
#include "trusted_zone_texts.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "controls/up_down.h"
#include "user/controls.h"
#include "user/focus.h"
#include "user/message_box.h"

#include <cwchar>

namespace Orvex {

// Carries the trace and crash-dump options between the Common section and the dialog, and checks
// them before the page may be left. Loading fills the members and locks, and the controls are
// filled from the members once the window exists. OnKillActive reads the controls back, then
// checks the subsystem list and the folders in use. StoreToSettings writes the fields not shown
// locked into the cached section, which ApplySettings sends afterwards. The names in this table
// are the ones the subsystem check accepts.
const wchar_t* const TraceSubsystemNames[23] = {
    L"bl",      L"wp",   L"blgate",    L"blctrl", L"ods",    L"oas",   L"gui",         L"qb",
    L"scandll", L"core", L"avscan",    L"avserv", L"marrow", L"scsrv", L"script",      L"updater",
    L"storage", L"snmp", L"perfcount", L"patch",  L"tm",     L"wpx",   L"steward_conn"};

namespace {

constexpr int kEnableTrace = 243;
constexpr int kTraceFolder = 245;
constexpr int kTraceBrowse = 252;
constexpr int kLevel = 246;
constexpr int kMaxSize = 247;
constexpr int kMaxSizeSpin = 253;
constexpr int kSubsystems = 395;
constexpr int kCrashDump = 248;
constexpr int kDumpFolder = 249;
constexpr int kDumpBrowse = 209;
// Applied in three places: as the edits' input limit, when the controls are read, and again in
// StoreToSettings.
constexpr std::size_t kTextLimit = 2000;
constexpr UINT kUnknownSubsystemText = 151;
constexpr UINT kTraceFolderTitle = 349;
constexpr UINT kDumpFolderTitle = 585;

struct LevelLine {
    UINT text;
    LONG level;
};
// Pairs each line's text with the level stored for it, in the order the lines are added. The
// levels do not follow that order: the first line stands for 4 and the last for 5, so a line's
// position must not be used as its level.
constexpr LevelLine kLevels[] = {{182, 4}, {183, 3}, {184, 2}, {185, 1}, {186, 5}};

bool KnownSubsystem(const std::wstring& name) {
    for (const wchar_t* known : TraceSubsystemNames) {
        // An exact comparison, so case matters: "GUI" is not known although "gui" is.
        if (name == known) return true;
    }
    return false;
}

}  // namespace

// Accepts "*" alone or a comma-separated list of known names. Blanks are not trimmed: "bl, gui"
// fails with " gui" as the unknown name. "bl,*" fails too, since the star is not in the table.
bool ValidateTraceSubsystems(const std::wstring& text, std::wstring* unknown) {
    if (text == L"*") return true;
    std::size_t start = 0;
    // The start may equal the length, which gives an empty last name. For "bl," the passes see
    // "bl" and then an empty name at 3, and start becomes 4, which ends the loop. Empty names are
    // skipped, so an empty text passes.
    while (start <= text.size()) {
        std::size_t end = text.find(L',', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring name = text.substr(start, end - start);
        if (!name.empty() && !KnownSubsystem(name)) {
            // The search stops at the first unknown name, and only that one is reported; a caller
            // that needs just the verdict may pass null.
            if (unknown != nullptr) *unknown = name;
            return false;
        }
        start = end + 1;
    }
    return true;
}

COrvexSnapInTroubleshooting::COrvexSnapInTroubleshooting(const ConnectionHolder& connection,
                                                         int* cleanPages, int* pages)
    : CSmartPropertyPage(294, connection, cleanPages, pages, 8, GUID_NULL) {}

void COrvexSnapInTroubleshooting::LoadFromSettings(const Settings::BLSettings& settings) {
    shown_ = settings;
    SetPolicyLock(kEnableTrace, settings.EnableTrace.locked);
    SetPolicyLock(kTraceFolder, settings.TraceFolder.locked);
    SetPolicyLock(kTraceBrowse, settings.TraceFolder.locked);
    SetPolicyLock(kLevel, settings.TraceSeverityLevel.locked);
    SetPolicyLock(kMaxSize, settings.TraceFileMaxSize.locked);
    SetPolicyLock(kMaxSizeSpin, settings.TraceFileMaxSize.locked);
    SetPolicyLock(kSubsystems, settings.TraceSubsystems.locked);
    SetPolicyLock(kCrashDump, settings.CreateCrashDump.locked);
    SetPolicyLock(kDumpFolder, settings.CrashDumpFolder.locked);
    SetPolicyLock(kDumpBrowse, settings.CrashDumpFolder.locked);
    enableTrace_ = ShownValue(settings.EnableTrace);
    traceFolder_ = ShownValue(settings.TraceFolder);
    level_ = ShownValue(settings.TraceSeverityLevel);
    maxSize_ = static_cast<int>(ShownValue(settings.TraceFileMaxSize));
    subsystems_ = ShownValue(settings.TraceSubsystems);
    crashDump_ = ShownValue(settings.CreateCrashDump);
    dumpFolder_ = ShownValue(settings.CrashDumpFolder);
    // Without a window the work ends here, and OnInitDialog does the same three steps later, after
    // it has added the level lines that SelectLevel searches.
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard guard(*this);
    SelectLevel();
    FillControls();
    UpdateEnabledState();
}

void COrvexSnapInTroubleshooting::StoreToSettings(Settings::BLSettings& settings) {
    if (m_hWnd != nullptr) ReadControls();
    // ReadControls already cuts the texts, but a page without a window skips it; this loop holds
    // loaded texts to the same limit.
    for (std::wstring* text : {&traceFolder_, &subsystems_, &dumpFolder_}) {
        if (text->size() > kTextLimit) text->resize(kTextLimit);
    }
    WriteOwnValue(settings.EnableTrace, shown_.EnableTrace.locked, enableTrace_);
    WriteOwnValue(settings.TraceFolder, shown_.TraceFolder.locked, traceFolder_);
    WriteOwnValue(settings.TraceSeverityLevel, shown_.TraceSeverityLevel.locked, level_);
    WriteOwnValue(settings.TraceFileMaxSize, shown_.TraceFileMaxSize.locked, maxSize_);
    WriteOwnValue(settings.TraceSubsystems, shown_.TraceSubsystems.locked, subsystems_);
    WriteOwnValue(settings.CreateCrashDump, shown_.CreateCrashDump.locked, crashDump_);
    WriteOwnValue(settings.CrashDumpFolder, shown_.CrashDumpFolder.locked, dumpFolder_);
}

// Returning false keeps the user on the page. The controls are read first because the checks below
// work on the members.
bool COrvexSnapInTroubleshooting::OnKillActive() {
    ReadControls();
    std::wstring unknown;
    // The list is checked even while tracing is switched off, unlike the folders below.
    if (!ValidateTraceSubsystems(subsystems_, &unknown)) {
        std::wstring text = LoadText(kUnknownSubsystemText);
        // The name is put in by replacement, not by formatting, so percent signs typed by the user
        // are taken literally. A text without the placeholder is shown unchanged.
        if (const auto at = text.find(L"%s"); at != std::wstring::npos) {
            text.replace(at, 2, unknown);
        }
        ShowTextBox(m_hWnd, text, MB_ICONWARNING);
        ::SetFocus(GetDlgItem(kSubsystems));
        return false;
    }
    // A folder is checked only while its option is on, so an unused one cannot hold the user here.
    // The first failure returns, so at most one message appears.
    if (enableTrace_ && !CheckFolder(kTraceFolder, traceFolder_)) return false;
    if (crashDump_ && !CheckFolder(kDumpFolder, dumpFolder_)) return false;
    return true;
}

// Checks the normalized form of the folder. On success that form replaces both the member passed
// in and the edit's text; on failure neither changes, so the user can correct what was typed, with
// the focus on that edit.
bool COrvexSnapInTroubleshooting::CheckFolder(int id, std::wstring& folder) {
    const std::wstring normalized = NormalizeFolderPath(folder);
    bool passed = true;
    // Environment variables are refused first with their own message, and the validator is then
    // not run.
    if (ContainsEnvironmentVariable(normalized)) {
        ShowSystemVariablePathError(m_hWnd);
        passed = false;
    } else {
        using Validator = VLSTD::StringValidators::PathValidator<wchar_t>;
        Validator validator(Validator::kNoNetwork | Validator::kNoRelative | Validator::kNoMasks,
                            0);
        if (!validator.Validate(normalized)) {
            ShowPathError(m_hWnd, validator.errorCode());
            passed = false;
        }
    }
    if (!passed) {
        ::SetFocus(GetDlgItem(id));
        return false;
    }
    folder = normalized;
    // Setting the text raises EN_CHANGE although the user typed nothing; the guard spans the write
    // for that reason.
    ModifiedStateGuard guard(*this);
    SetDlgItemText(id, folder.c_str());
    return true;
}

bool COrvexSnapInTroubleshooting::StorePageData() {
    // The general page stores into this section too, so only this page's fields may be written
    // here.
    return StoreAppSection(
        m_hWnd, connection(), kCommonSection,
        std::function<void(Settings::BLSettings&)>(
            [this](Settings::BLSettings& settings) { StoreToSettings(settings); }));
}

bool COrvexSnapInTroubleshooting::ApplySettings() {
    return SendAppSection(m_hWnd, connection(), kCommonSection);
}

LRESULT COrvexSnapInTroubleshooting::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                                  BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    SendDlgItemMessage(kMaxSizeSpin, UDM_SETRANGE32, 1, 9999);
    for (int id : {kTraceFolder, kSubsystems, kDumpFolder}) {
        SendDlgItemMessage(id, EM_SETLIMITTEXT, kTextLimit);
    }
    for (const LevelLine& line : kLevels) {
        // The level is attached at the index the combo box returns, which need not be the order of
        // adding if the list is sorted. The temporary string lives until the call returns, and the
        // control keeps its own copy.
        const auto index = SendDlgItemMessage(
            kLevel, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(line.text).c_str()));
        SendDlgItemMessage(kLevel, CB_SETITEMDATA, static_cast<WPARAM>(index), line.level);
    }
    {
        ModifiedStateGuard guard(*this);
        SelectLevel();
        FillControls();
    }
    UpdateEnabledState();
    initialized_ = true;
    return TRUE;
}

// Looks for the level in the item data: level 1 selects the line with text 185. When no line
// carries the level, the selection is left alone.
void COrvexSnapInTroubleshooting::SelectLevel() {
    const auto count = SendDlgItemMessage(kLevel, CB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        if (SendDlgItemMessage(kLevel, CB_GETITEMDATA, static_cast<WPARAM>(i)) == level_) {
            SendDlgItemMessage(kLevel, CB_SETCURSEL, static_cast<WPARAM>(i));
            return;
        }
    }
}

void COrvexSnapInTroubleshooting::FillControls() {
    CheckDlgButton(kEnableTrace, enableTrace_ ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kTraceFolder, traceFolder_.c_str());
    detail::WriteEditInt(m_hWnd, kMaxSize, maxSize_);
    SetDlgItemText(kSubsystems, subsystems_.c_str());
    CheckDlgButton(kCrashDump, crashDump_ ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kDumpFolder, dumpFolder_.c_str());
}

void COrvexSnapInTroubleshooting::ReadControls() {
    enableTrace_ = IsDlgButtonChecked(kEnableTrace) == BST_CHECKED;
    traceFolder_ = ControlText(m_hWnd, kTraceFolder, kTextLimit);
    // No line selected (a stored level that matches none): the stored level stays.
    const auto selected = SendDlgItemMessage(kLevel, CB_GETCURSEL);
    if (selected != CB_ERR) {
        level_ = static_cast<LONG>(
            SendDlgItemMessage(kLevel, CB_GETITEMDATA, static_cast<WPARAM>(selected)));
    }
    // The same range as the spin control's, so a typed number obeys the limits of the arrows.
    maxSize_ = GetClampedInt(kMaxSize, 1, 9999);
    subsystems_ = ControlText(m_hWnd, kSubsystems, kTextLimit);
    crashDump_ = IsDlgButtonChecked(kCrashDump) == BST_CHECKED;
    dumpFolder_ = ControlText(m_hWnd, kDumpFolder, kTextLimit);
}

void COrvexSnapInTroubleshooting::UpdateEnabledState() {
    const bool trace = IsDlgButtonChecked(kEnableTrace) == BST_CHECKED;
    for (int id : {kTraceFolder, kTraceBrowse, kLevel, kMaxSize, kMaxSizeSpin, kSubsystems}) {
        EnableControl(id, trace);
    }
    // The dump controls depend on their own box only; tracing and crash dumps are switched
    // independently.
    const bool dump = IsDlgButtonChecked(kCrashDump) == BST_CHECKED;
    EnableControl(kDumpFolder, dump);
    EnableControl(kDumpBrowse, dump);
}

LRESULT COrvexSnapInTroubleshooting::OnMaxSizeChange(WORD, WORD, HWND, BOOL&) {
    GetClampedInt(kMaxSize, 1, 9999);
    if (initialized_) SetDirty(true);
    return 0;
}

LRESULT COrvexSnapInTroubleshooting::OnTextChange(WORD, WORD, HWND, BOOL&) {
    if (initialized_) SetDirty(true);
    return 0;
}

LRESULT COrvexSnapInTroubleshooting::OnCheckClicked(WORD, WORD, HWND, BOOL&) {
    UpdateEnabledState();
    if (initialized_) SetDirty(true);
    return 0;
}

LRESULT COrvexSnapInTroubleshooting::OnBrowse(WORD, WORD id, HWND, BOOL&) {
    // Serves both browse buttons: the trace button's id picks the trace title and edit, any other
    // id the dump ones.
    const bool trace = id == kTraceBrowse;
    std::wstring computer;
    // The name stays empty for a local or missing connection; otherwise the folder dialog is given
    // the connected computer's name.
    if (connection() && !connection()->IsLocal()) computer = connection()->GetComputerName();
    const std::wstring folder =
        BrowseForFolder(m_hWnd, LoadText(trace ? kTraceFolderTitle : kDumpFolderTitle), computer,
                        false, std::wstring());
    // An empty result leaves the edit and the page's state untouched.
    if (folder.empty()) return 0;
    // Only the edit changes here; traceFolder_ or dumpFolder_ follows at the next ReadControls,
    // and OnKillActive then checks the folder like a typed one.
    SetDlgItemText(trace ? kTraceFolder : kDumpFolder, folder.c_str());
    SetDirty(true);
    return 0;
}

}  // namespace Orvex
