// The stand-in page.
#include "stand_in_page.h"

#include "controls/property_sheet.h"
#include "user/window.h"

namespace Orvex {

CStandInPage::CStandInPage(WORD dialogId, const ConnectionHolder& connection, int* cleanPages,
                           int* pages, int itemId, bool finish, const GUID& objectId)
    : CSmartPropertyPage(dialogId, connection, cleanPages, pages, itemId, objectId),
      dialogId_(dialogId),
      finish_(finish) {}

bool CStandInPage::OnSetActive() {
    if (finish_) PropSheet_SetWizButtons(GetParent(), PSWIZB_FINISH);
    return CSmartPropertyPage::OnSetActive();
}

INT_PTR RunStandInWizard(HWND owner, const ConnectionHolder& connection, WORD dialogId) {
    auto* page = new CStandInPage(dialogId, connection, nullptr, nullptr, 0, true);
    HPROPSHEETPAGE pages[] = {page->Create()};
    if (pages[0] == nullptr) {
        delete page;
        return -1;
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_WIZARD;
    header.hwndParent = owner;
    header.nPages = 1;
    header.phpage = pages;
    return PropertySheetW(&header);
}

}  // namespace Orvex
