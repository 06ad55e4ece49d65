// The dialog "Свойства шаблона" that names a new settings template, offering the task's
// existing names to overwrite.
#pragma once

#include "smart_dialog.h"

#include "datastruct/task_settings_template.h"

#include "user/controls.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex::TreePane {

class CAddTemplateDlg : public CSmartDialog {
public:
    using Templates = std::vector<boost::shared_ptr<Settings::TaskSettingsTemplate>>;
    CAddTemplateDlg(LONG taskType, const Templates& templates);

    BEGIN_MSG_MAP(CAddTemplateDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(276, CBN_SELENDOK, OnNameChosen)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    // 11129 on access, 82104 NetApp, 14435 otherwise.
    int GetHelpTopic() override;
    // The name and description after IDOK.
    void GetResult(std::wstring& name, std::wstring& description) const;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNameChosen(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    std::wstring name_;
    std::wstring description_;
    LONG taskType_;
    Templates templates_;
};

}  // namespace Orvex::TreePane
