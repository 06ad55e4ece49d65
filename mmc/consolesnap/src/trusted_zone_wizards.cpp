// The trusted-zone import and export wizards.
#include "trusted_zone_wizards.h"

#include "trusted_zone_texts.h"

#include "consolesnap/module.h"
#include "settings/app_settings_ser.h"
#include "settings/settings_holder.h"
#include "settings_export/xml_settings_extractor.h"
#include "tool/system/mmfile.h"

#include "user/common_dialogs.h"
#include "user/controls.h"
#include "user/message_box.h"

#include <exception>

namespace Orvex {

namespace {

constexpr UINT kCancelQuestionText = 602;
constexpr UINT kModeTitleText = 123;
constexpr UINT kFileTitleText = 3301;
constexpr UINT kFinishTitleText = 3302;
constexpr UINT kImportedText = 3303;
constexpr UINT kNotReadText = 3304;
constexpr UINT kFilesFilterText = 3305;
// CheckRadioButton takes these two as the first and last id of the group, so they have to stay its
// ends.
constexpr int kReplaceRadio = 566;
constexpr int kAddRadio = 567;

// The page on which the user names the settings file.
class ImportFilePage : public TrustedZoneWizardPage {
public:
    explicit ImportFilePage(TrustedZoneImportPropertySheet* sheet)
        : TrustedZoneWizardPage(3620, kFileTitleText), sheet_(sheet) {}

    BEGIN_MSG_MAP(ImportFilePage)
    COMMAND_HANDLER(1002, BN_CLICKED, OnBrowse)
    CHAIN_MSG_MAP(TrustedZoneWizardPage)
    END_MSG_MAP()

    bool OnSetActive() override {
        // The first page offers no Back button.
        PropSheet_SetWizButtons(GetParent(), PSWIZB_NEXT);
        return TrustedZoneWizardPage::OnSetActive();
    }
    bool OnWizardNext() override {
        // The file is read on Next, so a bad one keeps the user here to name another, and the
        // later pages are reached only with a record loaded.
        if (sheet_->LoadFile(ItemText(m_hWnd, 1001))) return true;
        ShowErrorText(m_hWnd, kNotReadText);
        return false;
    }

private:
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&) {
        // The filter is a label and a pattern, each ended by NUL, then one more NUL. The NULs are
        // added as single characters because an appended literal would end at its first NUL.
        const std::wstring filter = LoadText(kFilesFilterText) + L'\0' + L"*.xml" + L'\0' + L'\0';
        const std::wstring path =
            ChooseFile(m_hWnd, filter, std::wstring(),
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
        // A cancelled dialog gives an empty path, and whatever was typed in the field stays.
        if (!path.empty()) SetDlgItemText(1001, path.c_str());
        return 0;
    }

    TrustedZoneImportPropertySheet* sheet_;
};

// The last page: what was imported.
class ImportFinishPage : public TrustedZoneWizardPage {
public:
    ImportFinishPage() : TrustedZoneWizardPage(3623, kFinishTitleText) {}

    bool OnSetActive() override {
        SetDlgItemText(1001, LoadText(kImportedText).c_str());
        PropSheet_SetWizButtons(GetParent(), PSWIZB_BACK | PSWIZB_FINISH);
        return TrustedZoneWizardPage::OnSetActive();
    }
};

}  // namespace

// The base gets an empty connection; the pages reach their data through the sheet, which holds the
// real one.
TrustedZoneWizardPage::TrustedZoneWizardPage(WORD dialogId, UINT titleText)
    : CSmartPropertyPage(dialogId, ConnectionHolder(), nullptr, nullptr, 0, GUID_NULL),
      titleText_(titleText) {}

std::wstring TrustedZoneWizardPage::CancelQuestion() const { return LoadText(kCancelQuestionText); }

// Handles the sheet's Next, Finish and cancel query. Other notifications leave handled FALSE, so
// the message map passes them on to CSmartPropertyPage.
LRESULT TrustedZoneWizardPage::OnWizardNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    handled = FALSE;
    if (header == nullptr || header->hwndFrom != GetParent()) return 0;
    switch (header->code) {
        case PSN_WIZNEXT:
            handled = TRUE;
            // The sheet's answers differ by notification: after Next 0 moves on and -1 stays,
            // while after Finish 0 closes and a nonzero value keeps the wizard open.
            return OnWizardNext() ? 0 : -1;
        case PSN_WIZFINISH:
            handled = TRUE;
            return OnWizardFinish() ? 0 : 1;
        case PSN_QUERYCANCEL: {
            handled = TRUE;
            const int answer = ShowTextBox(m_hWnd, CancelQuestion(), MB_OKCANCEL | MB_ICONQUESTION);
            // TRUE refuses the cancel, so an answer other than OK keeps the wizard open. On OK the
            // message is posted, not sent, and so is handled after this notification has returned.
            if (answer != IDOK) return TRUE;
            ::PostMessageW(GetParent(), WM_WIZARD_CANCEL, 0, 0);
            return FALSE;
        }
        default:
            return 0;
    }
}

ModeImportPage::ModeImportPage(TrustedZoneImportPropertySheet* sheet)
    : TrustedZoneWizardPage(619, kModeTitleText), sheet_(sheet) {}

bool ModeImportPage::OnSetActive() {
    PropSheet_SetWizButtons(GetParent(), PSWIZB_BACK | PSWIZB_NEXT);
    TrustedZoneWizardPage::OnSetActive();
    return true;
}

// The page's own map entry takes WM_INITDIALOG before the chain to the base, so the base handler
// is called by hand.
LRESULT ModeImportPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    CheckRadioButton(kReplaceRadio, kAddRadio, mode_ == 0 ? kReplaceRadio : kAddRadio);
    return TRUE;
}

// The choice is copied to the sheet, where the caller reads it after the wizard has closed. The
// page keeps it as well, to set the radio buttons when its dialog is created.
bool ModeImportPage::OnWizardNext() {
    mode_ = IsDlgButtonChecked(kAddRadio) == BST_CHECKED ? 1 : 0;
    if (sheet_ != nullptr) sheet_->SetMode(mode_);
    return true;
}

TrustedZoneImportPropertySheet::TrustedZoneImportPropertySheet(const ConnectionHolder& connection)
    : connection_(connection) {}

void TrustedZoneImportPropertySheet::AddPages() {
    // DoModal calls this again, so pages added earlier by the caller must not be doubled.
    if (!pages_.empty()) return;
    pages_ = {new ImportFilePage(this), new ModeImportPage(this), new ImportFinishPage()};
}

// Maps the file, parses it and takes section 6. Failures arrive as exceptions and end in the one
// catch, so the file page needs to handle a single false. settings_ is assigned after all steps
// have succeeded; a failed second try leaves the record of the first, with outcome 2.
bool TrustedZoneImportPropertySheet::LoadFile(const std::wstring& path) {
    try {
        const winapi::MemoryMappedFile file(path);
        const std::vector<unsigned char> bytes(file.Data(), file.Data() + file.Size());
        const auto extractor = CreateXmlSettingsChecker();
        extractor->Load(0, bytes);
        const auto holder = extractor->GetAppSettings(6);
        const auto* zone =
            dynamic_cast<const Settings::AppSettingsHolder<Settings::TrustedZoneSettings>*>(
                holder.get());
        // Null stands both for a missing section and for a holder of another record type; throwing
        // sends both down the same path as an unreadable file.
        if (zone == nullptr) throw std::runtime_error("no trusted zone");
        settings_ = zone->record();
        outcome_ = 0;
        return true;
    } catch (const std::exception&) {
        outcome_ = 2;
        return false;
    }
}

INT_PTR TrustedZoneImportPropertySheet::DoModal(HWND owner) {
    AddPages();
    std::vector<HPROPSHEETPAGE> handles;
    for (CSmartPropertyPage* page : pages_) {
        HPROPSHEETPAGE handle = page->Create();
        // Without a handle the sheet cannot take the page over, so it is deleted here and the
        // wizard runs with the others.
        if (handle == nullptr) {
            delete page;
            continue;
        }
        handles.push_back(handle);
    }
    // Emptied before the wizard runs, so the list keeps no pointers to pages it no longer manages,
    // and another DoModal builds new ones.
    pages_.clear();
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE is not set, so the header is read as holding handles, which is what phpage
    // points to.
    header.dwFlags = PSH_WIZARD;
    header.hwndParent = owner;
    header.nPages = static_cast<UINT>(handles.size());
    header.phpage = handles.data();
    const INT_PTR result = PropertySheetW(&header);
    // PropertySheetW returns 0 for a cancel and -1 for a failure; both count as cancelled.
    if (result <= 0) cancelled_ = true;
    return result;
}

}  // namespace Orvex
