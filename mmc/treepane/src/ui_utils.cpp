/*
 * Helpers for pictures, fonts, times, account names, folders and paths. They report failure by
 * their result: null for a picture or font, and an empty text or the unchanged input for the text
 * functions. ChooseFolder and the two folder lookups depend on the process they run in, the rest
 * mainly on their arguments.
 */
#include "ui_utils.h"

#include "scope_path.h"

#include "basalt/opl/dstypes.h"
#include "ole/global_stream.h"
#include "ole/stream.h"

#include "com/task_memory.h"
#include "kernel/global_memory.h"
#include "kernel/local_memory.h"
#include "kernel/module_loader.h"
#include "kernel/process.h"
#include "kernel/sid.h"
#include "user/shell.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <iterator>

namespace Orvex::TreePane {

namespace {

constexpr UINT kBrowseFlags =
    BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE | BIF_SHAREABLE;  // 0x8051

// Frees the memory block unless a stream took it over.
struct BlockGuard {
    HGLOBAL block;
    ~BlockGuard() {
        if (block != nullptr) GlobalFree(block);
    }
};

}  // namespace

std::shared_ptr<Gdiplus::Image> LoadResourceImage(HMODULE module, LPCWSTR name, LPCWSTR type) {
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return nullptr;
    const DWORD size = SizeofResource(module, found);
    if (size == 0) return nullptr;
    const HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded == nullptr ? nullptr : LockResource(loaded);
    if (bytes == nullptr) return nullptr;

    // The resource's memory is read-only and belongs to the module, while the stream needs a
    // movable global block of its own, hence the copy.
    BlockGuard block{GlobalAlloc(GMEM_MOVEABLE, size)};
    if (block.block == nullptr) return nullptr;
    void* copy = GlobalLock(block.block);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, bytes, size);
    GlobalUnlock(block.block);

    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block.block, TRUE, &stream)) || stream == nullptr) {
        return nullptr;
    }
    // The stream was created with TRUE and now frees the block itself; clearing the guard prevents
    // a second free.
    block.block = nullptr;
    std::shared_ptr<Gdiplus::Image> image(Gdiplus::Image::FromStream(stream, FALSE));
    stream->Release();
    // FromStream can return an object that failed to decode, so its status is checked as well as
    // the pointer.
    if (image == nullptr || image->GetLastStatus() != Gdiplus::Ok) return nullptr;
    return image;
}

// On a target below 32 bits per pixel the image is blended in memory: the target's present pixels
// are copied into a 32-bit bitmap, the image is drawn over them, and the result goes back to the
// same place.
void DrawImageCompat(Gdiplus::Graphics& graphics, Gdiplus::Image* image, int x, int y) {
    if (image == nullptr) return;
    const auto width = static_cast<INT>(image->GetWidth());
    const auto height = static_cast<INT>(image->GetHeight());
    const HDC target = graphics.GetHDC();
    const int bits = target == nullptr ? 32 : GetDeviceCaps(target, BITSPIXEL);
    // GDI+ refuses other calls on a Graphics while its HDC is out, so the HDC is returned before
    // any drawing.
    if (target != nullptr) graphics.ReleaseHDC(target);
    if (bits >= 32) {
        graphics.DrawImage(image, x, y, width, height);
        return;
    }
    Gdiplus::Bitmap composed(width, height, Gdiplus::PixelFormat32bppARGB);
    {
        Gdiplus::Graphics onto(&composed);
        const HDC from = graphics.GetHDC();
        const HDC to = onto.GetHDC();
        if (from != nullptr && to != nullptr) BitBlt(to, 0, 0, width, height, from, x, y, SRCCOPY);
        if (to != nullptr) onto.ReleaseHDC(to);
        if (from != nullptr) graphics.ReleaseHDC(from);
        onto.DrawImage(image, 0, 0, width, height);
    }
    graphics.DrawImage(&composed, x, y, width, height);
}

// Copies the font's description and changes only what is asked: height 0 and a null face keep the
// original's. The caller owns the new font and must delete it.
HFONT CreateDerivedFont(HFONT font, int weight, bool underline, int height, LPCWSTR face) {
    LOGFONTW logical{};
    if (font == nullptr || GetObjectW(font, sizeof logical, &logical) != sizeof logical) {
        return nullptr;
    }
    logical.lfWeight = weight;
    logical.lfUnderline = underline ? TRUE : FALSE;
    if (height != 0) logical.lfHeight = height;
    if (face != nullptr) {
        // lfFaceName holds 32 characters with the terminator, so a longer name is cut to 31.
        const std::size_t length = std::min<std::size_t>(std::wcslen(face), 31);
        std::wmemcpy(logical.lfFaceName, face, length);
        logical.lfFaceName[length] = L'\0';
    }
    return CreateFontIndirectW(&logical);
}

std::wstring FormatTime64(LONGLONG packedDateTime, bool dateOnly) {
    if (packedDateTime <= 0) return std::wstring();
    std::tm time{};
    if (!basalt::opl::PackedDateTimeToTm(packedDateTime, time)) return std::wstring();
    wchar_t buffer[128] = {};
    // The result follows the C locale: %x is the date alone, %c date and time. A return of 0 means
    // that nothing usable is in the buffer.
    if (std::wcsftime(buffer, std::size(buffer), dateOnly ? L"%x" : L"%c", &time) == 0) {
        return std::wstring();
    }
    return buffer;
}

// States 2 to 4 and 6 to 10 count as active; 5, 11 and any other value do not.
bool IsActiveTaskState(int state) {
    switch (state) {
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
            return true;
        default:
            return false;
    }
}

// Looks the SID up from the local computer and gives "domain\name", or the name alone when the
// domain is empty. When the text is no SID or the lookup fails, the SID text comes back, so the
// caller still has something to show.
std::wstring SidToAccountName(const std::wstring& sidText) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(sidText.c_str(), &sid) || sid == nullptr) return sidText;
    struct SidGuard {
        PSID sid;
        // ConvertStringSidToSidW allocates with LocalAlloc; the guard frees the SID on every
        // return below.
        ~SidGuard() { LocalFree(sid); }
    } guard{sid};
    if (!IsValidSid(sid)) return sidText;
    wchar_t name[260] = {};
    wchar_t domain[260] = {};
    DWORD nameLength = 260;
    DWORD domainLength = 260;
    SID_NAME_USE use{};
    if (!LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        return sidText;
    }
    std::wstring result;
    if (domain[0] != L'\0') result = std::wstring(domain) + L"\\";
    result += name;
    return result.empty() ? sidText : result;
}

std::wstring AdsPathToAccountName(LPCWSTR path) {
    if (path == nullptr) return std::wstring();
    std::wstring text(path);
    std::size_t last = text.rfind(L'\\');
    if (last == std::wstring::npos) last = text.rfind(L'/');
    if (last == std::wstring::npos) return text;
    text[last] = L'\\';
    std::size_t before = last == 0 ? std::wstring::npos : text.rfind(L'\\', last - 1);
    if (before == std::wstring::npos) before = text.rfind(L'/');
    if (before == std::wstring::npos) return text;
    return text.substr(before + 1);
}

// For another computer the dialog starts at "\\computer", and the chosen path goes through
// AdminSharePathToLocal with that root. The calling thread needs OLE initialized, as
// BIF_NEWDIALOGSTYLE requires it. Cancelling gives an empty text.
std::wstring ChooseFolder(HWND owner, LPCWSTR title, LPCWSTR computer) {
    std::wstring root;
    if (computer != nullptr && std::wcscmp(computer, L"localhost") != 0 && computer[0] != L'\0') {
        root = std::wstring(L"\\\\") + computer;
    }
    PIDLIST_ABSOLUTE rootList = nullptr;
    if (!root.empty()) {
        IShellFolder* desktop = nullptr;
        if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop != nullptr) {
            ULONG eaten = 0;
            if (FAILED(desktop->ParseDisplayName(owner, nullptr, root.data(), &eaten, &rootList,
                                                 nullptr))) {
                // If the computer cannot be resolved, the null root lets the dialog open at the
                // desktop.
                rootList = nullptr;
            }
            desktop->Release();
        }
    }
    wchar_t displayName[260] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pidlRoot = rootList;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    // The button for a new folder is hidden only when no other computer is named.
    info.ulFlags = kBrowseFlags | (root.empty() ? BIF_NONEWFOLDERBUTTON : 0);
    const PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    std::wstring result;
    if (chosen != nullptr) {
        wchar_t path[260] = {};
        if (SHGetPathFromIDListW(chosen, path)) result = path;
        CoTaskMemFree(chosen);
    }
    CoTaskMemFree(rootList);
    if (result.empty()) return result;
    return AdminSharePathToLocal(result, root);
}

// Topic 12 gives "help.chm::/12.html".
std::wstring MakeHelpTopicPath(int topic) {
    return L"help.chm::/" + std::to_wstring(topic) + L".html";
}

std::wstring GetSnapInFolder() {
    const HMODULE snapIn = GetModuleHandleW(L"consolesnap.dll");
    if (snapIn == nullptr) return std::wstring();
    wchar_t path[1024] = {};
    const DWORD length = GetModuleFileNameW(snapIn, path, static_cast<DWORD>(std::size(path)));
    // GetModuleFileNameW returns the buffer size when it had to cut the path, so a full buffer
    // counts as a failure.
    if (length == 0 || length >= std::size(path)) return std::wstring();
    std::wstring folder(path, length);
    const std::size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::wstring();
    folder.resize(slash);
    return folder + L"\\";
}

// The folder of the loaded snap-in wins; otherwise it is the folder of the module passed in.
// Either way the result ends with a separator, so a file name can be appended directly.
std::wstring GetTextLibraryFolder(HMODULE self) {
    std::wstring folder = GetSnapInFolder();
    if (!folder.empty()) return folder;
    wchar_t path[1024] = {};
    const DWORD length = GetModuleFileNameW(self, path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path)) return std::wstring();
    folder.assign(path, length);
    const std::size_t slash = folder.find_last_of(L"/\\");
    if (slash == std::wstring::npos) return std::wstring();
    folder.resize(slash + 1);
    return folder;
}

}  // namespace Orvex::TreePane
