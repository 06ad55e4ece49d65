// The wizard page kit.
#include "wizard_pages.h"

#include "consolesnap/module.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"
#include "user/window.h"

namespace Orvex {

namespace {

// Implements the wizard pages on top of the Windows property sheet. A page passes its own address
// to the sheet in its page description, binds to its window on WM_INITDIALOG and then answers the
// sheet's notifications through virtual methods that set the buttons and the reaction to Cancel.
// Interior and welcome pages turn a confirmed Cancel into WM_WIZARD_CANCEL for the sheet and
// refuse the close itself. A progress page starts the sheet's operation as its dialog initialises.
// Fonts and bitmaps made here belong to the page or header object that made them.
constexpr UINT kCaptionText = 141;
constexpr UINT kExportCancelText = 601;
constexpr UINT kImportCancelText = 602;
constexpr LONG kHeavyWeight = 900;
constexpr int kTitleControl = 493;
constexpr int kWarningIconControl = 494;
constexpr int kOutcomeIconControl = 500;
constexpr int kAnnounceControl = 505;
constexpr int kSubjectControl = 506;
constexpr WORD kSheetIcon = 213;

// The texts of one subject kind.
std::vector<UINT> SubjectTexts(int kind) {
    switch (kind) {
        case 0:
            return {610};
        case 1:
            return {605};
        case 2:
            return {606};
        case 3:
            return {609};
        case 4:
            return {607};
        case 5:
            return {608};
        case 6:
            return {613};
        case 7:
            return {749};
        case 8:
            // Kind 8 is the only one with two texts; they are those of kinds 9 and 10 together.
            return {827, 828};
        case 9:
            return {827};
        case 10:
            return {828};
        case 11:
            return {862};
        case 12:
            return {889};
        default:
            return {};
    }
}

void SetItemText(HWND dialog, int id, const std::wstring& text) {
    const HWND item = ::GetDlgItem(dialog, id);
    if (item != nullptr) ::SetWindowTextW(item, text.c_str());
}

// A null instance makes LoadIconW return a shared system icon, which nobody has to destroy.
void SetSystemIcon(HWND dialog, int id, LPCWSTR icon) {
    const HWND item = ::GetDlgItem(dialog, id);
    if (item == nullptr) return;
    ::SendMessageW(item, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, icon)), 0);
}

// Disables the sheet's Cancel button; false when the sheet or the button is missing.
bool DisableSheetCancel(HWND sheet) {
    if (sheet == nullptr) return false;
    const HWND cancel = ::GetDlgItem(sheet, IDCANCEL);
    if (cancel == nullptr) return false;
    ::EnableWindow(cancel, FALSE);
    return true;
}

}  // namespace

std::wstring SubjectText(const std::vector<int>& subjects) {
    std::wstring text;
    // Flags rather than a test for empty text decide on the breaks, so an empty entry still takes
    // up a line. Kinds {8, 0} give texts 827, 828 and 610 on three lines; {0, 99, 1} gives 610, a
    // blank line and 605.
    bool first = true;
    for (const int kind : subjects) {
        std::wstring line;
        bool firstText = true;
        for (const UINT id : SubjectTexts(kind)) {
            if (!firstText) line += L'\n';
            line += LoadText(id);
            firstText = false;
        }
        if (!first) text += L'\n';
        text += line;
        first = false;
    }
    return text;
}

// ---- WizardPage

WizardPage::WizardPage(WORD dialogId) : dialogId_(dialogId) {
    m_psp.dwSize = sizeof m_psp;
    // PSP_USECALLBACK is what makes the sheet call PageCallback.
    m_psp.dwFlags = PSP_USECALLBACK;
    m_psp.hInstance = GetResourceInstance();
    m_psp.pszTemplate = MAKEINTRESOURCEW(dialogId);
    m_psp.pfnDlgProc = &WizardPage::StartPageProc;
    // StartPageProc finds the object through this address, so the page must stay where it is while
    // the sheet uses it; copying is deleted for the class.
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    m_psp.pfnCallback = &WizardPage::PageCallback;
}

WizardPage::~WizardPage() = default;

INT_PTR WizardPage::StartPageProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // Messages such as WM_SETFONT can arrive before WM_INITDIALOG, when no object is known yet;
    // FALSE leaves them to the default handling.
    if (message != WM_INITDIALOG) return FALSE;
    // For a property page, the lParam of WM_INITDIALOG points to the page description, whose own
    // lParam holds the object's address.
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    auto* self = reinterpret_cast<WizardPage*>(psp->lParam);
    return self->BindAndDispatch(hwnd, message, wparam, lparam);
}

// The result matters for PSPCB_CREATE, where 0 would prevent the page from being created.
UINT WizardPage::PageCallback(HWND, UINT, LPPROPSHEETPAGEW) noexcept { return 1; }

LRESULT WizardPage::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // Notifications from the page's child controls are passed on; only the sheet and the page
    // itself are answered here.
    if (header == nullptr || (header->hwndFrom != m_hWnd && header->hwndFrom != GetParent())) {
        handled = FALSE;
        return 0;
    }
    switch (header->code) {
        case PSN_SETACTIVE:
            // With -1 the sheet does not show this page and moves on to the next or previous one.
            return OnSetActive() ? 0 : -1;
        case PSN_QUERYCANCEL:
            return OnQueryCancelNotify();
        // Zero is the permissive answer: the page may be left, Back and Next follow the page order
        // and Finish closes the sheet. A page that needs more handles the code in its own message
        // map before chaining here, as ModeImportPage does for PSN_WIZNEXT.
        case PSN_KILLACTIVE:
        case PSN_APPLY:
        case PSN_RESET:
        case PSN_HELP:
        case PSN_WIZBACK:
        case PSN_WIZNEXT:
        case PSN_WIZFINISH:
        case PSN_TRANSLATEACCELERATOR:
        case PSN_QUERYINITIALFOCUS:
            return 0;
        default:
            handled = FALSE;
            return 0;
    }
}

// font is the calling page's member and receives the created font. With once set, the font derives
// from the dialog's font, is made on the first call and is shared by later controls. Without it,
// each call derives a new font from the control's current one. WM_SETFONT does not transfer
// ownership, so the page must keep the font while its controls use it and delete it in its
// destructor.
LRESULT WizardPage::SetWeightedFont(int id, LONG weight, HFONT& font, bool once) {
    const HWND control = GetDlgItem(id);
    if (control == nullptr) return 0;
    if (font == nullptr || !once) {
        const auto source =
            reinterpret_cast<HFONT>(::SendMessageW(once ? m_hWnd : control, WM_GETFONT, 0, 0));
        LOGFONTW description{};
        // A control on the system font answers WM_GETFONT with null, and GetObjectW reports a
        // failure by returning another size; both cases fall back to the stock GUI font.
        if (source == nullptr ||
            ::GetObjectW(source, sizeof description, &description) != sizeof description) {
            ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description);
        }
        description.lfWeight = weight;
        const HFONT made = ::CreateFontIndirectW(&description);
        // When no font can be made, the control and the stored font stay as they were.
        if (made == nullptr) return 0;
        if (font != nullptr) ::DeleteObject(font);
        font = made;
    }
    return ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

bool WizardPage::AskCancel() {
    return ::MessageBoxW(m_hWnd, GetCancelPromptText().c_str(), LoadText(kCaptionText).c_str(),
                         MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// ---- WizardSheetHeader

WizardSheetHeader::WizardSheetHeader(UINT titleText) : title_(LoadText(titleText)) {
    watermark_ = ::LoadBitmapW(GetResourceInstance(), MAKEINTRESOURCEW(169));
    header_ = ::LoadBitmapW(GetResourceInstance(), MAKEINTRESOURCEW(102));
}

WizardSheetHeader::~WizardSheetHeader() {
    if (watermark_ != nullptr) ::DeleteObject(watermark_);
    if (header_ != nullptr) ::DeleteObject(header_);
}

// The header receives plain pointers and handles, not copies, so this object must live as long as
// the sheet.
void WizardSheetHeader::ApplyTo(PROPSHEETHEADERW& header) const {
    header.pszCaption = title_.c_str();
    // PSH_PROPTITLE would decorate the caption with the word for properties, and PSH_WIZARD
    // selects the older wizard style in place of PSH_WIZARD97.
    header.dwFlags &= ~(PSH_PROPTITLE | PSH_WIZARD);
    header.dwFlags |=
        PSH_WIZARD97 | PSH_WATERMARK | PSH_HEADER | PSH_USEHBMWATERMARK | PSH_USEHBMHEADER;
    // Each bitmap field shares a union with a resource name; the PSH_USEHBM flags set above tell
    // the sheet to read handles.
    header.hbmWatermark = watermark_;
    header.hbmHeader = header_;
}

// ---- WizardInteriorProppageBase

WizardInteriorProppageBase::WizardInteriorProppageBase(WORD dialogId,
                                                       const std::wstring& headerTitle)
    : WizardPage(dialogId), headerTitle_(headerTitle) {
    m_psp.dwFlags |= PSP_USEHEADERTITLE;
    // The pointer goes to the member copy, because the constructor's argument may be a temporary
    // such as a LoadText result.
    m_psp.pszHeaderTitle = headerTitle_.c_str();
}

WizardInteriorProppageBase::~WizardInteriorProppageBase() {
    if (heavyFont_ != nullptr) ::DeleteObject(heavyFont_);
}

bool WizardInteriorProppageBase::OnSetActive() {
    PropSheet_SetWizButtons(GetParent(), PSWIZB_BACK | PSWIZB_NEXT);
    return true;
}

bool WizardInteriorProppageBase::OnQueryCancel() {
    // Posting lets this notification return before the sheet changes pages. The result is false
    // even after OK, so OnQueryCancelNotify answers 1 and the sheet stays open to show its cancel
    // page.
    if (AskCancel()) ::PostMessageW(GetParent(), WM_WIZARD_CANCEL, 0, 0);
    return false;
}

LRESULT WizardInteriorProppageBase::MakeControlHeavy(int id) {
    return SetWeightedFont(id, kHeavyWeight, heavyFont_, false);
}

// ---- WizardWelcomeProppageBase

WizardWelcomeProppageBase::WizardWelcomeProppageBase(WORD dialogId) : WizardPage(dialogId) {
    // In a Wizard97 sheet this flag makes an exterior page, shown without the header band and with
    // the watermark.
    m_psp.dwFlags |= PSP_HIDEHEADER;
}

WizardWelcomeProppageBase::~WizardWelcomeProppageBase() {
    if (boldFont_ != nullptr) ::DeleteObject(boldFont_);
}

bool WizardWelcomeProppageBase::OnSetActive() {
    PropSheet_SetWizButtons(GetParent(), PSWIZB_NEXT);
    return true;
}

LRESULT WizardWelcomeProppageBase::OnQueryCancelNotify() {
    // Unlike on interior pages, the message is sent, so the sheet has handled it before this
    // notification returns.
    if (AskCancel()) ::SendMessageW(GetParent(), WM_WIZARD_CANCEL, 0, 0);
    return 1;
}

void WizardWelcomeProppageBase::MakeControlBold(int id) {
    SetWeightedFont(id, FW_BOLD, boldFont_, true);
}

void WizardWelcomeProppageBase::FillSubjectText() {
    SetItemText(m_hWnd, kSubjectControl, SubjectText(subjects_));
}

LRESULT WizardWelcomeProppageBase::OnInitDialog() {
    const HWND sheet = GetParent();
    ::SendMessageW(sheet, WM_WIZARD_CENTER, 0, 0);
    FillSubjectText();
    // The buttons are children of the sheet, not of the page, so their ids are looked up there.
    SetItemText(sheet, IDCANCEL, LoadText(663));
    SetItemText(sheet, ID_WIZNEXT, LoadText(659));
    SetItemText(sheet, ID_WIZBACK, LoadText(660));
    SetItemText(sheet, ID_WIZFINISH, LoadText(661));
    // LoadIconW returns a shared icon, so it is not destroyed here; if it is missing, the sheet
    // keeps the icon it has.
    const HICON icon = ::LoadIconW(GetResourceInstance(), MAKEINTRESOURCEW(kSheetIcon));
    if (icon != nullptr) {
        ::SendMessageW(sheet, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageW(sheet, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    return 0;
}

LRESULT ExportSettingsWelcomeProppage::OnInitDialog() {
    WizardWelcomeProppageBase::OnInitDialog();
    SetItemText(m_hWnd, kAnnounceControl, LoadText(subjects().empty() ? 603 : 611));
    MakeControlBold(kTitleControl);
    return 0;
}

std::wstring ExportSettingsWelcomeProppage::GetCancelPromptText() const {
    return LoadText(kExportCancelText);
}

LRESULT ImportSettingsWelcomeProppage::OnInitDialog() {
    WizardWelcomeProppageBase::OnInitDialog();
    // An import sheet with subjects {9} shows text 612 here and text 827 in the subject control;
    // without subjects, the announcement is text 604.
    SetItemText(m_hWnd, kAnnounceControl, LoadText(subjects().empty() ? 604 : 612));
    MakeControlBold(kTitleControl);
    SetSystemIcon(m_hWnd, kWarningIconControl, IDI_WARNING);
    return 0;
}

std::wstring ImportSettingsWelcomeProppage::GetCancelPromptText() const {
    return LoadText(kImportCancelText);
}

// ---- WizardFinishProppageBase

WizardFinishProppageBase::WizardFinishProppageBase(WORD dialogId) : WizardPage(dialogId) {
    m_psp.dwFlags |= PSP_HIDEHEADER;
}

WizardFinishProppageBase::~WizardFinishProppageBase() {
    if (boldFont_ != nullptr) ::DeleteObject(boldFont_);
}

bool WizardFinishProppageBase::OnSetActive() {
    PropSheet_SetWizButtons(GetParent(), PSWIZB_FINISH);
    return true;
}

void WizardFinishProppageBase::MakeControlBold(int id) {
    SetWeightedFont(id, FW_BOLD, boldFont_, true);
}

LRESULT WizardFinishProppageBase::OnInitDialog() {
    SetSystemIcon(m_hWnd, kOutcomeIconControl, GetPageIcon());
    return 0;
}

LRESULT OutcomeProppage::OnInitDialog() {
    WizardFinishProppageBase::OnInitDialog();
    MakeControlBold(kTitleControl);
    // Only cancel pages go on to disable Cancel. Their result is 0 when the button was disabled
    // and 1 when the sheet or the button was not found.
    if (!cancelPage_) return 0;
    return DisableSheetCancel(GetParent()) ? 0 : 1;
}

ExportSettingsFinishProppage::ExportSettingsFinishProppage()
    : OutcomeProppage(347, IDI_INFORMATION, false) {}
ExportSettingsWarningProppage::ExportSettingsWarningProppage()
    : OutcomeProppage(356, IDI_WARNING, false) {}
ExportSettingsErrorProppage::ExportSettingsErrorProppage()
    : OutcomeProppage(353, IDI_ERROR, false) {}
ExportSettingsCancelProppage::ExportSettingsCancelProppage()
    : OutcomeProppage(368, IDI_INFORMATION, true) {}
ImportSettingsFinishProppage::ImportSettingsFinishProppage()
    : OutcomeProppage(349, IDI_INFORMATION, false) {}
ImportSettingsWarningProppage::ImportSettingsWarningProppage()
    : OutcomeProppage(357, IDI_WARNING, false) {}
ImportSettingsErrorProppage::ImportSettingsErrorProppage()
    : OutcomeProppage(354, IDI_ERROR, false) {}
ImportSettingsCancelProppage::ImportSettingsCancelProppage()
    : OutcomeProppage(369, IDI_INFORMATION, true) {}

// ---- progress pages

ProgressProppageBase::ProgressProppageBase(WORD dialogId, const std::wstring& headerTitle,
                                           WizardRun* sheet, UINT cancelPrompt)
    : WizardInteriorProppageBase(dialogId, headerTitle),
      sheet_(sheet),
      cancelPrompt_(cancelPrompt) {}

bool ProgressProppageBase::OnSetActive() {
    // No flags means neither Back nor Next is enabled, so the user cannot leave the page while the
    // operation runs.
    PropSheet_SetWizButtons(GetParent(), 0);
    return true;
}

LRESULT ProgressProppageBase::OnInitDialog() {
    // Cancel is disabled before the run starts, so the button cannot interrupt it. Starting from
    // initialisation and not from OnSetActive ties the run to the creation of the page's window,
    // so activating the page again does not start it twice. With a null sheet_ nothing starts.
    DisableSheetCancel(GetParent());
    if (sheet_ != nullptr) sheet_->StartRun();
    return 0;
}

std::wstring ProgressProppageBase::GetCancelPromptText() const { return LoadText(cancelPrompt_); }

// The export and import pages differ only in dialog, title and cancel text; the run itself comes
// from the sheet behind WizardRun.
ProgressExportProppage::ProgressExportProppage(WizardRun* sheet)
    : ProgressProppageBase(351, LoadText(561), sheet, kExportCancelText) {}

ProgressImportProppage::ProgressImportProppage(WizardRun* sheet)
    : ProgressProppageBase(352, LoadText(560), sheet, kImportCancelText) {}

}  // namespace Orvex
