// The settings templates page and the template sheet.
#include "templates_page.h"

#include "error_page.h"
#include "sheet_pages.h"
#include "statistics_list.h"
#include "trusted_zone_texts.h"
#include "wait_dialog.h"

#include "basalt/serialization/stldt_container.h"
#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/task_settings_template_ser.h"
#include "logging/log_manager.h"
#include "settings/field_ser.h"
#include "settings/scan_settings_ser.h"

#include "controls/tree_view.h"
#include "kernel/module_loader.h"
#include "kernel/process.h"
#include "user/message_box.h"
#include "user/system_metrics.h"
#include "user/window.h"

#include <algorithm>
#include <exception>

namespace Orvex {

namespace {

// Shows the settings templates of one task type in a property page and opens a read-only sheet for
// a chosen one. Each fetch or delete runs under a modal wait dialog, after which the outcome is
// read from the connection's service state cache under the task type. The page keeps the fetched
// list in templates_, and each list row carries its index there in lParam, so the two must be
// refilled together. Viewing passes the shared template to a sheet with a general page and a
// parameters page, the second decoding the stored bytes into a tree.
constexpr WORD kTemplatesDialog = 298;
constexpr WORD kGeneralDialog = 299;
constexpr WORD kParamDialog = 300;
constexpr int kList = 472;
constexpr int kRefresh = 474;
constexpr int kView = 473;
constexpr int kDelete = 208;
constexpr int kNameEdit = 225;
constexpr int kDescriptionEdit = 226;
constexpr int kTree = 476;
constexpr UINT kNameColumnText = 469;
constexpr UINT kLoadFailedText = 165;
constexpr UINT kDeleteQuestion = 557;
constexpr UINT kDeleteFailedText = 472;
constexpr int kWaitLoadTypedData = 30;
constexpr int kWaitDeleteTemplate = 31;
constexpr int kOnAccess = 4097;
constexpr int kNetApp = 513;
constexpr int kOnDemand = 8193;
// The area type the template trees are written for: the whole computer.
constexpr LONG kTemplateAreaType = 6;

// Chooses a help topic by task type, and any type other than the two tested gets the last one. For
// the templates page, 4097 gives 11068, 513 gives 82103 and 8193 gives 14423.
int TopicByType(int taskType, int onAccess, int netApp, int other) {
    if (taskType == kOnAccess) return onAccess;
    if (taskType == kNetApp) return netApp;
    return other;
}

// The scan settings in the service's form (as the scope editor stores them) or else in the
// plain form of settings files.
template <class Record>
bool ReadTemplateSettings(const std::vector<unsigned char>& bytes, Record& record) {
    // The service form is tried first, and a standard exception from it moves on to the plain
    // form. The bytes are parsed anew for each attempt.
    for (const auto form : {Settings::SettingsForm::kService, Settings::SettingsForm::kPlain}) {
        try {
            const auto* first = reinterpret_cast<const char*>(bytes.data());
            const auto tree = basalt::Serialization::StlDTree::CreateContainerFromRange(
                first, first + bytes.size());
            // Reading into a fresh record keeps a half-read first attempt out of the second one
            // and out of the caller's record, which changes only on success.
            Record read;
            Settings::ReadRecord(read, *tree, form);
            record = std::move(read);
            return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

void LogError(const std::string& text) {
    // Checked first so that no logger is looked up while logging is off.
    if (logging::log_manager::enabled_.load() == 0) return;
    logging::log_manager::default_manager().get_logger("gui").log(logging::priority::error, text);
}

// Joins the loaded text and the system's wording of the HRESULT as "text (message)".
std::wstring ErrorText(UINT text, HRESULT hr) {
    return LoadText(text) + L" (" + GetErrorMessage(hr, nullptr, std::wstring()) + L")";
}

}  // namespace

// Cuts the module's path at its last separator and puts one backslash back:
// "C:\Dir\consolesnap.dll" is cut at index 6 and gives "C:\Dir\".
std::wstring SnapInTextFolder() {
    std::wstring path(2048, L'\0');
    const HMODULE module = GetModuleHandleW(L"consolesnap.dll");
    DWORD length = 0;
    if (module != nullptr) {
        length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    }
    // Drops the unused part of the buffer; length is 0 when the module is not loaded, which leaves
    // an empty path.
    path.resize(length);
    auto cut = path.rfind(L'/');
    if (cut == std::wstring::npos) cut = path.rfind(L'\\');
    path.resize(cut == std::wstring::npos ? 0 : cut);
    return path + L"\\";
}

HRESULT AddTemplatesPage(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                         int taskType, int itemId,
                         const std::function<std::wstring(HRESULT)>& failure) {
    // Having nothing to add a page to, or no connection to fetch from, is not an error: the sheet
    // just opens without this page.
    if (callback == nullptr || !connection || connection->GetImpl() == nullptr) return S_OK;
    {
        // The inner block destroys the wait dialog before its result is read from the cache.
        CWaitDlg wait(connection.Connector().get(), kWaitLoadTypedData, taskType, GUID_NULL, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    platform::unique_variant templates;
    HRESULT hr = S_OK;
    connection->GetImpl()->GetServiceStateCache().GetTypedData(taskType, templates.get(), &hr);
    if (FAILED(hr)) {
        // failure is called only on this path, and it must hold a callable, since an empty
        // std::function throws.
        return detail::AddPage(callback, new CErrorPage(connection, failure(hr).c_str()));
    }
    auto* page = new CTemplatesPage(connection, taskType, itemId);
    // The page has no window yet, so this only stores the list; OnInitDialog fills the control
    // later.
    page->SetTemplates(*templates.get());
    return detail::AddPage(callback, page);
}

// The templates page.

CTemplatesPage::CTemplatesPage(const ConnectionHolder& connection, int taskType, int itemId)
    : CSmartPropertyPage(kTemplatesDialog, connection, nullptr, nullptr, itemId, GUID_NULL),
      taskType_(taskType) {}

int CTemplatesPage::GetHelpTopic() { return TopicByType(taskType_, 11068, 82103, 14423); }

void CTemplatesPage::SetTemplates(const VARIANT& templates) {
    Settings::TaskSettingsTemplateList list;
    // A list that does not read is replaced by an empty one, so no partly read entries are shown.
    if (!Settings::TaskSettingsTemplateSerializer::ListFromVariant(templates, list)) list.clear();
    templates_ = std::move(list);
    // Before the window exists there is no control to fill. Afterwards the rows have to be rebuilt
    // at once, because their stored indexes refer to the old list.
    if (m_hWnd != nullptr) {
        FillList();
        FitColumn();
    }
}

LRESULT CTemplatesPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    HideCancelButton();
    const HWND list = GetDlgItem(kList);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rect{};
    ::GetWindowRect(list, &rect);
    // Leaves room for the frame on both sides and a scroll bar: a list 400 wide with a frame of 4
    // and a scroll bar of 17 gives 400 - 8 - 17 = 375.
    columnWidth_ =
        rect.right - rect.left - 2 * GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXHSCROLL);
    detail::InsertListColumn(list, 0, kNameColumnText, columnWidth_);
    // View and Delete need a selected row, and there is none yet.
    EnableControl(kView, false);
    EnableControl(kDelete, false);
    FillList();
    FitColumn();
    return TRUE;
}

void CTemplatesPage::FillList() {
    const HWND list = GetDlgItem(kList);
    if (list == nullptr) return;
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < templates_.size(); ++i) {
        // A null entry still gets a row, with an empty name, and the view and delete handlers
        // check for it.
        const std::wstring name = templates_[i] ? templates_[i]->Name : std::wstring();
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        // The control copies the text during the insert, so the local string needs to live only
        // until the message returns.
        item.pszText = const_cast<LPWSTR>(name.c_str());
        // The index is kept with the row so that a row is resolved through its own data and not
        // through its position.
        item.lParam = static_cast<LPARAM>(i);
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Clearing the list also cleared the selection, so the buttons are brought back in line.
    UpdateButtons();
}

// Widens the column to the longest name plus 10 and never narrows it. From 375, a widest text of
// 420 gives 430, and a later list of shorter names keeps 430.
void CTemplatesPage::FitColumn() {
    const HWND list = GetDlgItem(kList);
    if (list == nullptr) return;
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    const int widest = detail::WidestRowText(list, font, 2000) + 10;
    if (widest > columnWidth_) columnWidth_ = widest;
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, columnWidth_);
}

void CTemplatesPage::UpdateButtons() {
    const HWND list = GetDlgItem(kList);
    // The null check lets this run without the control, in which case both buttons end up
    // disabled.
    const bool selected = list != nullptr && ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    EnableControl(kView, selected);
    EnableControl(kDelete, selected);
}

LRESULT CTemplatesPage::OnItemChanged(int, LPNMHDR, BOOL&) {
    UpdateButtons();
    return 0;
}

LRESULT CTemplatesPage::OnDoubleClick(int, LPNMHDR header, BOOL&) {
    const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
    // A double click on the empty area carries item -1 and opens nothing.
    if (activate->iItem >= 0) ViewTemplate(activate->iItem);
    return 0;
}

LRESULT CTemplatesPage::OnView(WORD, WORD, HWND, BOOL&) {
    const int row = static_cast<int>(
        ::SendMessageW(GetDlgItem(kList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    // No selected row gives -1.
    if (row >= 0) ViewTemplate(row);
    return 0;
}

// Takes a list row, not an index into templates_; the index comes from the row's lParam and is
// checked against the current list before use.
void CTemplatesPage::ViewTemplate(int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageW(GetDlgItem(kList), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return;
    const auto index = static_cast<std::size_t>(item.lParam);
    if (index >= templates_.size() || !templates_[index]) return;
    // The sheet gets its own shared reference to the template, so the template outlives a change
    // of templates_ while the sheet is open.
    CTemplPropSheet sheet(connection(), templates_[index], taskType_,
                          textFolder_.empty() ? SnapInTextFolder() : textFolder_);
    sheet.DoModal(GetActiveWindow());
}

// Fetches the list again and refills the control through SetTemplates. On failure the old
// templates and rows stay as they were, and OnDelete relies on the result to leave the selection
// alone.
bool CTemplatesPage::Refresh() {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    {
        CWaitDlg wait(connection().Connector().get(), kWaitLoadTypedData, taskType_, GUID_NULL, 0,
                      std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    platform::unique_variant templates;
    HRESULT hr = S_OK;
    connection()->GetImpl()->GetServiceStateCache().GetTypedData(taskType_, templates.get(), &hr);
    if (FAILED(hr)) {
        ShowTextBox(GetActiveWindow(), ErrorText(kLoadFailedText, hr), MB_ICONERROR);
        return false;
    }
    SetTemplates(*templates.get());
    return true;
}

LRESULT CTemplatesPage::OnRefresh(WORD, WORD, HWND, BOOL&) {
    Refresh();
    return 0;
}

// Works in order: resolve the selected row, ask, delete under the wait dialog, fetch the list
// again, then select a neighbouring row. Nothing is sent to the service until the question is
// answered with Yes.
LRESULT CTemplatesPage::OnDelete(WORD, WORD, HWND, BOOL&) {
    const HWND list = GetDlgItem(kList);
    const int row = static_cast<int>(
        ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0) return 0;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return 0;
    const auto index = static_cast<std::size_t>(item.lParam);
    if (index >= templates_.size() || !templates_[index]) return 0;
    if (ShowTextBox(m_hWnd, LoadText(kDeleteQuestion), MB_ICONQUESTION | MB_YESNO) != IDYES) {
        return 0;
    }
    if (!connection() || connection()->GetImpl() == nullptr) return 0;
    {
        // The template is named to the wait dialog by its text, not by its row or index.
        CWaitDlg wait(connection().Connector().get(), kWaitDeleteTemplate, taskType_, GUID_NULL, 0,
                      templates_[index]->Name);
        wait.DoModal(GetActiveWindow());
    }
    platform::unique_variant result;
    HRESULT hr = S_OK;
    // Only the HRESULT matters here; the list itself is fetched afresh by Refresh below.
    connection()->GetImpl()->GetServiceStateCache().GetTypedData(taskType_, result.get(), &hr);
    if (FAILED(hr)) {
        ShowTextBox(m_hWnd, ErrorText(kDeleteFailedText, hr), MB_ICONERROR);
        return 0;
    }
    if (!Refresh()) return 0;
    FitColumn();
    const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // With no rows left there is nothing to select, and FillList has already disabled the buttons.
    if (count == 0) return 0;
    // Keeps the selection at the same position, or at the new last row. Deleting row 4 of five
    // leaves four rows, so min(4, 3) selects row 3; deleting row 1 selects the one that moved up
    // into its place.
    const int next = std::min(row, count - 1);
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(next),
                   reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(next), FALSE);
    ::SetFocus(list);
    return 0;
}

// The template sheet's pages.

CTemplSheetPage::CTemplSheetPage(WORD dialogId, const ConnectionHolder& connection,
                                 TemplatePtr settingsTemplate, int taskType)
    : CSmartPropertyPage(dialogId, connection, nullptr, nullptr, 0, GUID_NULL),
      template_(std::move(settingsTemplate)),
      taskType_(taskType) {}

// The name and description are copied from the base's template_, which is already set when these
// members are initialized. A null template gives two empty texts.
CTemplGeneralPage::CTemplGeneralPage(const ConnectionHolder& connection,
                                     TemplatePtr settingsTemplate, int taskType)
    : CTemplSheetPage(kGeneralDialog, connection, std::move(settingsTemplate), taskType),
      name_(template_ ? template_->Name : std::wstring()),
      description_(template_ ? template_->Description : std::wstring()) {}

int CTemplGeneralPage::GetHelpTopic() { return TopicByType(taskType_, 11194, 82105, 14439); }

LRESULT CTemplGeneralPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    HideCancelButton();
    SetDlgItemTextW(m_hWnd, kNameEdit, name_.c_str());
    SetDlgItemTextW(m_hWnd, kDescriptionEdit, description_.c_str());
    return TRUE;
}

// The tree writer is created with the page, so a folder without usable texts makes the
// construction throw; CTemplPropSheet catches that.
CTemplParamPage::CTemplParamPage(const ConnectionHolder& connection, TemplatePtr settingsTemplate,
                                 int taskType, const std::wstring& folder)
    : CTemplSheetPage(kParamDialog, connection, std::move(settingsTemplate), taskType),
      writer_(std::make_unique<ScanSettingsTreeWriter>(folder.c_str(), 4096)) {}

int CTemplParamPage::GetHelpTopic() { return TopicByType(taskType_, 11195, 82106, 14437); }

LRESULT CTemplParamPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    const HWND tree = GetDlgItem(kTree);
    // Without a tree control or a template the page opens empty.
    if (tree == nullptr || !template_) return TRUE;
    const std::vector<unsigned char>& bytes = template_->Settings;
    try {
        // The task type decides which record the bytes are read as, so it must be the type the
        // template was saved for. Another type, or bytes that read in neither form, leaves the
        // tree empty.
        if (taskType_ == kOnAccess) {
            Settings::OasScanSettings settings;
            if (ReadTemplateSettings(bytes, settings)) {
                writer_->WriteOasSummary(tree, nullptr, settings, kTemplateAreaType);
            }
        } else if (taskType_ == kOnDemand) {
            Settings::OdsScanSettings settings;
            if (ReadTemplateSettings(bytes, settings)) {
                writer_->WriteOdsSummary(tree, nullptr, settings, kTemplateAreaType, true, true);
            }
        } else if (taskType_ == kNetApp) {
            Settings::NetAppScanSettings settings;
            if (ReadTemplateSettings(bytes, settings)) {
                writer_->WriteNetAppSummary(tree, nullptr, settings);
            }
        }
    } catch (const std::exception& e) {
        // Caught here so that a failure while writing the tree does not leave the message handler;
        // the page stays open with what was written so far.
        LogError(std::string("template settings not shown: ") + e.what());
    }
    return TRUE;
}

// The template sheet.

CTemplPropSheet::CTemplPropSheet(const ConnectionHolder& connection, TemplatePtr settingsTemplate,
                                 int taskType, const std::wstring& folder)
    : title_(settingsTemplate ? settingsTemplate->Name : std::wstring()) {
    m_psh.pszCaption = title_.c_str();
    // Nothing on these pages can be changed, so the sheet has no Apply button.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_psh.dwFlags &= ~PSH_HASHELP;
    general_ = std::make_unique<CTemplGeneralPage>(connection, settingsTemplate, taskType);
    // The sheet's unique_ptr owns the page, so the page must not delete itself when its window
    // goes away; otherwise it would be freed twice.
    general_->SetAutoDelete(false);
    AddPage(general_->Create());
    try {
        // The general page is already added, so when this one cannot be built the sheet still
        // opens with one page. A throwing constructor leaves param_ null, and pageCount() then
        // gives 1.
        param_ = std::make_unique<CTemplParamPage>(connection, settingsTemplate, taskType, folder);
        param_->SetAutoDelete(false);
        AddPage(param_->Create());
    } catch (const std::exception& e) {
        LogError(std::string("template parameters page not built: ") + e.what());
    }
}

// Members go in reverse order of declaration: the parameters page, the general page, then the
// caption text.
CTemplPropSheet::~CTemplPropSheet() = default;

}  // namespace Orvex
