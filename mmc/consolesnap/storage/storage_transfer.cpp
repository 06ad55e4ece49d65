/*
 * Moves stored objects in and out of the quarantine and backup storages and asks the user what the
 * moves need. CQBRestoreJob::Run walks the ids, asks for a destination and lets Request restore
 * one object or all the remaining ones; a name conflict is answered in a second dialog and the
 * same object is requested again. Requests and results pass through the storage slot of the
 * service state cache: it is filled before a modal dialog opens and read after it closes.
 * CQBPipeDialog shows a single transfer, whose steps reach it through a separate,
 * reference-counted progress object.
 */
#include "storage_transfer.h"

#include "help_link.h"
#include "wait_dialog.h"

#include "basalt/opl/variant_rows.h"
#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "consolesnap_testing/transfer_steps.h"

#include "com/bstr_text.h"
#include "controls/progress.h"
#include "kernel/file.h"
#include "user/dialog.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <algorithm>
#include <string_view>

namespace Orvex {

namespace {

constexpr UINT kCaptionText = 141;
constexpr UINT kDeleteFailedText = 234;
constexpr UINT kRestoreRestText = 237;
constexpr UINT kRestoreFailedText = 240;
constexpr UINT kDeleteAfterFailedText = 241;
constexpr UINT kAddingText = 341;
constexpr UINT kExtraInfoText = 343;
constexpr UINT kBodyText = 344;
constexpr UINT kSavingText = 346;
constexpr UINT kBrowseRestoreText = 348;
constexpr UINT kBadPathText = 473;
constexpr UINT kPackingText = 475;
constexpr UINT kBadNameText = 834;

// Operation codes of the storage slot. Request also reads the code back: a failure under the
// delete code means the restore itself had already been done.
constexpr int kRestoreOperation = 5;
constexpr int kDeleteOperation = 4;
constexpr std::size_t kMaxPath = 2000;
constexpr const wchar_t* kDefaultSuffix = L"_restored";

bool EndsWithSeparator(const std::wstring& path) {
    return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// Adds a backslash only where one is needed: "C:\a" and "b.txt" give "C:\a\b.txt", while "C:\"
// gets no second one. An empty folder gives the bare name, not a path from the root.
std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || EndsWithSeparator(folder)) return folder + name;
    return folder + L"\\" + name;
}

// The format with each "%s" in turn replaced by the next argument, at most 2048 characters.
std::wstring FillFormat(std::wstring format, std::initializer_list<std::wstring_view> args) {
    std::size_t from = 0;
    for (const std::wstring_view arg : args) {
        const std::size_t at = format.find(L"%s", from);
        if (at == std::wstring::npos) break;
        format.replace(at, 2, arg);
        // The search goes on behind the inserted text, so a "%s" inside a path is left alone: "%s:
        // %s" with "a%sb" and "x" gives "a%sb: x".
        from = at + arg.size();
    }
    if (format.size() > 2048) format.resize(2048);
    return format;
}

void ErrorBox(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), LoadText(kCaptionText).c_str(), MB_OK | MB_ICONERROR);
}

// The control's text, cut to 2000 characters.
std::wstring ItemText(HWND dialog, int id) {
    // One character more than the limit leaves room for the terminator, which the returned length
    // does not count. An empty control or a failed call returns 0 and so gives an empty string.
    std::wstring text(kMaxPath + 1, L'\0');
    const UINT length = GetDlgItemTextW(dialog, id, text.data(), static_cast<int>(text.size()));
    text.resize(std::min<std::size_t>(length, kMaxPath));
    return text;
}

// Null while there is no connector or it has no implementation; callers have to check. The cache
// belongs to the connector's implementation, not to the caller.
CServiceStateCache* CacheOf(const ConnectionHolder& connection) {
    if (!connection || connection->GetImpl() == nullptr) return nullptr;
    return &connection->GetImpl()->GetServiceStateCache();
}

std::wstring ErrorTextOf(const ConnectionHolder& connection, HRESULT hr) {
    HWND window = connection && connection->GetImpl() != nullptr
                      ? connection->GetImpl()->GetNotifyWindow()
                      : nullptr;
    return GetErrorMessage(hr, window, std::wstring());
}

// Anything but a non-null BSTR gives an empty text. Callers count on that: RemoveFile ignores an
// empty path, and the conflict branch of Request falls back to the object's name.
std::wstring SlotText(const VARIANT& value) {
    if (value.vt != VT_BSTR || value.bstrVal == nullptr) return {};
    return std::wstring(platform::BstrView(value.bstrVal));
}

// Removes a file a transfer left behind; read-only or not.
void RemoveFile(const std::wstring& path) {
    if (path.empty()) return;
    // DeleteFileW refuses a read-only file. Setting the archive attribute alone replaces the whole
    // set and so clears read-only. Both results are dropped: a file that cannot be removed stays.
    static_cast<void>(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE));
    static_cast<void>(DeleteFileW(path.c_str()));
}

// Atomic because it is set from outside while a transfer may be calling Step.
std::atomic<void (*)()> g_stepHook{nullptr};

}  // namespace

// ---- The heading of the restore and conflict dialogs.

CObjectHeading::~CObjectHeading() {
    if (font_ != nullptr) DeleteObject(font_);
}

void CObjectHeading::Show(HWND dialog, LPCWSTR icon, const std::wstring& name) {
    ::SendDlgItemMessageW(dialog, kIcon, STM_SETICON,
                          reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon)), 0);
    const HWND text = ::GetDlgItem(dialog, kName);
    if (text == nullptr) return;
    ::SetWindowTextW(text, name.c_str());
    // Made once, from the control, and reused by later calls. The object owns the font, so it has
    // to live as long as the dialog that shows it.
    if (font_ == nullptr) font_ = detail::MakeWeightedFont(text, FW_SEMIBOLD, false);
    if (font_ != nullptr) ::SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

// ---- The progress object.

HRESULT CProgressImpl::Step(LONG type, LONG transmittedKB, LONG totalKB,
                            VARIANT_BOOL* cancel) noexcept {
    // Runs before lock_ is taken, so a hook that blocks or leads to Detach does not hold up the
    // lock.
    if (void (*hook)() = g_stepHook.load(); hook != nullptr) hook();
    // Held through the call into the dialog. Detach takes the same lock, so it returns only after
    // a running step has left the dialog, and later steps find a null pointer and just answer
    // S_OK.
    std::scoped_lock lock(lock_);
    if (dialog_ != nullptr) dialog_->OnProgressStep(type, transmittedKB, totalKB, cancel);
    return S_OK;
}

void CProgressImpl::Detach() noexcept {
    std::scoped_lock lock(lock_);
    dialog_ = nullptr;
}

// ---- The transfer dialog.

CQBPipeDialog::CQBPipeDialog(const ConnectionHolder& connection, int mode, int storage,
                             std::wstring folder, std::wstring fileName, std::wstring suffix)
    : connection_(connection),
      mode_(mode),
      storage_(storage),
      folder_(std::move(folder)),
      fileName_(std::move(fileName)),
      suffix_(std::move(suffix)) {
    // Shown in the dialog and used as the path by modes 0 and 2; mode 1 passes the folder and the
    // suffix on separately.
    fullPath_ = fileName_.empty() ? folder_ : Joined(folder_, fileName_);
    // The progress object holds a plain pointer back to this dialog and, being reference counted,
    // may outlive it. The destructor therefore has to detach it.
    progress_ = platform::MakeRefCounted<CProgressImpl>(this);
}

CQBPipeDialog::~CQBPipeDialog() { progress_->Detach(); }

// The value given to EndDialog is replaced by cancelled_, except for -1, which means that no
// dialog was shown. IDCANCEL thus means that a step really told the transfer to stop; a click on
// Cancel after the last step still gives IDOK.
INT_PTR CQBPipeDialog::DoModal(HWND parent) {
    const INT_PTR result = CDialogImpl<CQBPipeDialog>::DoModal(parent);
    if (result == -1) return result;
    return cancelled_.load() ? IDCANCEL : IDOK;
}

void CQBPipeDialog::OnProgressStep(LONG type, LONG transmittedKB, LONG totalKB,
                                   VARIANT_BOOL* cancel) {
    // cancelRequest_ is the user's wish, cancelled_ the fact that the transfer was told. Both are
    // atomic, so this part needs no lock.
    if (cancelRequest_.load() && cancel != nullptr) {
        *cancel = VARIANT_TRUE;
        cancelled_.store(true);
        return;
    }
    std::scoped_lock lock(lock_);
    // Null before OnInitDialog and after OnTransferDone, so nothing is posted to a window that is
    // not there.
    if (window_ == nullptr) return;
    bool changed = false;
    if (type != lastType_) {
        lastType_ = type;
        changed = true;
    }
    if (transmittedKB != lastDone_ || totalKB != lastTotal_) {
        lastDone_ = transmittedKB;
        lastTotal_ = totalKB;
        changed = true;
    }
    // One message in flight carries whatever the values are when it is handled.
    if (changed && !stepPosted_) {
        stepPosted_ = true;
        ::PostMessageW(window_, kStepMessage, 0, 0);
    }
}

// Starts the transfer once the window exists, since its handle is given to the connector for the
// reply.
LRESULT CQBPipeDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    detail::SetAppIcon(m_hWnd);
    SetWindowText(LoadText(kCaptionText).c_str());
    SetDlgItemText(kPathText, fullPath_.c_str());
    CBLConnector* connector = connection_ ? connection_.Connector().get() : nullptr;
    if (connector == nullptr || connector->GetImpl() == nullptr || mode_ < 0 || mode_ > 2) {
        EndDialog(IDOK);
        return 0;
    }
    {
        // Has to be set before the transfer starts, or its first steps would find no window and be
        // dropped.
        std::scoped_lock lock(lock_);
        window_ = m_hWnd;
    }
    switch (mode_) {
        case 0:
            SetDlgItemText(kActionText, LoadText(kAddingText).c_str());
            connector->UploadFileToQuarantine(m_hWnd, fullPath_.c_str(), fileName_.c_str(),
                                              progress_.get());
            break;
        // The object's id is not among the arguments: Request puts it into the storage slot before
        // it opens this dialog.
        case 1:
            SetDlgItemText(kActionText, LoadText(kSavingText).c_str());
            connector->RestoreStorageObjectToFile(m_hWnd, storage_, folder_.c_str(),
                                                  suffix_.c_str(), progress_.get());
            break;
        // Cancel is off at the start of packing; OnStep turns it on when it shows a new step type.
        default:
            ::EnableWindow(GetDlgItem(IDCANCEL), FALSE);
            SetDlgItemText(kActionText, LoadText(kPackingText).c_str());
            connector->SavePackedStorageObject(m_hWnd, fullPath_.c_str(), progress_.get());
            break;
    }
    return 0;
}

LRESULT CQBPipeDialog::OnStep(UINT, WPARAM, LPARAM, BOOL&) {
    LONG type = 0;
    LONG done = 0;
    LONG total = 0;
    {
        // The flag is cleared under the same lock that copies the values. A step coming after that
        // posts a new message, so the last values are not lost. The controls are updated outside
        // the lock, so the transfer does not wait for them.
        std::scoped_lock lock(lock_);
        stepPosted_ = false;
        type = lastType_;
        done = lastDone_;
        total = lastTotal_;
    }
    // The label is reloaded only when the type changes, as most steps just move the bar. Type 1
    // names the body, other types the extra information.
    if (type != shownType_) {
        shownType_ = type;
        ::EnableWindow(GetDlgItem(IDCANCEL), TRUE);
        const std::wstring text = LoadText(mode_ == 0 ? kAddingText : kSavingText) + L" " +
                                  LoadText(type == 1 ? kBodyText : kExtraInfoText);
        SetDlgItemText(kActionText, text.c_str());
    }
    const HWND bar = GetDlgItem(kProgress);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, total);
    ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(done), 0);
    return 0;
}

LRESULT CQBPipeDialog::OnTransferDone(UINT, WPARAM, LPARAM, BOOL&) {
    {
        // Cleared before the dialog ends, so that a late step posts nothing to a closing window.
        std::scoped_lock lock(lock_);
        window_ = nullptr;
    }
    EndDialog(cancelled_.load() ? IDCANCEL : IDOK);
    return 0;
}

LRESULT CQBPipeDialog::OnCancel(WORD, WORD, HWND, BOOL&) {
    // The transfer stops at its next step; its reply closes the dialog.
    cancelRequest_.store(true);
    return 0;
}

// ---- The restore dialog.

CQBRestoreDialog::CQBRestoreDialog(int storage, const ConnectionHolder& connection, int destination,
                                   std::wstring originalPath, std::wstring objectName,
                                   std::wstring defaultFolder, std::wstring customFolder,
                                   bool deleteAfter, bool applyToAll, bool last)
    : CSmartDialog(IDD, connection),
      destination(destination),
      customFolder(std::move(customFolder)),
      deleteAfter(deleteAfter),
      applyToAll(applyToAll),
      storage_(storage),
      originalPath_(std::move(originalPath)),
      objectName_(std::move(objectName)),
      defaultFolder_(std::move(defaultFolder)),
      last_(last) {}

LRESULT CQBRestoreDialog::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    heading_.Show(m_hWnd, IDI_QUESTION, objectName_);
    SetDlgItemText(kOriginalPath, originalPath_.c_str());
    SetDlgItemText(kDefaultFolder, defaultFolder_.c_str());
    SetDlgItemText(kCustomFolder, customFolder.c_str());
    // The three radio buttons have consecutive ids, so a destination is an offset from kOriginal:
    // 2 selects kCustom. The clamp keeps an odd value from pointing at another control.
    const int chosen = std::clamp(destination, 0, 2);
    CheckRadioButton(kOriginal, kCustom, kOriginal + chosen);
    CheckDlgButton(kDeleteAfter, deleteAfter ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kApplyToAll, applyToAll ? BST_CHECKED : BST_UNCHECKED);
    // After the last object there is nothing left to apply the answer to.
    if (last_) EnableControl(kApplyToAll, false);
    EnableCustom(chosen == 2);
    return TRUE;
}

void CQBRestoreDialog::EnableCustom(bool enable) {
    EnableControl(kCustomFolder, enable);
    EnableControl(kBrowse, enable);
}

LRESULT CQBRestoreDialog::OnDestination(WORD code, WORD id, HWND, BOOL&) {
    if (code != BN_CLICKED) return 0;
    destination = id - kOriginal;
    CheckRadioButton(kOriginal, kCustom, id);
    EnableCustom(id == kCustom);
    if (id == kCustom) ::SetFocus(GetDlgItem(kCustomFolder));
    return 0;
}

// For a remote connection the computer's name goes to the folder browser; for a local one it stays
// empty. An empty result leaves the edit as it was.
LRESULT CQBRestoreDialog::OnBrowse(WORD, WORD, HWND, BOOL&) {
    std::wstring computer;
    if (connection() && connection()->GetImpl() != nullptr && !connection()->GetImpl()->IsLocal()) {
        computer = connection()->GetImpl()->GetComputerName();
    }
    const std::wstring folder = BrowseForFolder(m_hWnd, LoadText(kBrowseRestoreText), computer,
                                                true, ItemText(m_hWnd, kCustomFolder));
    if (!folder.empty()) SetDlgItemText(kCustomFolder, folder.c_str());
    return 0;
}

// Copies the controls into the public fields, which Run reads after IDOK. The folder is checked
// only when it is the chosen destination; if it is empty or holds an environment variable, the
// dialog stays open with the focus on it.
LRESULT CQBRestoreDialog::OnOK(WORD, WORD, HWND, BOOL&) {
    customFolder = ItemText(m_hWnd, kCustomFolder);
    for (int id = kOriginal; id <= kCustom; ++id) {
        if (IsDlgButtonChecked(id) == BST_CHECKED) destination = id - kOriginal;
    }
    if (destination == 2) {
        const bool empty = customFolder.empty();
        if (empty || ContainsEnvironmentVariable(customFolder)) {
            if (empty) {
                ErrorBox(m_hWnd, LoadText(kBadPathText));
            } else {
                ShowSystemVariablePathError(m_hWnd);
            }
            ::SetFocus(GetDlgItem(kCustomFolder));
            return 0;
        }
    }
    deleteAfter = IsDlgButtonChecked(kDeleteAfter) == BST_CHECKED;
    applyToAll = IsDlgButtonChecked(kApplyToAll) == BST_CHECKED;
    EndDialog(IDOK);
    return 0;
}

LRESULT CQBRestoreDialog::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

// ---- The conflict dialog.

CQBExistsDialog::CQBExistsDialog(const ConnectionHolder& connection, int choice, bool applyToAll,
                                 std::wstring newName, std::wstring suffix,
                                 std::wstring existingPath, int storage)
    : CSmartDialog(IDD, connection),
      choice(std::clamp(choice, 0, 2)),
      applyToAll(applyToAll),
      newName(std::move(newName)),
      suffix(suffix.empty() ? std::wstring(kDefaultSuffix) : std::move(suffix)),
      existingPath_(std::move(existingPath)),
      storage_(storage) {}

LRESULT CQBExistsDialog::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    heading_.Show(m_hWnd, IDI_WARNING, existingPath_);
    SetDlgItemText(kNewName, newName.c_str());
    SetDlgItemText(kSuffix, suffix.c_str());
    CheckDlgButton(kApplyToAll, applyToAll ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(kReplace, kSuffixChoice, kReplace + choice);
    ShowChoice(choice, false);
    return TRUE;
}

// Choice 0 replaces, 1 takes the new name and 2 the suffix. One name cannot serve several objects,
// so choice 1 disables the apply-to-all box and unchecks it; going from 1 to 2 enables it again
// but leaves it unchecked.
void CQBExistsDialog::ShowChoice(int chosen, bool focus) {
    EnableControl(kNewName, chosen == 1);
    EnableControl(kSuffix, chosen == 2);
    EnableControl(kApplyToAll, chosen != 1);
    if (chosen == 1) CheckDlgButton(kApplyToAll, BST_UNCHECKED);
    if (focus && chosen != 0) ::SetFocus(GetDlgItem(chosen == 1 ? kNewName : kSuffix));
}

LRESULT CQBExistsDialog::OnChoice(WORD code, WORD id, HWND, BOOL&) {
    if (code != BN_CLICKED) return 0;
    choice = id - kReplace;
    CheckRadioButton(kReplace, kSuffixChoice, id);
    ShowChoice(choice, true);
    return 0;
}

// Used by OK and Cancel alike, so the public fields hold the user's last input either way.
void CQBExistsDialog::Store() {
    for (int id = kReplace; id <= kSuffixChoice; ++id) {
        if (IsDlgButtonChecked(id) == BST_CHECKED) choice = id - kReplace;
    }
    applyToAll = IsDlgButtonChecked(kApplyToAll) == BST_CHECKED;
    newName = ItemText(m_hWnd, kNewName);
    suffix = ItemText(m_hWnd, kSuffix);
}

LRESULT CQBExistsDialog::OnOK(WORD, WORD, HWND, BOOL&) {
    Store();
    if (choice == 1) applyToAll = false;
    // Either text is checked whatever the choice.
    const std::pair<int, const std::wstring*> fields[] = {{kNewName, &newName}, {kSuffix, &suffix}};
    for (const auto& [id, text] : fields) {
        // Colon and backslash are not in the set because the name may be a full path: "D:\a\b.txt"
        // passes, "a?.txt" does not.
        if (text->find_first_of(L"?|*<>\"") != std::wstring::npos) {
            ErrorBox(m_hWnd, LoadText(kBadNameText));
            ::SetFocus(GetDlgItem(id));
            return 0;
        }
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CQBExistsDialog::OnCancel(WORD, WORD, HWND, BOOL&) {
    Store();
    EndDialog(IDCANCEL);
    return 0;
}

// ---- The restore loop.

struct CQBRestoreJob::Context {
    // 0 is the original place, 1 the default folder, 2 the custom folder. These values last for
    // the whole run, so each answer is also the preset of the next dialog.
    int destination = 0;
    bool applyToAll = false;
    bool deleteAfter = false;
    bool conflictApplyToAll = false;
    // Whether Run shows the restore dialog before the next request.
    bool ask = true;
    // Set when a conflict was answered: the next Request takes the same object again with
    // conflictChoice and clears this.
    bool conflictPending = false;
    int conflictChoice = 0;
    std::wstring suffix;
    std::wstring newName;
    std::wstring objectName;
    std::wstring originalPath;
    std::wstring customFolder;
    // The next id to handle; those before it are restored or skipped.
    std::size_t index = 0;
    // Set when a request cannot be built at all, which ends the loop in Run.
    bool ended = false;
};

CQBRestoreJob::CQBRestoreJob(int storage, const ConnectionHolder& connection,
                             std::wstring defaultFolder)
    : storage_(storage), connection_(connection), defaultFolder_(std::move(defaultFolder)) {}

void CQBRestoreJob::RefreshNames(Context& ctx, long long id, IQBList2* list) {
    // Cleared first, so that a failed lookup leaves empty names and not those of the previous
    // object.
    ctx.objectName.clear();
    ctx.originalPath.clear();
    if (list == nullptr) return;
    platform::unique_variant key;
    basalt::opl::RowIdToVariant(id, key.put());
    platform::unique_bstr path;
    platform::unique_bstr name;
    if (SUCCEEDED(list->GetOriginalPathByID(*key.get(), path.put(), name.put()))) {
        ctx.originalPath.assign(platform::BstrView(path.get()));
        ctx.objectName.assign(platform::BstrView(name.get()));
    }
}

// Rebuilds the target path from the destination and fills it and the error text into the message.
// The operation selects the text: one for a failed delete after the restore, one for a failed
// restore.
void CQBRestoreJob::ShowFailure(Context& ctx, int operation, HRESULT hr) {
    const std::wstring& folder = ctx.destination == 0   ? ctx.originalPath
                                 : ctx.destination == 1 ? defaultFolder_
                                                        : ctx.customFolder;
    const std::wstring target = Joined(folder, ctx.objectName);
    const std::wstring text = FillFormat(
        LoadText(operation == kDeleteOperation ? kDeleteAfterFailedText : kRestoreFailedText),
        {target, ErrorTextOf(connection_, hr)});
    ErrorBox(GetActiveWindow(), text);
}

bool CQBRestoreJob::DeleteRestored(Context&, long long id) {
    CServiceStateCache* cache = CacheOf(connection_);
    if (cache == nullptr) return false;
    platform::unique_variant ids;
    if (!MakeIdVariantArray(&id, &id + 1, ids.put())) return false;
    // The wait dialog is not given the id; it is put into the slot beforehand, and the result is
    // read from the same slot afterwards.
    cache->SetStorageSlot(storage_, kDeleteOperation, S_OK, *ids.get());
    {
        CWaitDlg wait(connection_.Connector().get(), 7, storage_, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    int result = S_OK;
    cache->GetStorageSlot(storage_, nullptr, &result, nullptr, nullptr);
    if (FAILED(static_cast<HRESULT>(result))) {
        ErrorBox(GetActiveWindow(),
                 LoadText(kDeleteFailedText) + L" (" + ErrorTextOf(connection_, result) + L")");
        return false;
    }
    changed_ = true;
    return true;
}

void CQBRestoreJob::Request(Context& ctx, const std::vector<long long>& ids) {
    CServiceStateCache* cache = CacheOf(connection_);
    if (cache == nullptr) {
        ctx.ended = true;
        return;
    }
    const std::size_t count = ids.size();
    // A conflict answered for one object alone must not carry the others along. With five ids,
    // index 2 and applyToAll set, three are sent; if a conflict answer without its own
    // apply-to-all is pending, just one is.
    const bool all = ctx.applyToAll && (!ctx.conflictPending || ctx.conflictApplyToAll);
    const std::size_t sent = all ? count - ctx.index : 1;
    platform::unique_variant request;
    if (!MakeIdVariantArray(ids.data() + ctx.index, ids.data() + ctx.index + sent, request.put())) {
        ctx.ended = true;
        return;
    }
    // Taken and cleared at once, so an answer serves a single request; a further conflict sets it
    // again.
    const bool pending = ctx.conflictPending;
    ctx.conflictPending = false;
    const std::wstring suffix = ctx.suffix.empty() ? std::wstring(kDefaultSuffix) : ctx.suffix;

    int operation = 0;
    int result = S_OK;
    platform::unique_variant value;
    bool leftFile = false;  // the reply names a file this transfer wrote and did not finish
    // Destinations 0 and 1 go through the wait dialog alone. The custom folder below uses a file
    // transfer, which can leave an unfinished file behind.
    if (ctx.destination != 2) {
        int mode = ctx.destination;
        int flags = 0;
        std::wstring name;
        // Turns the conflict answer into parameters: replacing sets flag 1, a new name sets flag 2
        // with mode 2, and a suffix sets flag 2 but keeps the destination's mode.
        if (pending) {
            if (ctx.conflictChoice == 0) {
                flags = 1;
            } else if (ctx.conflictChoice == 1) {
                mode = 2;
                flags = 2;
                name = ctx.newName;
            } else {
                flags = 2;
                name = suffix;
            }
        }
        cache->SetStorageSlot(storage_, kRestoreOperation, mode, *request.get());
        CWaitDlg wait(connection_.Connector().get(), 8, storage_, std::wstring());
        wait.SetRestoreParameters(name.c_str(), suffix.c_str(), flags, mode, ctx.deleteAfter,
                                  ctx.conflictApplyToAll, static_cast<int>(ctx.index),
                                  static_cast<int>(count));
        wait.DoModal(GetActiveWindow());
        // The dialog's index is added to the position: starting at 2 and getting 2 back, the loop
        // goes on at 4, even after a cancel.
        ctx.index += static_cast<std::size_t>(wait.index());
        cache->GetStorageSlot(storage_, &operation, &result, value.put(), nullptr);
        if (wait.cancelled()) {
            ctx.ask = true;
            return;
        }
    } else {
        std::wstring folder = ctx.customFolder;
        int flags = 0;
        if (pending) {
            // Here the codes are 0 for no conflict, 1 to replace, 2 for a new name and 3 for the
            // suffix. The new name takes the place of the folder.
            flags = ctx.conflictChoice == 0 ? 1 : ctx.conflictChoice == 1 ? 2 : 3;
            if (ctx.conflictChoice == 1) folder = ctx.newName;
        }
        cache->SetStorageSlot(storage_, kRestoreOperation, flags, *request.get());
        if (sent == 1) {
            CQBPipeDialog pipe(connection_, 1, storage_, folder, ctx.objectName,
                               flags == 3 ? suffix : std::wstring());
            const INT_PTR answer = pipe.DoModal(GetActiveWindow());
            cache->GetStorageSlot(storage_, &operation, &result, value.put(), nullptr);
            // A conflict answers S_FALSE, which is a success code, so the existing file named in
            // that reply is not marked for removal.
            leftFile = FAILED(static_cast<HRESULT>(result));
            if (answer == IDCANCEL) {
                // Only the file this transfer made goes: after a conflict that is not the
                // existing one.
                if (leftFile) RemoveFile(SlotText(*value.get()));
                ctx.ask = true;
                return;
            }
            // Compared with S_OK, not with SUCCEEDED: on S_FALSE the index must stay, because the
            // same object is requested again after the conflict dialog.
            if (result == S_OK) {
                if (ctx.deleteAfter && !DeleteRestored(ctx, ids[ctx.index])) {
                    // The file is already restored, so the object is passed over; otherwise the
                    // next round would restore it a second time.
                    ++ctx.index;
                    ctx.applyToAll = false;
                    ctx.ask = true;
                    return;
                }
                ++ctx.index;
            }
        } else {
            CWaitDlg wait(connection_.Connector().get(), 19, storage_, std::wstring());
            wait.SetRestoreParameters(folder.c_str(), suffix.c_str(), 2, flags, ctx.deleteAfter,
                                      ctx.conflictApplyToAll, static_cast<int>(ctx.index),
                                      static_cast<int>(count));
            const INT_PTR answer = wait.DoModal(GetActiveWindow());
            ctx.index += static_cast<std::size_t>(wait.index());
            cache->GetStorageSlot(storage_, &operation, &result, value.put(), nullptr);
            if (answer != IDOK) {
                if (FAILED(wait.lastReplyResult())) RemoveFile(wait.lastReplyText());
                if (wait.cancelled()) {
                    ctx.ask = true;
                    return;
                }
            }
            // Set here as well as at the end, because a batch can restore some objects and then
            // fail, and the failure branch returns early.
            if (ctx.deleteAfter && wait.index() > 0) changed_ = true;
        }
    }
    const HRESULT hr = static_cast<HRESULT>(result);
    if (FAILED(hr)) {
        if (leftFile) RemoveFile(SlotText(*value.get()));
        // A batch may have stopped at another object than the one whose names were loaded, so they
        // are read again for the message. The index can equal count by now, hence the min.
        RefreshNames(ctx, ids[std::min(ctx.index, count - 1)], list_);
        // A failed delete comes after a finished restore, so the loop moves on. After a failed
        // restore the index stays and the same object is offered again.
        if (operation == kDeleteOperation) ++ctx.index;
        ShowFailure(ctx, operation, hr);
        ctx.applyToAll = false;
        ctx.ask = true;
        return;
    }
    if (hr == S_FALSE) {
        std::wstring existing = SlotText(*value.get());
        if (existing.empty()) existing = ctx.objectName;
        // Starts from the previous conflict answers, with the existing file's path as the proposed
        // new name.
        CQBExistsDialog dialog(connection_, ctx.conflictChoice, ctx.conflictApplyToAll, existing,
                               ctx.suffix, existing, storage_);
        if (dialog.DoModal(GetActiveWindow()) == IDOK) {
            ctx.conflictChoice = dialog.choice;
            ctx.conflictApplyToAll = dialog.applyToAll;
            ctx.newName = dialog.newName;
            ctx.suffix = dialog.suffix;
            // The destination is settled, so Run goes straight back to Request for the same index.
            ctx.ask = false;
            ctx.conflictPending = true;
        } else {
            // Cancelling the conflict dialog skips this object alone; the next one starts with the
            // restore dialog.
            ++ctx.index;
            ctx.ask = true;
        }
        return;
    }
    if (ctx.applyToAll) ctx.ask = false;
    if (ctx.deleteAfter) changed_ = true;
}

// Shows the dialogs and sends requests until the ids are used up or the user stops. False means
// that the list was not an array of variants or held no readable ids; true does not say that
// anything was restored.
bool CQBRestoreJob::Run(const VARIANT& idList, IQBList2* list) {
    if (idList.vt != (VT_ARRAY | VT_VARIANT)) return false;
    std::vector<long long> ids;
    if (!basalt::opl::VariantToRowIds(idList, ids)) return false;
    // Kept for Request, which looks the names up again after a failure.
    list_ = list;
    Context ctx;
    // With a single object there is nothing to apply an answer to, so both boxes start unchecked.
    ctx.applyToAll = ids.size() > 1;
    ctx.conflictApplyToAll = ids.size() > 1;
    while (ctx.index < ids.size() && !ctx.ended) {
        const bool last = ctx.index + 1 == ids.size();
        // Needed each round, as a request can move the index by more than one.
        RefreshNames(ctx, ids[ctx.index], list);
        if (ctx.ask) {
            CQBRestoreDialog dialog(storage_, connection_, ctx.destination, ctx.originalPath,
                                    ctx.objectName, defaultFolder_, ctx.customFolder,
                                    ctx.deleteAfter, ctx.applyToAll, last);
            if (dialog.DoModal(GetActiveWindow()) != IDOK) {
                // Cancel on the last object just ends the run. Before that the user is asked about
                // the rest: Yes skips this object and goes on, anything else stops.
                if (last) break;
                if (MessageBoxW(GetActiveWindow(), LoadText(kRestoreRestText).c_str(),
                                LoadText(kCaptionText).c_str(),
                                MB_YESNO | MB_ICONQUESTION) != IDYES) {
                    break;
                }
                ++ctx.index;
                continue;
            }
            ctx.destination = dialog.destination;
            ctx.deleteAfter = dialog.deleteAfter;
            ctx.applyToAll = dialog.applyToAll;
            ctx.customFolder = dialog.customFolder;
        }
        Request(ctx, ids);
    }
    return true;
}

}  // namespace Orvex

namespace consolesnap::testing {

// Process-wide: the hook is called at the start of each step of every transfer until it is set to
// null.
void SetTransferStepHook(void (*hook)()) { Orvex::g_stepHook.store(hook); }

}  // namespace consolesnap::testing
