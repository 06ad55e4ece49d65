// Item id lists, the desktop folder, the folder browser and shell actions.
#include "user/shell.h"

#include "ui/path_dialog.h"
#include "ui_host/questions.h"

#include "com/ref_counted.h"
#include "kernel/file.h"
#include "kernel/find_file.h"
#include "user/message.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>

namespace {

// Stands in for the shell's folder calls by treating an item id list as a wrapper around one plain
// name. MakeList packs a path or computer name into a list and NameOf unpacks it; the desktop
// folder, the path lookup and the folder browser go through this pair, so the two must agree on
// the layout. Browsing first lets the caller's callback pick a start folder, then puts the
// question to the host, and shows a path dialog only when the host gives no answer. ShellExecuteW
// takes the same road to the host but has no dialog to fall back on.
constexpr std::size_t kMaxItemChars = (0xFFFF - sizeof(USHORT)) / sizeof(WCHAR);

// A one-item list holding the name; null when it does not fit or memory is short.
PIDLIST_ABSOLUTE MakeList(const std::wstring& name) {
    // The item's size field is a USHORT that counts itself, so the limit is (65535 - 2) / 2 =
    // 32766 characters; a longer name would wrap the size when it is cast below.
    if (name.size() > kMaxItemChars) return nullptr;
    const std::size_t item = sizeof(USHORT) + name.size() * sizeof(WCHAR);
    // Room for the item and the zero USHORT that ends a list. For "abc" the item takes 2 + 6 = 8
    // bytes and the block 10.
    auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(item + sizeof(USHORT)));
    if (bytes == nullptr) return nullptr;
    const auto cb = static_cast<USHORT>(item);
    const USHORT end = 0;
    std::memcpy(bytes, &cb, sizeof cb);
    std::memcpy(bytes + sizeof(USHORT), name.data(), name.size() * sizeof(WCHAR));
    std::memcpy(bytes + item, &end, sizeof end);
    return reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
}

// The name a list holds; empty for the desktop or null.
std::wstring NameOf(PCIDLIST_ABSOLUTE pidl) {
    // Only the first item is read, which is all that MakeList writes.
    if (pidl == nullptr) return {};
    const auto* bytes = reinterpret_cast<const BYTE*>(pidl);
    USHORT cb = 0;
    std::memcpy(&cb, bytes, sizeof cb);
    // The size includes its own two bytes, so 2 or less means no name follows. The end mark of an
    // empty list (0) and a list made from an empty name (2) both read as empty.
    if (cb <= sizeof(USHORT)) return {};
    std::wstring name((cb - sizeof(USHORT)) / sizeof(WCHAR), L'\0');
    std::memcpy(name.data(), bytes + sizeof(USHORT), name.size() * sizeof(WCHAR));
    return name;
}

// Looks at the text alone, without touching the network. A share such as "\\srv\docs" passes too,
// so a caller that wants the bare computer must look for a further separator itself.
bool IsComputerName(const std::wstring& name) {
    if (name.size() < 3 || name[0] != L'\\' || name[1] != L'\\' || name[2] == L'\\') return false;
    return name.find_first_of(L"/:*?\"<>|") == std::wstring::npos;
}

// The separator is required: "C:\" and "C:/x" pass, "C:" and "C:x" do not.
bool IsDrivePath(const std::wstring& name) {
    return name.size() >= 3 && std::iswalpha(name[0]) && name[1] == L':' &&
           (name[2] == L'\\' || name[2] == L'/');
}

// A path whose attributes cannot be read counts as no folder.
bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Compares the texts without regard to case; an empty root, which stands for the desktop, admits
// every path.
bool IsUnder(const std::wstring& path, const std::wstring& root) {
    if (root.empty()) return true;
    if (path.size() < root.size()) return false;
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (std::towlower(path[i]) != std::towlower(root[i])) return false;
    }
    // A matching prefix must also end where a path part ends. With root "C:\Data", "C:\Data\x"
    // passes but "C:\Database" does not, as the character after the prefix is "b". A root such as
    // "C:\" already ends in a separator, so nothing more is asked.
    const wchar_t last = root.back();
    return path.size() == root.size() || last == L'\\' || last == L'/' ||
           path[root.size()] == L'\\' || path[root.size()] == L'/';
}

// Hands the text over in task memory, which the receiver frees with CoTaskMemFree. The STRRET is
// filled only once the allocation has succeeded.
HRESULT CopyOut(const std::wstring& text, STRRET* name) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    name->uType = STRRET_WSTR;
    name->pOleStr = copy;
    return S_OK;
}

// Only ParseDisplayName and GetDisplayNameOf do work, turning a name into a list and back. The
// other folder methods answer E_NOTIMPL, and those with a void** or list result clear it first so
// that a caller finds no stale pointer.
class DesktopFolder final : public platform::RefCounted<IShellFolder> {
public:
    HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR name, ULONG* eaten, PIDLIST_ABSOLUTE* pidl,
                             ULONG* attributes) noexcept override {
        if (pidl == nullptr) return E_POINTER;
        *pidl = nullptr;
        if (attributes != nullptr) *attributes = 0;
        try {
            const std::wstring text = name != nullptr ? name : L"";
            const bool network = IsComputerName(text);
            // Three forms are taken: a computer or share name, a drive path, and a path that
            // starts with "/". Relative names and empty text are refused.
            if (!network && !IsDrivePath(text) && (text.empty() || text[0] != L'/'))
                return E_INVALIDARG;
            // Local paths must exist. Network names skip this check and are accepted by their form
            // alone.
            if (!network && GetFileAttributesW(text.c_str()) == INVALID_FILE_ATTRIBUTES)
                return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            *pidl = MakeList(text);
            // Null also stands for a name over kMaxItemChars, so that case is reported as short
            // memory too.
            if (*pidl == nullptr) return E_OUTOFMEMORY;
            if (eaten != nullptr) *eaten = static_cast<ULONG>(text.size());
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT EnumObjects(HWND, DWORD, IEnumIDList**) noexcept override { return E_NOTIMPL; }
    HRESULT BindToObject(LPCITEMIDLIST, IBindCtx*, REFIID, void** out) noexcept override {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT BindToStorage(LPCITEMIDLIST, IBindCtx*, REFIID, void** out) noexcept override {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CompareIDs(LPARAM, LPCITEMIDLIST, LPCITEMIDLIST) noexcept override { return E_NOTIMPL; }
    HRESULT CreateViewObject(HWND, REFIID, void** out) noexcept override {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetAttributesOf(UINT, LPCITEMIDLIST*, ULONG*) noexcept override { return E_NOTIMPL; }
    HRESULT GetUIObjectOf(HWND, UINT, LPCITEMIDLIST*, REFIID, UINT*, void** out) noexcept override {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags, STRRET* name) noexcept override {
        if (name == nullptr) return E_POINTER;
        try {
            std::wstring text = NameOf(pidl);
            // The short name is the last part: "C:\Data\Reports\" loses its trailing separator and
            // gives "Reports", and "\\srv" gives "srv". "C:\" is kept whole, since trimming stops
            // at three characters and nothing follows its separator.
            if ((flags & SHGDN_INFOLDER) != 0) {
                while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/'))
                    text.pop_back();
                const auto slash = text.find_last_of(L"\\/");
                if (slash != std::wstring::npos && slash + 1 < text.size())
                    text = text.substr(slash + 1);
            }
            return CopyOut(text, name);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT SetNameOf(HWND, LPCITEMIDLIST, LPCWSTR, DWORD, LPITEMIDLIST* out) noexcept override {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
};

// The window a browse callback talks to before the question is asked: it keeps the folder the
// callback selects or expands.
LRESULT StartProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == BFFM_SETSELECTIONW || message == BFFM_SETEXPANDED) {
        auto* start = reinterpret_cast<std::wstring*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // The pointer is null until StartFolder sets it, and messages sent during window creation
        // arrive before that. A nonzero wparam means lparam is text, zero means it is an item id
        // list.
        if (start != nullptr && lparam != 0) {
            try {
                *start = wparam ? std::wstring(reinterpret_cast<LPCWSTR>(lparam))
                                : NameOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(lparam));
            } catch (...) {
            }
        }
        return TRUE;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

constexpr const wchar_t* kStartClass = L"platform.BrowseStart";

// Runs the callback once against a hidden message-only window, as if the browse dialog had just
// opened, and returns the folder it selected. Without a callback, or when the window cannot be
// made, the result is empty.
std::wstring StartFolder(const BROWSEINFOW& info) {
    std::wstring start;
    if (info.lpfn == nullptr) return start;
    // A class name can be registered once, so a static initializer does it on the first call. The
    // outcome needs no check, because window creation fails if the class is missing.
    static const bool registered = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &StartProcedure;
        window_class.lpszClassName = kStartClass;
        return RegisterClassExW(&window_class) != 0;
    }();
    (void)registered;
    const HWND window = CreateWindowExW(0, kStartClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
    if (window == nullptr) return start;
    // Must come before the callback runs, or its selection would have nowhere to go. The pointer
    // is to a local, so the window is destroyed before the function returns.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&start));
    info.lpfn(window, BFFM_INITIALIZED, 0, info.lParam);
    DestroyWindow(window);
    return start;
}

std::optional<std::wstring> AskPerson(const BROWSEINFOW& info, const std::wstring& root,
                                      const std::wstring& start) {
    platform::ui::PathRequest request;
    request.owner = info.hwndOwner;
    request.title = L"Обзор папок";
    request.label = info.lpszTitle != nullptr ? info.lpszTitle : L"&Папка:";
    request.initial = start.empty() ? root : start;
    const UINT flags = info.ulFlags;
    // Decides which typed paths the dialog takes: under the root and, with BIF_RETURNONLYFSDIRS,
    // an existing folder or a network name, which is not looked up. Flags and root are captured by
    // value, so the test does not lean on this call's arguments.
    request.accept = [flags, root](HWND, const std::wstring& path) {
        if (!IsUnder(path, root)) return false;
        return !(flags & BIF_RETURNONLYFSDIRS) || IsComputerName(path) || IsFolder(path);
    };
    return platform::ui::AskPath(request);
}

}  // namespace

// Matches the CoTaskMemAlloc in MakeList; null is allowed.
void ILFree(LPITEMIDLIST pidl) noexcept { CoTaskMemFree(pidl); }

// The buffer must hold MAX_PATH characters. It is emptied first, so every later failure leaves an
// empty string.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) noexcept {
    if (path == nullptr) return FALSE;
    path[0] = 0;
    try {
        // The search starts at 2 to skip the leading backslashes: "\\srv" has no further separator
        // and is refused, "\\srv\docs" has one and is returned.
        const std::wstring name = NameOf(pidl);
        // A computer is an item but not a path; its shares are.
        const bool computer =
            IsComputerName(name) && name.find_first_of(L"\\/", 2) == std::wstring::npos;
        if (name.empty() || computer || name.size() >= MAX_PATH) return FALSE;
        std::copy(name.begin(), name.end(), path);
        path[name.size()] = 0;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

HRESULT SHGetDesktopFolder(IShellFolder** folder) noexcept {
    if (folder == nullptr) return E_POINTER;
    try {
        *folder = new DesktopFolder;
        return S_OK;
    } catch (...) {
        *folder = nullptr;
        return E_OUTOFMEMORY;
    }
}

// Returns a list the caller must free, or null for a cancelled choice as well as for a failure.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) noexcept {
    if (info == nullptr) return nullptr;
    try {
        const std::wstring root = NameOf(info->pidlRoot);
        const std::wstring start = StartFolder(*info);
        platform::ui_host::Question question;
        question.kind = platform::ui_host::QuestionKind::kBrowseFolder;
        question.owner = info->hwndOwner;
        question.text = start;
        question.caption = info->lpszTitle != nullptr ? info->lpszTitle : L"";
        question.flags = info->ulFlags;
        question.path = root;
        std::optional<std::wstring> chosen;
        // An answer settles the matter: anything but TRUE with a path counts as cancelled. The
        // dialog opens only when there is no answer at all.
        if (const auto answer = platform::ui_host::Ask(question)) {
            if (answer->result == TRUE && !answer->path.empty()) chosen = answer->path;
        } else {
            chosen = AskPerson(*info, root, start);
        }
        if (!chosen) return nullptr;
        const PIDLIST_ABSOLUTE pidl = MakeList(*chosen);
        if (pidl != nullptr && info->pszDisplayName != nullptr) {
            std::wstring shown = *chosen;
            while (shown.size() > 3 && (shown.back() == L'\\' || shown.back() == L'/'))
                shown.pop_back();
            const auto slash = shown.find_last_of(L"\\/");
            if (slash != std::wstring::npos && slash + 1 < shown.size())
                shown = shown.substr(slash + 1);
            // The caller's buffer holds MAX_PATH characters, so the name is cut to 259 to leave
            // room for the terminator.
            shown.resize(std::min<std::size_t>(shown.size(), MAX_PATH - 1));
            std::copy(shown.begin(), shown.end(), info->pszDisplayName);
            info->pszDisplayName[shown.size()] = 0;
        }
        return pidl;
    } catch (...) {
        return nullptr;
    }
}

// Starts nothing itself: the request goes to the host as a question and the answer is turned into
// the call's return code, where values above 32 mean success.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT show) noexcept {
    auto result = [](INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
    if (file == nullptr || *file == 0) return result(SE_ERR_FNF);
    try {
        platform::ui_host::Question question;
        question.kind = platform::ui_host::QuestionKind::kShellExecute;
        question.owner = owner;
        question.text = file;
        // File and parameters travel as one line, so "notes.txt" with "/p" becomes "notes.txt /p".
        if (parameters != nullptr && *parameters != 0) {
            question.text += L' ';
            question.text += parameters;
        }
        question.caption = verb != nullptr ? verb : L"open";
        question.flags = static_cast<UINT>(show);
        question.path = directory != nullptr ? directory : L"";
        const auto answer = platform::ui_host::Ask(question);
        if (!answer) return result(SE_ERR_NOASSOC);
        // A host may give its own success code above 32, passed on unchanged. A plain TRUE is 1
        // and would read as an error, so it becomes 42; other answers become access denied.
        if (answer->result > 32) return result(answer->result);
        return result(answer->result == TRUE ? 42 : SE_ERR_ACCESSDENIED);
    } catch (...) {
        return result(SE_ERR_NOASSOC);
    }
}
