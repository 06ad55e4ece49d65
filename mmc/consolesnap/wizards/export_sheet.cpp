// The settings export wizard.
#include "export_sheet.h"

#include "result_report_builder.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "datastruct/variant_helpers.h"
#include "settings_export/import_export_struct_ser.h"

#include "com/owners.h"
#include "kernel/access_rights.h"
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <exception>

namespace Orvex {

namespace {

constexpr UINT kTitleText = 516;
constexpr UINT kCaptionText = 141;
constexpr UINT kNotCreatedText = 616;
constexpr WORD kCancelDialog = 368;
// How many names beside the chosen file are tried.
constexpr int kPendingNameAttempts = 100;

bool IsFolder(const std::wstring& path) {
    // INVALID_FILE_ATTRIBUTES has its bits all set, so without the first test a path that doesn't
    // exist would pass the directory test and count as a folder.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

ExportSettingsPropSheet::ExportSettingsPropSheet(ConnectionHolder connection)
    : CPropertySheetImpl<ExportSettingsPropSheet>(nullptr, 0, nullptr),
      connection_(std::move(connection)),
      pathPage_(this),
      progress_(this),
      header_(kTitleText) {
    header_.ApplyTo(m_psh);
}

// Covers a sheet that goes away before the export is committed. After a commit both the handle and
// the pending path are empty, so nothing is removed.
ExportSettingsPropSheet::~ExportSettingsPropSheet() { DiscardExportFile(); }

void ExportSettingsPropSheet::AddPages() {
    // A second call would append the pages again. The order of the list below has to match the
    // page position constants, since pages are switched by index.
    if (pagesAdded_) return;
    pagesAdded_ = true;
    welcome_.SetSubjects(GetWelcomeSubjects());
    for (WizardPage* page : std::initializer_list<WizardPage*>{
             &welcome_, &pathPage_, &progress_, &result_, &finish_, &warning_, &error_, &cancel_}) {
        AddPage(page->Create());
    }
}

void ExportSettingsPropSheet::GoToPage(int index) { SetActivePage(index); }

void ExportSettingsPropSheet::GoToPageLater(int index) {
    if (m_hWnd == nullptr) return SetActivePage(index);
    ::PostMessageW(m_hWnd, kGoToPageMessage, static_cast<WPARAM>(index), 0);
}

LRESULT ExportSettingsPropSheet::OnGoToPage(UINT, WPARAM wparam, LPARAM, BOOL&) {
    GoToPage(static_cast<int>(wparam));
    return 0;
}

LRESULT ExportSettingsPropSheet::OnCenter(UINT, WPARAM, LPARAM, BOOL&) {
    // Centres once; a later message leaves the sheet where the user has moved it.
    if (!centred_) {
        centred_ = true;
        CenterWindow(::GetParent(m_hWnd));
    }
    return 0;
}

// Picks the cancel page by its dialog resource identifier, unlike the other page switches here,
// which go by index.
LRESULT ExportSettingsPropSheet::OnCancelConfirmed(UINT, WPARAM, LPARAM, BOOL&) {
    ::SendMessageW(m_hWnd, PSM_SETCURSELID, 0, static_cast<LPARAM>(kCancelDialog));
    return 0;
}

// Routes the completion of a connector command by runState_: 1 means the templates were asked for,
// 2 that the export was sent, and 0 that nothing is awaited, so the message is ignored. After a
// successful OnTemplatesReady the state is already 2, and the else keeps this same message from
// also counting as the end of the export.
LRESULT ExportSettingsPropSheet::OnCommandDone(UINT, WPARAM, LPARAM, BOOL&) {
    if (runState_ == 1) {
        if (OnTemplatesReady() != 0) DiscardExportFile();
    } else if (runState_ == 2) {
        OnExportDone();
    }
    return 0;
}

// ---- the file

bool ExportSettingsPropSheet::OpenExportFile(const std::wstring& path) {
    // Leaves file_ null, which the loop condition below needs in order to run at all.
    DiscardExportFile();
    if (!path.empty() && !IsFolder(path)) {
        // For a.xml this tries a.xml.0.new, then a.xml.1.new, up to a.xml.99.new. CREATE_NEW
        // refuses a name already taken, so a file left by something else is not overwritten.
        // Another error, such as a missing folder or denied access, would not be cured by a new
        // number, so it ends the loop.
        for (int attempt = 0; attempt < kPendingNameAttempts && file_ == nullptr; ++attempt) {
            const std::wstring pending = path + L"." + std::to_wstring(attempt) + L".new";
            const HANDLE handle = ::CreateFileW(pending.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
                file_ = handle;
                pendingPath_ = pending;
                path_ = path;
                return true;
            }
            if (::GetLastError() != ERROR_FILE_EXISTS) break;
        }
    }
    ::MessageBoxW(m_hWnd, LoadText(kNotCreatedText).c_str(), LoadText(kCaptionText).c_str(),
                  MB_ICONERROR);
    return false;
}

// Closes before deleting, because the file was opened with no sharing and could not be deleted
// through an open handle. The two members are tested separately because CommitExportFile can get
// here with the handle already closed and just the path left.
void ExportSettingsPropSheet::DiscardExportFile() {
    if (file_ != nullptr) {
        ::CloseHandle(file_);
        file_ = nullptr;
    }
    if (!pendingPath_.empty()) {
        ::DeleteFileW(pendingPath_.c_str());
        pendingPath_.clear();
    }
}

bool ExportSettingsPropSheet::WriteExportFile() {
    if (file_ == nullptr) return false;
    std::size_t offset = 0;
    while (offset < document_.size()) {
        const std::size_t left = document_.size() - offset;
        // WriteFile takes a 32-bit length, so the document goes out in pieces of at most 1 GiB:
        // 2.5 GiB is written as 1, 1 and 0.5. An empty document skips the loop and succeeds.
        const auto chunk = static_cast<DWORD>(left > 0x40000000u ? 0x40000000u : left);
        DWORD written = 0;
        // Zero bytes written counts as failure, since offset would not advance and the loop would
        // not end.
        if (!::WriteFile(file_, document_.data() + offset, chunk, &written, nullptr) ||
            written == 0) {
            return false;
        }
        offset += written;
    }
    return true;
}

bool ExportSettingsPropSheet::CommitExportFile() {
    if (file_ == nullptr) return false;
    const BOOL closed = ::CloseHandle(file_);
    // Cleared whether or not the close succeeded, so that DiscardExportFile doesn't close the same
    // handle twice.
    file_ = nullptr;
    if (!closed || !::MoveFileExW(pendingPath_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DiscardExportFile();
        return false;
    }
    pendingPath_.clear();
    return true;
}

// ---- the request

bool ExportSettingsPropSheet::SelectSections(std::vector<AppSettingsSection>&, bool& all) {
    // The full export sets the flag and leaves the list empty; subclasses clear the flag and fill
    // the list instead. The three selections below follow the same pattern.
    all = true;
    return true;
}

bool ExportSettingsPropSheet::SelectTasks(std::vector<GUID>&, bool& all) {
    all = true;
    return true;
}

bool ExportSettingsPropSheet::SelectTemplates(
    std::vector<boost::shared_ptr<Settings::TaskSettingsTemplateKey>>&, bool& all) {
    all = true;
    return true;
}

bool ExportSettingsPropSheet::SelectUserPermissions(bool& flag) {
    flag = true;
    return true;
}

// Fills request_ through the virtual selections and serializes it. request_ is kept afterwards
// because OnExportDone matches the results against it. runState_ may already be 1 when this
// returns false, so the callers set it back to 0.
bool ExportSettingsPropSheet::BuildExportRequest(VARIANT* out) {
    try {
        if (!SelectTasks(request_.Tasks, request_.AllTasks) ||
            !SelectSections(request_.AppSettingsSections, request_.AllAppSettings)) {
            return false;
        }
        runState_ = 1;
        if (!SelectTemplates(request_.Templates, request_.AllTemplates) ||
            !SelectUserPermissions(request_.UserPermissions)) {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return Settings::ImportExportOptionsSerializer::ToVariant(request_, out);
}

void ExportSettingsPropSheet::SendExport(const VARIANT& request) {
    if (!connection_ || connection_->GetImpl() == nullptr) {
        DiscardExportFile();
        GoToPageLater(kErrorPage);
        return;
    }
    VARIANT empty;
    VariantInit(&empty);
    // ExportSettings is given just the window, so the request has to be in the cache before the
    // call. OnExportDone reads the document and the results back from the same cache.
    connection_->GetImpl()->GetServiceStateCache().SetTransferData(request, empty, S_OK);
    connection_->ExportSettings(m_hWnd);
    runState_ = 2;
}

void ExportSettingsPropSheet::RunExport() {
    platform::unique_variant request;
    // An unbuilt request is not sent: nothing would be exported.
    if (!BuildExportRequest(request.put())) {
        runState_ = 0;
        DiscardExportFile();
        GoToPageLater(kErrorPage);
        return;
    }
    SendExport(*request.get());
}

void ExportSettingsPropSheet::OnExportDone() {
    // Reset first, so a further completion message finds no run to finish.
    runState_ = 0;
    platform::unique_variant document;
    platform::unique_variant results;
    HRESULT hr = E_FAIL;
    connection_->GetImpl()->GetServiceStateCache().GetTransferData(document.put(), results.put(),
                                                                   &hr);
    // Compares the low 16 bits, the code part of an HRESULT, whatever the facility: 0x80070009
    // gives 9. This failure gets a result page with its own items instead of the general error
    // page.
    if (FAILED(hr) && (hr & 0xFFFF) == 9) {
        DiscardExportFile();
        result_.outcome = 2;
        result_.SetItems(ResultReportBuilder::MakeCode9Items());
        GoToPage(kResultPage);
        return;
    }
    // Evaluated left to right: the document is converted only if the command succeeded, and
    // written only if it converted.
    if (FAILED(hr) || !VariantToBinary(*document.get(), document_) || !WriteExportFile()) {
        DiscardExportFile();
        GoToPage(kErrorPage);
        return;
    }
    ResultReportBuilder builder(connection_, nullptr);
    const int outcome = builder.ComputeOutcome(*results.get(), request_);
    // The document is already on disk under the pending name, so the outcome just decides between
    // removing it and moving it over the chosen file. A failed commit has already discarded it.
    if (outcome == 2) {
        DiscardExportFile();
    } else if (!CommitExportFile()) {
        GoToPage(kErrorPage);
        return;
    }
    result_.outcome = outcome;
    result_.SetItems(builder.BuildReportItems(*results.get(), request_));
    GoToPage(kResultPage);
}

}  // namespace Orvex
