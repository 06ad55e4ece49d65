// A page that stands in for one of the application's pages or wizard pages not built yet: its
// own dialog template, which shows the dialog number. It stores and sends nothing.
#pragma once

#include "smart_property_page.h"

namespace Orvex {

class CStandInPage : public CSmartPropertyPage {
public:
    // Counters may be null; itemId and objectId are the sheet's key in the open-sheet registry
    // (item 0: none). finish: as the only page of a wizard, it offers Finish alone.
    CStandInPage(WORD dialogId, const ConnectionHolder& connection, int* cleanPages, int* pages,
                 int itemId, bool finish = false, const GUID& objectId = GUID_NULL);

    bool OnSetActive() override;
    // True at once: there is nothing to store or send.
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    WORD dialogId() const noexcept { return dialogId_; }

private:
    WORD dialogId_;
    bool finish_;
};

// Runs a wizard of the stand-in page of dialogId modally over owner; the sheet's result.
INT_PTR RunStandInWizard(HWND owner, const ConnectionHolder& connection, WORD dialogId);

}  // namespace Orvex
