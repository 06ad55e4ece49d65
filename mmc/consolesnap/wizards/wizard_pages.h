// The page kit of the settings wizards: the interior, welcome and outcome page bases, the
// progress pages and the welcome and outcome pages of the export and import wizards. Pages talk
// to their sheet through window messages; they are members of their sheet, which outlives them.
#pragma once

#include "atl/window.h"
#include "gdi/wingdi.h"

#include "controls/property_sheet.h"
#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex {

// Sent by a welcome page when it initialises: the sheet centres itself once.
inline constexpr UINT WM_WIZARD_CENTER = WM_APP + 26;
// The user confirmed Cancel: the sheet switches to its cancel page.
inline constexpr UINT WM_WIZARD_CANCEL = WM_APP + 29;

// The texts of the welcome page's subject kinds joined by line breaks; an unknown kind adds an
// empty text.
std::wstring SubjectText(const std::vector<int>& subjects);

// A page of a runtime dialog id whose window binds to the object; the sheet never deletes it.
class WizardPage : public CDialogImplBase {
public:
    explicit WizardPage(WORD dialogId);
    ~WizardPage() override;
    WizardPage(const WizardPage&) = delete;
    WizardPage& operator=(const WizardPage&) = delete;

    BEGIN_MSG_MAP(WizardPage)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

    HPROPSHEETPAGE Create() { return CreatePropertySheetPageW(&m_psp); }
    PROPSHEETPAGEW* GetPageDescription() noexcept { return &m_psp; }
    WORD dialogId() const noexcept { return dialogId_; }

    // PSN_SETACTIVE: true accepts the page.
    virtual bool OnSetActive() = 0;
    // PSN_QUERYCANCEL: the notification's result (non-zero keeps the sheet open).
    virtual LRESULT OnQueryCancelNotify() = 0;
    // The page's question before it leaves the wizard; empty for none.
    virtual std::wstring GetCancelPromptText() const { return std::wstring(); }

protected:
    // Sets the font of control id with weight (once per page for the bold font); the result of
    // WM_SETFONT, 0 when the control is missing.
    LRESULT SetWeightedFont(int id, LONG weight, HFONT& font, bool once);
    // Shows the cancel question on the page; true when answered OK.
    bool AskCancel();

    PROPSHEETPAGEW m_psp{};

private:
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    static INT_PTR StartPageProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static UINT PageCallback(HWND hwnd, UINT message, LPPROPSHEETPAGEW page) noexcept;

    WORD dialogId_;
};

// An interior page: the wizard's header band with its title; Cancel asks and posts
// WM_WIZARD_CANCEL, never closing the sheet itself.
class WizardInteriorProppageBase : public WizardPage {
public:
    WizardInteriorProppageBase(WORD dialogId, const std::wstring& headerTitle);
    ~WizardInteriorProppageBase() override;

    BEGIN_MSG_MAP(WizardInteriorProppageBase)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialogMessage)
    CHAIN_MSG_MAP(WizardPage)
    END_MSG_MAP()

    // Back and Next.
    bool OnSetActive() override;
    // Asks; on OK posts WM_WIZARD_CANCEL. False: the sheet stays open.
    virtual bool OnQueryCancel();
    LRESULT OnQueryCancelNotify() override { return OnQueryCancel() ? 0 : 1; }
    virtual LRESULT OnInitDialog() { return 0; }
    // A heavy (900) copy of the control's font, replacing the page's previous one.
    LRESULT MakeControlHeavy(int id);

    const std::wstring& headerTitle() const noexcept { return headerTitle_; }

private:
    LRESULT OnInitDialogMessage(UINT, WPARAM, LPARAM, BOOL&) { return OnInitDialog(); }

    std::wstring headerTitle_;
    HFONT heavyFont_ = nullptr;
};

// An exterior welcome page: announces the subjects, sets the sheet's button texts and icon.
class WizardWelcomeProppageBase : public WizardPage {
public:
    explicit WizardWelcomeProppageBase(WORD dialogId);
    ~WizardWelcomeProppageBase() override;

    BEGIN_MSG_MAP(WizardWelcomeProppageBase)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialogMessage)
    CHAIN_MSG_MAP(WizardPage)
    END_MSG_MAP()

    // Next only.
    bool OnSetActive() override;
    // Asks; on OK sends WM_WIZARD_CANCEL; the sheet stays open either way.
    LRESULT OnQueryCancelNotify() override;
    virtual LRESULT OnInitDialog();
    void MakeControlBold(int id);
    void FillSubjectText();

    void SetSubjects(std::vector<int> subjects) { subjects_ = std::move(subjects); }
    const std::vector<int>& subjects() const noexcept { return subjects_; }

private:
    LRESULT OnInitDialogMessage(UINT, WPARAM, LPARAM, BOOL&) { return OnInitDialog(); }

    std::vector<int> subjects_;
    HFONT boldFont_ = nullptr;
};

// An exterior outcome page: its system icon, a bold title, Finish only; Cancel closes.
class WizardFinishProppageBase : public WizardPage {
public:
    explicit WizardFinishProppageBase(WORD dialogId);
    ~WizardFinishProppageBase() override;

    BEGIN_MSG_MAP(WizardFinishProppageBase)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialogMessage)
    CHAIN_MSG_MAP(WizardPage)
    END_MSG_MAP()

    bool OnSetActive() override;
    LRESULT OnQueryCancelNotify() override { return 0; }
    // The system icon of the page (IDI_...).
    virtual LPCWSTR GetPageIcon() const = 0;
    void MakeControlBold(int id);
    virtual LRESULT OnInitDialog();

private:
    LRESULT OnInitDialogMessage(UINT, WPARAM, LPARAM, BOOL&) { return OnInitDialog(); }

    HFONT boldFont_ = nullptr;
};

// The Wizard97 look of a settings wizard's sheet: the caption of a text, the watermark and
// header bitmaps (owned here, released with the object), the plain wizard flag cleared.
class WizardSheetHeader {
public:
    explicit WizardSheetHeader(UINT titleText);
    ~WizardSheetHeader();
    WizardSheetHeader(const WizardSheetHeader&) = delete;
    WizardSheetHeader& operator=(const WizardSheetHeader&) = delete;

    // Points the sheet's header at the caption and bitmaps, which outlive the sheet's run.
    void ApplyTo(PROPSHEETHEADERW& header) const;

private:
    std::wstring title_;
    HBITMAP watermark_ = nullptr;
    HBITMAP header_ = nullptr;
};

// What a progress page starts when it first initialises.
class WizardRun {
public:
    virtual ~WizardRun() = default;
    virtual void StartRun() = 0;
};

// A progress page: no buttons; its first initialisation disables the sheet's Cancel and starts
// the sheet's operation.
class ProgressProppageBase : public WizardInteriorProppageBase {
public:
    ProgressProppageBase(WORD dialogId, const std::wstring& headerTitle, WizardRun* sheet,
                         UINT cancelPrompt);

    bool OnSetActive() override;
    LRESULT OnInitDialog() override;
    std::wstring GetCancelPromptText() const override;

private:
    WizardRun* sheet_;
    UINT cancelPrompt_;
};

class ProgressExportProppage : public ProgressProppageBase {
public:
    explicit ProgressExportProppage(WizardRun* sheet);
};

class ProgressImportProppage : public ProgressProppageBase {
public:
    explicit ProgressImportProppage(WizardRun* sheet);
};

class ExportSettingsWelcomeProppage : public WizardWelcomeProppageBase {
public:
    ExportSettingsWelcomeProppage() : WizardWelcomeProppageBase(170) {}
    LRESULT OnInitDialog() override;
    std::wstring GetCancelPromptText() const override;
};

class ImportSettingsWelcomeProppage : public WizardWelcomeProppageBase {
public:
    ImportSettingsWelcomeProppage() : WizardWelcomeProppageBase(348) {}
    LRESULT OnInitDialog() override;
    std::wstring GetCancelPromptText() const override;
};

// An outcome page with a fixed icon; cancel pages also disable the sheet's Cancel.
class OutcomeProppage : public WizardFinishProppageBase {
public:
    OutcomeProppage(WORD dialogId, LPCWSTR icon, bool cancelPage)
        : WizardFinishProppageBase(dialogId), icon_(icon), cancelPage_(cancelPage) {}
    LPCWSTR GetPageIcon() const override { return icon_; }
    LRESULT OnInitDialog() override;

private:
    LPCWSTR icon_;
    bool cancelPage_;
};

class ExportSettingsFinishProppage : public OutcomeProppage {
public:
    ExportSettingsFinishProppage();
};
class ExportSettingsWarningProppage : public OutcomeProppage {
public:
    ExportSettingsWarningProppage();
};
class ExportSettingsErrorProppage : public OutcomeProppage {
public:
    ExportSettingsErrorProppage();
};
class ExportSettingsCancelProppage : public OutcomeProppage {
public:
    ExportSettingsCancelProppage();
};
class ImportSettingsFinishProppage : public OutcomeProppage {
public:
    ImportSettingsFinishProppage();
};
class ImportSettingsWarningProppage : public OutcomeProppage {
public:
    ImportSettingsWarningProppage();
};
class ImportSettingsErrorProppage : public OutcomeProppage {
public:
    ImportSettingsErrorProppage();
};
class ImportSettingsCancelProppage : public OutcomeProppage {
public:
    ImportSettingsCancelProppage();
};

}  // namespace Orvex
