// The result page of the settings wizards: the report as a tree with the description of the
// selected line below it; Next leads to the outcome page the sheet's outcome chooses.
#pragma once

#include "report_items.h"
#include "result_tree_view.h"
#include "wizard_pages.h"

#include <string>

namespace Orvex {

class ResultProppage : public WizardInteriorProppageBase {
public:
    ResultProppage(const std::wstring& title, const std::wstring& headerTitle);

    BEGIN_MSG_MAP(ResultProppage)
    NOTIFY_HANDLER(1000, TVN_SELCHANGEDW, OnSelectionChanged)
    NOTIFY_CODE_HANDLER(PSN_WIZNEXT, OnWizardNextNotify)
    CHAIN_MSG_MAP(WizardInteriorProppageBase)
    END_MSG_MAP()

    // Next only.
    bool OnSetActive() override;
    LRESULT OnInitDialog() override;
    // The dialog id of the next page; 0 for the next in order.
    virtual int OnWizardNext() { return 0; }

    void SetItems(ResultReportItems items) { items_ = std::move(items); }
    const ResultReportItems& items() const noexcept { return items_; }

    int outcome = 0;

protected:
    // The Close item of the sheet's window menu, which the close box and Alt+F4 follow.
    void EnableSheetClose(bool enable);

private:
    LRESULT OnSelectionChanged(int, LPNMHDR header, BOOL&);
    LRESULT OnWizardNextNotify(int, LPNMHDR header, BOOL& handled);

    ResultReportItems items_;
    std::wstring title_;
    ResultTreeView tree_;
};

class ExportResultProppage : public ResultProppage {
public:
    ExportResultProppage();
    int OnWizardNext() override;
};

class ImportResultProppage : public ResultProppage {
public:
    ImportResultProppage();
    int OnWizardNext() override;
};

}  // namespace Orvex
