// The settings import wizard.
#include "import_sheet.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "datastruct/task_settings_template_ser.h"
#include "datastruct/variant_helpers.h"
#include "logging/log_manager.h"
#include "settings_export/import_export_struct_ser.h"
#include "tool/system/mmfile.h"

#include "com/owners.h"
#include "kernel/access_rights.h"
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/winerror.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>

namespace Orvex {

namespace {

// Takes a settings file from the path page to the result page. CheckImportFile loads its bytes
// into content_, has the reader parse them and refuses a file that holds nothing the selection
// takes; RunImport then sends the same bytes with a freshly computed selection through the service
// state cache. The reply comes back as message 0x8006, and after a successful import the policy
// data is fetched step by step before the report is built. These steps share content_,
// contentLoaded_ and selection_, so the check has to come before the run. Derived sheets narrow
// the import by overriding the selection hooks.
constexpr UINT kTitleText = 517;
constexpr UINT kCaptionText = 141;
constexpr UINT kDamagedText = 562;
constexpr UINT kNothingText = 91;
constexpr WORD kCancelDialog = 369;
// Each value is passed both to the service cache and to the file reader, so it must name the same
// kind of template in both.
constexpr int kTemplateTypes[] = {4097, 8193, 513};
constexpr std::size_t kMaxTemplatesPerType = 100;
constexpr char kClassName[] = "ImportSettingsPropSheet";

// The file's size without reading it; false when it cannot be opened.
bool FileSize(const std::wstring& path, unsigned long long& size) {
    // Sharing only for reading makes the open fail while another process holds the file open for
    // writing.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
    LARGE_INTEGER value{};
    const BOOL read = ::GetFileSizeEx(file, &value);
    ::CloseHandle(file);
    // A negative size would turn into a huge number in the unsigned cast below.
    if (!read || value.QuadPart < 0) return false;
    size = static_cast<unsigned long long>(value.QuadPart);
    return true;
}

// Compares with ==, which for template keys compares the shared pointers and not Type and Name. A
// selected key is found only if it is the same object as the one in the file's list.
template <class List, class Item>
bool Contains(const List& list, const Item& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool ReadImportFile(const std::wstring& path, std::vector<unsigned char>& bytes) {
    unsigned long long size = 0;
    // The limit is inclusive: a file of exactly 67108864 bytes is still read.
    if (path.empty() || !FileSize(path, size) || size > kMaxImportFileBytes) return false;
    try {
        const winapi::MemoryMappedFile file(path);
        // A file that grew since its size was taken is refused too.
        if (file.Size() > kMaxImportFileBytes) return false;
        // The copy is built aside and swapped in last, so an exception while mapping or copying
        // leaves the caller's bytes as they were.
        std::vector<unsigned char> read(file.Data(), file.Data() + file.Size());
        bytes.swap(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void LogImportOptionsFailure(const std::exception& error, const char* className,
                             const char* method) {
    if (logging::log_manager::enabled_.load() == 0) return;
    try {
        logging::log_manager::default_manager().get_logger("gui").log(
            logging::priority::error, std::string("Cant get options for import: ") + error.what() +
                                          " " + className + "::" + method);
    } catch (const std::exception&) {
        // A sink that fails loses the line; the import goes on.
    }
}

// policies_ is built from the member connection_, because the parameter has been moved from by
// then. This relies on connection_ being declared before policies_ in the class.
ImportSettingsPropSheet::ImportSettingsPropSheet(ConnectionHolder connection)
    : CPropertySheetImpl<ImportSettingsPropSheet>(nullptr, 0, nullptr),
      progress_(this),
      connection_(std::move(connection)),
      reader_(CreateXmlSettingsExtractor()),
      policies_(std::make_shared<PolicyDataCollector>(connection_)),
      header_(kTitleText) {
    header_.ApplyTo(m_psh);
}

ImportSettingsPropSheet::~ImportSettingsPropSheet() = default;

std::shared_ptr<ChooseImportPathProppage> ImportSettingsPropSheet::CreatePathPage() {
    return std::make_shared<ChooseImportPathProppage>(this);
}

// The stored index is the page's place in this list, which GoToPage later uses. A page left out of
// the list keeps the default from the header, and those defaults match the order in AddPages, for
// example 3 for the result page and 6 for the error page.
void ImportSettingsPropSheet::AddPagesInOrder(const std::vector<WizardPage*>& pages) {
    if (pagesAdded_) return;
    pagesAdded_ = true;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto index = static_cast<int>(i);
        if (pages[i] == &result_) resultIndex_ = index;
        if (pages[i] == &cancel_) cancelIndex_ = index;
        if (pages[i] == &error_) errorIndex_ = index;
        if (pages[i] == &warning_) warningIndex_ = index;
        if (pages[i] == &finish_) finishIndex_ = index;
        AddPage(pages[i]->Create());
    }
}

void ImportSettingsPropSheet::AddPages() {
    if (pagesAdded_) return;
    welcome_.SetSubjects(GetWelcomeSubjects());
    // The member keeps the page alive, since AddPagesInOrder gets only raw pointers.
    // CreatePathPage is virtual, so a derived sheet's choice takes effect here but would not in
    // the constructor.
    pathPage_ = CreatePathPage();
    AddPagesInOrder(
        {&welcome_, pathPage_.get(), &progress_, &result_, &finish_, &warning_, &error_, &cancel_});
}

void ImportSettingsPropSheet::GoToPage(int index) { SetActivePage(index); }

void ImportSettingsPropSheet::GoToPageLater(int index) {
    // Without a window there is no queue to post to, so the index is set directly.
    if (m_hWnd == nullptr) return SetActivePage(index);
    ::PostMessageW(m_hWnd, kGoToPageMessage, static_cast<WPARAM>(index), 0);
}

LRESULT ImportSettingsPropSheet::OnGoToPage(UINT, WPARAM wparam, LPARAM, BOOL&) {
    GoToPage(static_cast<int>(wparam));
    return 0;
}

LRESULT ImportSettingsPropSheet::OnCenter(UINT, WPARAM, LPARAM, BOOL&) {
    // Centres once only, so a later message does not move a sheet the user has dragged elsewhere.
    if (!centred_) {
        centred_ = true;
        CenterWindow(::GetParent(m_hWnd));
    }
    return 0;
}

LRESULT ImportSettingsPropSheet::OnCancelConfirmed(UINT, WPARAM, LPARAM, BOOL&) {
    // Set before the page switch because SendMessageW returns only after the switch, and code
    // running during it may ask cancelled(). The page is picked by dialog id, so its position in
    // the sheet does not matter.
    cancelled_ = true;
    ::SendMessageW(m_hWnd, PSM_SETCURSELID, 0, static_cast<LPARAM>(kCancelDialog));
    return 0;
}

LRESULT ImportSettingsPropSheet::OnImportDoneMessage(UINT, WPARAM, LPARAM, BOOL&) {
    // Only the reply to this sheet's own command counts.
    if (importSent_) {
        // Cleared before the handler runs, so a repeated 0x8006 is ignored until RunImport or
        // PostImportDone sets the flag again.
        importSent_ = false;
        OnImportDone();
    }
    return 0;
}

LRESULT ImportSettingsPropSheet::OnPolicyDataReadyMessage(UINT, WPARAM, LPARAM, BOOL&) {
    OnPolicyDataReady();
    return 0;
}

void ImportSettingsPropSheet::ShowFileError(UINT text) {
    ::MessageBoxW(m_hWnd, LoadText(text).c_str(), LoadText(kCaptionText).c_str(), MB_ICONERROR);
}

// ---- the file and the selection

bool ImportSettingsPropSheet::CheckImportFile(const std::wstring& path) {
    // Stored even when the check fails, so path() gives the last path tried.
    path_ = path;
    // Must be reset before the options are read; otherwise the reader would answer from the
    // document of the previously chosen file.
    contentLoaded_ = false;
    Settings::ImportExportOptions file;
    if (!ReadImportFile(path, content_) || !getAvailableForImportOptions(file) ||
        !SelectImportOptions(file)) {
        ShowFileError(kDamagedText);
        return false;
    }
    if (!HasDataToImport(file)) {
        ShowFileError(kNothingText);
        return false;
    }
    return true;
}

// The hooks only append, so each list is emptied first. This runs at the check and again when the
// request is built, and without the clearing every selected item would be listed twice. The first
// hook that fails ends the refill and leaves the later parts as they were.
bool ImportSettingsPropSheet::SelectImportOptions(const Settings::ImportExportOptions& file) {
    selection_.AppSettingsSections.clear();
    if (!SelectSections(selection_.AppSettingsSections, selection_.AllAppSettings)) return false;
    selection_.Tasks.clear();
    if (!fillTasksList(selection_.Tasks, selection_.AllTasks, file)) return false;
    selection_.Templates.clear();
    if (!fillTaskTemplatesList(selection_.Templates, selection_.AllTemplates, file)) return false;
    return SelectUserPermissions(selection_.UserPermissions);
}

// An "all" flag counts only if the file has at least one item of that kind. Otherwise one common
// item is enough: a selection of section 3 matches a file with sections 1 and 3, but not one with
// section 1 alone.
bool ImportSettingsPropSheet::HasDataToImport(const Settings::ImportExportOptions& file) const {
    const Settings::ImportExportOptions& own = selection_;
    if (own.AllAppSettings && !file.AppSettingsSections.empty()) return true;
    for (const AppSettingsSection id : own.AppSettingsSections) {
        if (Contains(file.AppSettingsSections, id)) return true;
    }
    if (own.AllTasks && !file.Tasks.empty()) return true;
    for (const GUID& id : own.Tasks) {
        if (Contains(file.Tasks, id)) return true;
    }
    if (own.AllTemplates && !file.Templates.empty()) return true;
    for (const auto& key : own.Templates) {
        if (key && Contains(file.Templates, key)) return true;
    }
    return own.UserPermissions && file.UserPermissions;
}

// Lists what the file holds item by item, with the "all" flags off. Lists already in the request
// are replaced, not extended.
bool ImportSettingsPropSheet::getAvailableForImportOptions(Settings::ImportExportOptions& request) {
    request.AllAppSettings = false;
    request.AllTasks = false;
    request.AllTemplates = false;
    try {
        // The reader keeps the document of the file content it loaded last.
        if (!contentLoaded_) {
            reader_->Load(0, content_);
            // Set only after Load returns, so a load that throws is tried again on the next call.
            contentLoaded_ = true;
        }
        std::vector<int> sections;
        reader_->GetAppSectionList(sections);
        request.AppSettingsSections.clear();
        for (const int id : sections) request.AppSettingsSections.push_back(AppSettingsSection{id});
        request.Tasks.clear();
        reader_->GetTaskList(request.Tasks);
        request.Templates.clear();
        // This catches its own exceptions, so a failure there keeps the sections and tasks already
        // read and the result is still true.
        getAvailableTemplatesForImportOptions(request.Templates);
        request.UserPermissions = reader_->HasUserPermissions();
        return true;
    } catch (const std::exception& error) {
        LogImportOptionsFailure(error, kClassName, "getAvailableForImportOptions");
        return false;
    }
}

void ImportSettingsPropSheet::getAvailableTemplatesForImportOptions(TemplateKeys& templates) {
    try {
        for (const int type : kTemplateTypes) {
            // Stays 0 without a connection or when the cached list cannot be read, and then up to
            // 100 names of this type are taken.
            std::size_t existing = 0;
            if (connection_ && connection_->GetImpl() != nullptr) {
                platform::unique_variant cached;
                HRESULT hr = E_FAIL;
                connection_->GetImpl()->GetServiceStateCache().GetTypedData(type, cached.put(),
                                                                            &hr);
                Settings::TaskSettingsTemplateList list;
                if (SUCCEEDED(hr) && Settings::TaskSettingsTemplateSerializer::ListFromVariant(
                                         *cached.get(), list)) {
                    existing = list.size();
                }
            }
            std::vector<std::wstring> names;
            reader_->GetTemplateList(type, names);
            // Names are taken in file order until held and new ones reach 100 together. With 97
            // held and 5 names in the file, indexes 0 to 2 pass and index 3 gives 100 and stops;
            // with 100 held, none is taken.
            for (std::size_t i = 0; i < names.size() && i + existing < kMaxTemplatesPerType; ++i) {
                auto key = boost::make_shared<Settings::TaskSettingsTemplateKey>();
                key->Type = TaskType{type};
                key->Name = names[i];
                templates.push_back(key);
            }
        }
    } catch (const std::exception& error) {
        LogImportOptionsFailure(error, kClassName, "getAvailableTemplatesForImportOptions");
    }
}

// The full import takes everything: this hook and the next three set their flag and leave the
// lists empty.
bool ImportSettingsPropSheet::SelectSections(std::vector<AppSettingsSection>&, bool& all) {
    all = true;
    return true;
}

bool ImportSettingsPropSheet::fillTasksList(std::vector<GUID>&, bool& all,
                                            const Settings::ImportExportOptions&) {
    all = true;
    return true;
}

bool ImportSettingsPropSheet::fillTaskTemplatesList(TemplateKeys&, bool& all,
                                                    const Settings::ImportExportOptions&) {
    all = true;
    return true;
}

bool ImportSettingsPropSheet::SelectUserPermissions(bool& flag) {
    flag = true;
    return true;
}

// Reads the options again from the document the reader already holds. Each reading creates new
// template key objects, so the selection is refilled from this same request and does not keep keys
// from the earlier check.
bool ImportSettingsPropSheet::BuildImportRequest(VARIANT* out) {
    try {
        Settings::ImportExportOptions file;
        if (!getAvailableForImportOptions(file) || !SelectImportOptions(file)) return false;
    } catch (const std::exception&) {
        return false;
    }
    return Settings::ImportExportOptionsSerializer::ToVariant(selection_, out);
}

// ---- the run

void ImportSettingsPropSheet::RunImport() {
    platform::unique_variant file;
    platform::unique_variant request;
    // Nothing is sent unless both the file and the request are made.
    if (!BinaryToVariant(content_, file.put()) || !BuildImportRequest(request.put()) ||
        !connection_ || connection_->GetImpl() == nullptr) {
        GoToPageLater(errorIndex_);
        return;
    }
    // The data must be in the cache before the command goes out, since ImportSettings is given
    // only the window that gets the reply.
    connection_->GetImpl()->GetServiceStateCache().SetTransferData(*request.get(), *file.get(),
                                                                   S_OK);
    // Set before the command, so that a reply arriving while the call is still running is not
    // dropped.
    importSent_ = true;
    connection_->ImportSettings(m_hWnd);
}

void ImportSettingsPropSheet::PostImportDone() {
    // Without this flag OnImportDoneMessage would ignore the message posted below.
    importSent_ = true;
    if (m_hWnd != nullptr) ::PostMessageW(m_hWnd, 0x8006, 0, 0);
}

void ImportSettingsPropSheet::OnImportDone() {
    platform::unique_variant discarded;
    HRESULT hr = E_FAIL;
    results_.reset();
    connection_->GetImpl()->GetServiceStateCache().GetTransferData(results_.put(), discarded.put(),
                                                                   &hr);
    if (SUCCEEDED(hr)) {
        policies_->RequestCurrent(m_hWnd);
        return;
    }
    // Looks only at the low 16 bits, so the facility does not matter: 0x80070009 gives 9. This
    // case has its own fixed items and skips the policy requests.
    if ((hr & 0xFFFF) == 9) {
        outcome_ = 2;
        result_.outcome = 2;
        result_.SetItems(ResultReportBuilder::MakeCode9Items());
        GoToPage(resultIndex_);
        return;
    }
    GoToPage(errorIndex_);
}

// Each message stores one answer and requests the next until the collector is complete. A message
// arriving after that is ignored, so the report is not built again.
void ImportSettingsPropSheet::OnPolicyDataReady() {
    if (policies_->IsComplete()) return;
    policies_->StoreCurrent();
    if (!policies_->IsComplete()) {
        policies_->RequestCurrent(m_hWnd);
        return;
    }
    ResultReportBuilder builder(connection_, policies_);
    // results_ has been kept since OnImportDone, because the report needs both it and the full
    // policy data.
    outcome_ = builder.ComputeOutcome(*results_.get(), selection_);
    result_.outcome = outcome_;
    result_.SetItems(builder.BuildReportItems(*results_.get(), selection_));
    GoToPage(resultIndex_);
}

}  // namespace Orvex
