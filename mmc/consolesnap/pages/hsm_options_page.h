// The page "Tiered storage" of the tiered-storage sheet: how files of a hierarchical storage
// system are recognised.
#pragma once

#include "smart_property_page.h"

#include "settings/common_settings.h"

#include "user/controls.h"

namespace Orvex {

// The radio index (0 to 3) of a stored action type; -1 for a value without one.
int HsmIndexOfActionType(LONG actionType);
// The action type stored for a radio index; 1 ("No HSM system") for any other index.
LONG HsmActionTypeOfIndex(int index);

class CHSMOptionsPage : public CSmartPropertyPage {
public:
    CHSMOptionsPage(const ConnectionHolder& connection, int* cleanPages, int* pages);

    BEGIN_MSG_MAP(CHSMOptionsPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(576, 579, OnRadioClicked)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void LoadFromSettings(const Settings::HSMSettings& settings);
    void StoreToSettings(Settings::HSMSettings& settings);

    int GetHelpTopic() override { return 28122; }
    bool StorePageData() override;
    bool ApplySettings() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRadioClicked(WORD code, WORD id, HWND control, BOOL& handled);

    void CheckIndex();

    int index_ = 0;
    bool locked_ = false;
};

}  // namespace Orvex
