// "Шаблоны": the settings templates of one task type, to refresh, look at and delete; and the
// read-only sheet of one template with its name, description and settings tree.
#pragma once

#include "smart_property_page.h"

#include "datastruct/task_settings_template.h"
#include "localizer/general_localizer.h"
#include "wtl/property_sheet.h"

#include "com/variant.h"
#include "controls/list_view.h"
#include "mmc/mmc.h"
#include "user/controls.h"
#include "user/message.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <string>

namespace Orvex {

using TemplatePtr = boost::shared_ptr<Settings::TaskSettingsTemplate>;

class CTemplatesPage : public CSmartPropertyPage {
public:
    // itemId: the page's sheet in the open-sheet registry.
    CTemplatesPage(const ConnectionHolder& connection, int taskType, int itemId = 0);

    BEGIN_MSG_MAP(CTemplatesPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    NOTIFY_HANDLER(472, LVN_ITEMCHANGED, OnItemChanged)
    NOTIFY_HANDLER(472, NM_DBLCLK, OnDoubleClick)
    COMMAND_HANDLER(474, BN_CLICKED, OnRefresh)
    COMMAND_HANDLER(473, BN_CLICKED, OnView)
    COMMAND_HANDLER(208, BN_CLICKED, OnDelete)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    int GetHelpTopic() override;
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

    // Replaces the templates with the list of the VARIANT (none when it does not read) and
    // refills the list while the window exists.
    void SetTemplates(const VARIANT& templates);
    const Settings::TaskSettingsTemplateList& templates() const noexcept { return templates_; }
    // The folder the template sheet's settings texts are read from (by default the snap-in's).
    void SetTextFolder(std::wstring folder) { textFolder_ = std::move(folder); }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnItemChanged(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnDoubleClick(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnRefresh(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnView(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDelete(WORD code, WORD id, HWND control, BOOL& handled);

    void FillList();
    void FitColumn();
    void UpdateButtons();
    // The fetch of the templates under the wait dialog; false after its failure was shown.
    bool Refresh();
    void ViewTemplate(int row);

    int taskType_;
    Settings::TaskSettingsTemplateList templates_;
    int columnWidth_ = 200;
    std::wstring textFolder_;
};

// A page of the template sheet: it keeps the template and its task type and changes nothing.
class CTemplSheetPage : public CSmartPropertyPage {
public:
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

protected:
    CTemplSheetPage(WORD dialogId, const ConnectionHolder& connection, TemplatePtr settingsTemplate,
                    int taskType);

    TemplatePtr template_;
    int taskType_;
};

// "Общие" of a template: its name and description.
class CTemplGeneralPage : public CTemplSheetPage {
public:
    CTemplGeneralPage(const ConnectionHolder& connection, TemplatePtr settingsTemplate,
                      int taskType);

    BEGIN_MSG_MAP(CTemplGeneralPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    int GetHelpTopic() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    std::wstring name_;
    std::wstring description_;
};

// "Параметры" of a template: its settings as a readable tree, by task type.
class CTemplParamPage : public CTemplSheetPage {
public:
    // Throws std::runtime_error when no localization library loads from the folder.
    CTemplParamPage(const ConnectionHolder& connection, TemplatePtr settingsTemplate, int taskType,
                    const std::wstring& folder);

    BEGIN_MSG_MAP(CTemplParamPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    int GetHelpTopic() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    std::unique_ptr<ScanSettingsTreeWriter> writer_;
};

// The modal sheet of one template, captioned with its name, without Apply and help buttons.
// Without a localization library in the folder it holds the general page alone (logged).
class CTemplPropSheet : public CPropertySheetImpl<CTemplPropSheet> {
public:
    CTemplPropSheet(const ConnectionHolder& connection, TemplatePtr settingsTemplate, int taskType,
                    const std::wstring& folder);
    ~CTemplPropSheet() override;

    int pageCount() const noexcept { return param_ ? 2 : 1; }

private:
    std::wstring title_;
    std::unique_ptr<CTemplGeneralPage> general_;
    std::unique_ptr<CTemplParamPage> param_;
};

// Fetches the task type's templates under the wait dialog and adds the templates page holding
// them to the sheet; after a failed fetch, the error page with failure's text of the HRESULT.
HRESULT AddTemplatesPage(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                         int taskType, int itemId,
                         const std::function<std::wstring(HRESULT)>& failure);

// The folder of the loaded snap-in module with a trailing "\"; "\" alone when it is not loaded.
std::wstring SnapInTextFolder();

}  // namespace Orvex
