// The settings file pages of the wizards: an edit box for the path, Browse with the file dialog,
// and the sheet's check when the user presses Next.
#pragma once

#include "wizard_pages.h"

#include "user/common_dialogs.h"
#include "user/controls.h"

#include <string>

namespace Orvex {

// What the export path page asks of its sheet on Next: true to go on.
class ExportFileOpener {
public:
    virtual ~ExportFileOpener() = default;
    virtual bool OpenExportFile(const std::wstring& path) = 0;
};

// What the import path pages ask of their sheet on Next: true to go on.
class ImportFileChecker {
public:
    virtual ~ImportFileChecker() = default;
    virtual bool CheckImportFile(const std::wstring& path) = 0;
};

class ChoosePathProppageBase : public WizardInteriorProppageBase {
public:
    ChoosePathProppageBase(WORD dialogId, const std::wstring& headerTitle, UINT cancelPrompt);

    BEGIN_MSG_MAP(ChoosePathProppageBase)
    COMMAND_HANDLER(208, BN_CLICKED, OnBrowse)
    COMMAND_HANDLER(496, EN_CHANGE, OnPathChanged)
    NOTIFY_CODE_HANDLER(PSN_WIZNEXT, OnWizardNextNotify)
    CHAIN_MSG_MAP(WizardInteriorProppageBase)
    END_MSG_MAP()

    // Back, and Next when there is a path.
    bool OnSetActive() override;
    std::wstring GetCancelPromptText() const override;

    // 0 to go on, -1 to stay.
    virtual int OnWizardNext() = 0;
    virtual DWORD GetFileDialogFlags() const = 0;
    // The dialog function's answer on the filled structure.
    virtual BOOL ShowFileDialog(OPENFILENAMEW& dialog) = 0;
    virtual std::wstring NormalizePath(const std::wstring& path) const = 0;
    virtual std::wstring BuildFilter() const = 0;

    const std::wstring& path() const noexcept { return path_; }

protected:
    // The file dialog; false (path unchanged) when cancelled or failed.
    bool FileDialog(std::wstring& chosen);

private:
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);
    LRESULT OnPathChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnWizardNextNotify(int, LPNMHDR header, BOOL& handled);
    void PathChanged();

    std::wstring path_;
    std::wstring filter_;
    UINT cancelPrompt_;
};

class ChooseExportPathProppage : public ChoosePathProppageBase {
public:
    explicit ChooseExportPathProppage(ExportFileOpener* sheet);

    int OnWizardNext() override;
    DWORD GetFileDialogFlags() const override;
    BOOL ShowFileDialog(OPENFILENAMEW& dialog) override;
    // ".xml" appended when the last four characters are not ".xml" (also for shorter texts).
    std::wstring NormalizePath(const std::wstring& path) const override;
    std::wstring BuildFilter() const override;

private:
    ExportFileOpener* sheet_;
};

class ChooseImportPathProppage : public ChoosePathProppageBase {
public:
    explicit ChooseImportPathProppage(ImportFileChecker* sheet);

    BEGIN_MSG_MAP(ChooseImportPathProppage)
    CHAIN_MSG_MAP(ChoosePathProppageBase)
    END_MSG_MAP()

    LRESULT OnInitDialog() override;
    int OnWizardNext() override;
    DWORD GetFileDialogFlags() const override;
    BOOL ShowFileDialog(OPENFILENAMEW& dialog) override;
    std::wstring NormalizePath(const std::wstring& path) const override { return path; }
    std::wstring BuildFilter() const override;

private:
    ImportFileChecker* sheet_;
};

// The import path page without the warning about running tasks; with flag 0 the closing line
// reads text 830.
class ChooseImportPathProppageWithoutText : public ChooseImportPathProppage {
public:
    ChooseImportPathProppageWithoutText(ImportFileChecker* sheet, int flag)
        : ChooseImportPathProppage(sheet), flag_(flag) {}
    LRESULT OnInitDialog() override;

private:
    int flag_;
};

}  // namespace Orvex
