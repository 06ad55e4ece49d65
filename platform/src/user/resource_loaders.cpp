// Menus, bitmaps and icons as small objects of this layer, made from resource templates whose
// every length is checked; handles are the objects' addresses, checked against the live set.
#include "user/resource_loaders.h"

#include "gdi/gdi_state.h"
#include "gdi/image_reader.h"

#include "kernel/last_error.h"
#include "kernel/utf16.h"
#include "kernel/winerror.h"
#include "user/draw.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The root menu counts as depth 0, so sixteen levels of sub-menus below it are accepted. The
// template reader fails beyond that, lookups stop there, and the cycle test treats a deeper tree
// as a refusal.
constexpr int kMaxMenuDepth = 16;
constexpr int kDefaultIconSize = 32;

struct Menu;

// One entry of a menu. flags holds type bits, state bits and MF_POPUP in a single word, which
// kTypeFlags and kStateFlags later separate. A template or AppendMenuW leaves id at 0 for an item
// that opens a sub-menu.
struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    std::wstring text;
    // A plain pointer: destroying the item does not free the sub-menu, DeleteMenuTree does. While
    // it is linked here, the sub-menu's owned flag is true.
    Menu* popup = nullptr;
    ULONG_PTR data = 0;
};

struct Menu {
    std::vector<MenuItem> items;
    bool owned = false;  // a sub-menu of another menu, which frees it
};

// The addresses of all menus that may be used as handles. The mutex guards the set, not the
// contents of the menus.
struct Objects {
    std::mutex mutex;
    std::set<const void*> menus;
};

// Allocated once and not deleted, so the set still exists for calls made while other static
// objects are being destroyed at exit.
Objects& TheObjects() {
    static auto* objects = new Objects;
    return *objects;
}

// The member pointer selects which set to search. Only the address is compared and the object is
// not read, so a stale or made-up handle can be asked about.
bool IsLive(const std::set<const void*> Objects::*kind, const void* object) {
    Objects& objects = TheObjects();
    std::scoped_lock lock(objects.mutex);
    return (objects.*kind).count(object) != 0;
}

void AddLive(std::set<const void*> Objects::*kind, const void* object) {
    Objects& objects = TheObjects();
    std::scoped_lock lock(objects.mutex);
    (objects.*kind).insert(object);
}

bool RemoveLive(std::set<const void*> Objects::*kind, const void* object) {
    Objects& objects = TheObjects();
    std::scoped_lock lock(objects.mutex);
    return (objects.*kind).erase(object) != 0;
}

// Frees a menu and everything below it. The root is not taken off the live set here: DestroyMenu
// and TakeOut do that first, and a template that failed to parse was never on it, in which case
// RemoveLive simply finds nothing.
void DeleteMenuTree(Menu* menu) {
    for (MenuItem& item : menu->items) {
        if (item.popup != nullptr) {
            // Comes before the free, so that the set does not name memory already given back,
            // which a later allocation could reuse.
            RemoveLive(&Objects::menus, item.popup);
            DeleteMenuTree(item.popup);
        }
    }
    delete menu;
}

// A cursor over a menu template; Header must run before Items. at_ never passes size_, so size_ -
// at_ cannot wrap, and each read checks what is left before it moves the cursor.
class MenuReader {
public:
    MenuReader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}

    // The items up to the one marked MF_END.
    bool Items(Menu& menu, int depth) {
        if (depth > kMaxMenuDepth) return false;
        for (;;) {
            WORD option = 0;
            if (!Word(option)) return false;
            MenuItem item;
            // MF_END only marks the last item of a level in the template. It is dropped from the
            // stored flags and tested on the raw word below.
            item.flags = option & ~MF_END;
            if ((option & MF_POPUP) == 0) {
                WORD id = 0;
                if (!Word(id)) return false;
                item.id = id;
            }
            if (!Text(item.text)) return false;
            // The template has no separate form for a separator: option 0, id 0 and an empty text
            // give an item whose flags become MF_SEPARATOR.
            if ((option & MF_POPUP) == 0 && item.id == 0 && item.text.empty()) {
                item.flags |= MF_SEPARATOR;
            }
            if (option & MF_POPUP) {
                auto popup = std::make_unique<Menu>();
                popup->owned = true;
                const bool read = Items(*popup, depth + 1);
                // The sub-menu is attached even when reading it failed, so that the caller's
                // DeleteMenuTree on the root also frees the partly read branch. Returning before
                // this would leave the items already read below it out of that tree.
                item.popup = popup.release();
                menu.items.push_back(std::move(item));
                if (!read) return false;
            } else {
                menu.items.push_back(std::move(item));
            }
            // Tested only after the sub-menu was read, because a popup's own items stand between
            // it and its next sibling. The last popup of a level carries MF_END itself, while its
            // children end with their own.
            if (option & MF_END) return true;
        }
    }
    // Only version 0 is accepted. The offset counts from the end of these two words: an offset of
    // 4 moves the cursor from 4 to 8, and one that points past the data fails.
    bool Header() {
        WORD version = 0, offset = 0;
        if (!Word(version) || !Word(offset) || version != 0) return false;
        if (offset > size_ - at_) return false;
        at_ += offset;
        return true;
    }

private:
    // Reads two bytes, low byte first: 0x34 0x12 gives 0x1234. Assembling them by hand needs no
    // alignment of the template. On failure the cursor stays where it is.
    bool Word(WORD& value) {
        if (size_ - at_ < 2) return false;
        value = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    // Collects 16-bit units up to a zero unit and converts them in one go, since a surrogate pair
    // spans two units. Data that ends before the zero fails and leaves text unchanged.
    bool Text(std::wstring& text) {
        std::u16string units;
        for (WORD unit = 0;;) {
            if (!Word(unit)) return false;
            if (unit == 0) break;
            units += static_cast<char16_t>(unit);
        }
        text = platform::Utf16ToWide(units);
        return true;
    }

    const BYTE* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Called once the whole template has been read, so no handle to a half-built menu becomes valid.
// Sub-menus are listed too, otherwise the handles GetSubMenu returns would fail in MenuOf.
void RegisterMenuTree(Menu* menu) {
    AddLive(&Objects::menus, menu);
    for (MenuItem& item : menu->items) {
        if (item.popup != nullptr) RegisterMenuTree(item.popup);
    }
}

// Turns a handle into a menu after the live check. Null is never in the set, so a null handle also
// gives null with ERROR_INVALID_MENU_HANDLE; FindItem and Locate accept that null, which lets
// callers nest the calls.
Menu* MenuOf(HMENU handle) {
    if (!IsLive(&Objects::menus, handle)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<Menu*>(handle);
}

// The item by position, or by command id searching sub-menus too.
MenuItem* FindItem(Menu* menu, UINT key, UINT flags, int depth = 0) {
    // Null arrives here both from a handle MenuOf refused and from the recursion below, which
    // passes item.popup without testing it.
    if (menu == nullptr || depth > kMaxMenuDepth) return nullptr;
    // A position refers to this menu alone and never descends into sub-menus.
    if (flags & MF_BYPOSITION) return key < menu->items.size() ? &menu->items[key] : nullptr;
    // Depth first, so with duplicate ids the first in menu order wins. Popup items do not match by
    // id, and separators are skipped because their id is usually 0 and would answer a search for
    // command 0.
    for (MenuItem& item : menu->items) {
        if (item.popup == nullptr && item.id == key && !(item.flags & MF_SEPARATOR)) {
            return &item;
        }
        if (MenuItem* found = FindItem(item.popup, key, flags, depth + 1)) return found;
    }
    return nullptr;
}

// The resource's bytes; empty with the last error set when absent.
std::vector<BYTE> ResourceBytes(HINSTANCE module, LPCWSTR name, LPCWSTR type) {
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return {};
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    return {bytes, bytes + SizeofResource(module, found)};
}

std::vector<BYTE> FileBytes(LPCWSTR name) {
    std::wstring wide = name;
    std::string path(wide.begin(), wide.end());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first: 00 01 00 00 gives 256. Each byte is widened to DWORD before the shift, so a high
// top byte is not shifted into the sign bit of an int. The caller makes sure four bytes are there.
DWORD Dword(const BYTE* at) {
    return at[0] | (DWORD{at[1]} << 8) | (DWORD{at[2]} << 16) | (DWORD{at[3]} << 24);
}
WORD Word(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

// A bitmap of a DIB or image file's bytes; null with ERROR_INVALID_DATA when they are damaged.
// The greys of a bitmap loaded with LR_LOADMAP3DCOLORS become the 3-D system colours.
void MapThreeDColors(ui_host::Pixels& pixels) {
    // System colours have red in the low byte and pixels have it in the third, so the two are
    // swapped: 0x00112233 becomes 0x00332211.
    const auto rgb = [](int index) {
        const DWORD c = GetSysColor(index);  // 0x00BBGGRR
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    };
    const std::pair<std::uint32_t, std::uint32_t> map[] = {{0x808080, rgb(COLOR_3DSHADOW)},
                                                           {0xC0C0C0, rgb(COLOR_3DFACE)},
                                                           {0xDFDFDF, rgb(COLOR_3DLIGHT)}};
    for (std::uint32_t& pixel : pixels.argb) {
        for (const auto& [from, to] : map) {
            if ((pixel & 0xFFFFFF) == from) {
                // Alpha is kept and only the colour replaced. Leaving the loop after the first hit
                // means a pixel is mapped once, even if its new colour equals a later entry of the
                // table, such as a shadow colour of 0xC0C0C0.
                pixel = (pixel & 0xFF000000) | to;
                break;
            }
        }
    }
}

// Decodes the bytes and hands the pixels over to a new bitmap object. Recolouring has to come
// before that, as the pixels are moved out of image afterwards.
HBITMAP BitmapFrom(const std::vector<BYTE>& bytes, platform::gdi::ImageKind kind,
                   bool map3d = false) {
    platform::gdi::DecodedImage image;
    if (!platform::gdi::DecodeImage(bytes.data(), bytes.size(), kind, image, nullptr)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (map3d) MapThreeDColors(image.pixels);
    return platform::gdi::detail::NewPixelBitmap(
        std::make_shared<ui_host::Pixels>(std::move(image.pixels)), image.bits_pixel);
}

// The directory entry nearest to cx by cy (the first for 0 by 0); its image id or offset.
struct IconChoice {
    DWORD key = 0;
    DWORD bytes = 0;
};

// Handles both directory forms, which share a 6-byte header and the first 12 bytes of an entry:
// entry_size is 14 for a resource group and 16 for a file. The word at offset 2 must be 1, the
// type for icons.
bool ChooseIcon(const std::vector<BYTE>& directory, std::size_t entry_size, int cx, int cy,
                IconChoice& choice) {
    if (directory.size() < 6 || Word(directory.data() + 2) != 1) return false;
    const std::size_t count = Word(directory.data() + 4);
    // Dividing the space left avoids multiplying the untrusted count. Two entries of 14 bytes need
    // 34 bytes in all: (34 - 6) / 14 is 2, while 33 bytes give 1 and fail.
    if (count == 0 || (directory.size() - 6) / entry_size < count) return false;
    long best = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* entry = directory.data() + 6 + i * entry_size;
        // Width and height are single bytes, in which 0 stands for 256.
        const int width = entry[0] == 0 ? 256 : entry[0];
        const int height = entry[1] == 0 ? 256 : entry[1];
        // For 0 by 0 the index serves as the distance, so entry 0 wins. Otherwise it is the sum of
        // both differences: for 32 by 32, entries of 16 by 16 and 48 by 48 both score 32, and the
        // earlier one stays because a tie does not replace it.
        const long distance = cx == 0 && cy == 0 ? static_cast<long>(i)
                                                 : std::labs(width - cx) + std::labs(height - cy);
        if (best >= 0 && distance >= best) continue;
        best = distance;
        choice.bytes = Dword(entry + 8);
        // The resource form ends in a 16-bit id and the file form in a 32-bit offset, which is
        // where the 14 and 16 bytes come from.
        choice.key = entry_size == 14 ? Word(entry + 12) : Dword(entry + 12);
    }
    return true;
}

HICON NewIcon(const std::vector<BYTE>& bytes, bool shared) {
    platform::gdi::DecodedImage image;
    if (!platform::gdi::DecodeImage(bytes.data(), bytes.size(), platform::gdi::ImageKind::kIcon,
                                    image, nullptr)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return platform::gdi::detail::NewIcon(
        std::make_shared<ui_host::Pixels>(std::move(image.pixels)), 32, shared);
}

// Shared icons, one per module, name and size, kept with the image bytes they were made from:
// loading one again gives the same object while the module still holds those bytes.
struct SharedIcon {
    HICON icon = nullptr;
    std::vector<BYTE> image;
};

// Keyed by the size asked for, not the size of the image chosen, so requests for two sizes have
// separate entries even if both pick the same image.
struct SharedIcons {
    std::mutex mutex;
    std::map<std::tuple<HINSTANCE, std::wstring, int, int>, SharedIcon> icons;
};

SharedIcons& TheSharedIcons() {
    static auto* icons = new SharedIcons;
    return *icons;
}

// Gives numeric and string names one key type: id 5 becomes "#5". A string is used as spelled, so
// names that differ only in case get separate entries.
std::wstring NameKey(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
    return name;
}

// The bytes of the icon image nearest to cx by cy; empty with the last error set.
std::vector<BYTE> IconImage(HINSTANCE module, LPCWSTR name, int cx, int cy) {
    const std::vector<BYTE> group = ResourceBytes(module, name, RT_GROUP_ICON);
    if (group.empty()) return {};
    IconChoice choice;
    if (!ChooseIcon(group, 14, cx, cy, choice) || choice.key > 0xFFFF) {
        SetLastError(ERROR_INVALID_DATA);
        return {};
    }
    return ResourceBytes(module, MAKEINTRESOURCEW(static_cast<WORD>(choice.key)), RT_ICON);
}

// The image bytes are fetched even when a shared icon exists, because comparing them is what shows
// that the cached object still belongs to this module.
HICON IconFromResource(HINSTANCE module, LPCWSTR name, int cx, int cy, bool shared) {
    std::vector<BYTE> image = IconImage(module, name, cx, cy);
    if (image.empty()) return nullptr;
    if (!shared) return NewIcon(image, false);
    SharedIcons& icons = TheSharedIcons();
    // Held until the new icon is stored, so two threads that load the same icon end up with one
    // object.
    std::scoped_lock lock(icons.mutex);
    // Makes an empty entry on first use. If the icon then cannot be made, the entry keeps its null
    // icon and the next call tries again.
    SharedIcon& entry = icons.icons[std::make_tuple(module, NameKey(name), cx, cy)];
    if (entry.icon != nullptr && entry.image == image) return entry.icon;
    // New, or another module now sits at that address: a fresh icon (the old one stays shared).
    HICON icon = NewIcon(image, false);
    if (icon == nullptr) return nullptr;
    platform::gdi::detail::MarkIconShared(icon);
    entry = SharedIcon{icon, std::move(image)};
    return icon;
}

HICON IconFromFile(LPCWSTR path, int cx, int cy) {
    const std::vector<BYTE> file = FileBytes(path);
    if (file.empty()) return nullptr;
    IconChoice choice;
    // The offset is compared with the file size first, so that the subtraction cannot wrap. In a
    // file of 1000 bytes, offset 900 with length 200 fails, as only 100 bytes remain.
    if (!ChooseIcon(file, 16, cx, cy, choice) || choice.key > file.size() ||
        choice.bytes > file.size() - choice.key) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return NewIcon({file.begin() + choice.key, file.begin() + choice.key + choice.bytes}, false);
}

// The system icons: one shared 32 by 32 object each, a plain square in the icon's colour.
HICON SystemIcon(LPCWSTR name) {
    const auto id = reinterpret_cast<ULONG_PTR>(name);
    // Seven ids are accepted, 32512 to 32518, which become indexes 0 to 6 into both arrays below.
    if (!IS_INTRESOURCE(name) || id < 32512 || id > 32518) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    static constexpr std::uint32_t kColours[7] = {0xFF808080, 0xFFD02020, 0xFF2060D0, 0xFFE0B000,
                                                  0xFF2060D0, 0xFF808080, 0xFF20A040};
    static HICON icons[7] = {};
    static std::mutex mutex;
    std::scoped_lock lock(mutex);
    // A reference into the static array, so the icon made below is kept for later calls; if making
    // it gives null, the next call tries again.
    HICON& icon = icons[id - 32512];
    if (icon == nullptr) {
        auto pixels = std::make_shared<ui_host::Pixels>();
        pixels->width = pixels->height = kDefaultIconSize;
        pixels->argb.assign(kDefaultIconSize * kDefaultIconSize, kColours[id - 32512]);
        icon = platform::gdi::detail::NewIcon(std::move(pixels), 32, true);
    }
    return icon;
}

}  // namespace

// Builds the tree first and publishes it last. Texts are copied into the items, so the template
// may be freed once this returns.
HMENU LoadMenuIndirectSized(const void* lpMenuTemplate, SIZE_T size) noexcept {
    if (lpMenuTemplate == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        MenuReader reader(static_cast<const BYTE*>(lpMenuTemplate), size);
        auto* menu = new Menu;
        if (!reader.Header() || !reader.Items(*menu, 0)) {
            // Frees whatever was read before the failure. Nothing has been registered yet, so no
            // live entries remain behind.
            DeleteMenuTree(menu);
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        RegisterMenuTree(menu);
        return reinterpret_cast<HMENU>(menu);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) noexcept {
    try {
        const std::vector<BYTE> bytes = ResourceBytes(hInstance, lpMenuName, RT_MENU);
        if (bytes.empty()) return nullptr;
        return LoadMenuIndirectSized(bytes.data(), bytes.size());
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL DestroyMenu(HMENU hMenu) noexcept {
    Menu* menu = MenuOf(hMenu);
    if (menu == nullptr) return FALSE;
    // A sub-menu goes with its menu (or with DeleteMenu); freeing it alone would leave the
    // menu pointing at nothing.
    if (menu->owned) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    RemoveLive(&Objects::menus, menu);
    DeleteMenuTree(menu);
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu) noexcept {
    Menu* menu = MenuOf(hMenu);
    return menu == nullptr ? -1 : static_cast<int>(menu->items.size());
}

// Returns (UINT)-1 for a bad handle, a position out of range and an item that opens a sub-menu, as
// the last has no command id.
UINT GetMenuItemID(HMENU hMenu, int nPos) noexcept {
    Menu* menu = MenuOf(hMenu);
    if (menu == nullptr || nPos < 0 || static_cast<std::size_t>(nPos) >= menu->items.size()) {
        return static_cast<UINT>(-1);
    }
    const MenuItem& item = menu->items[static_cast<std::size_t>(nPos)];
    return item.popup != nullptr ? static_cast<UINT>(-1) : item.id;
}

// The handle returned still belongs to the parent menu, and DestroyMenu refuses it. Null can also
// mean an ordinary item; the last error is set only for a bad menu handle.
HMENU GetSubMenu(HMENU hMenu, int nPos) noexcept {
    Menu* menu = MenuOf(hMenu);
    if (menu == nullptr || nPos < 0 || static_cast<std::size_t>(nPos) >= menu->items.size()) {
        return nullptr;
    }
    return reinterpret_cast<HMENU>(menu->items[static_cast<std::size_t>(nPos)].popup);
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) noexcept {
    const MenuItem* item = FindItem(MenuOf(hMenu), uIDItem, flags);
    if (item == nullptr) return 0;
    // Without a buffer the full length is returned, not counting the terminator.
    if (lpString == nullptr) return static_cast<int>(item->text.size());
    if (cchMax <= 0) return 0;
    // One place is kept for the terminator: "Open" with cchMax 3 copies "Op" and returns 2.
    const std::size_t copied = std::min(item->text.size(), static_cast<std::size_t>(cchMax - 1));
    item->text.copy(lpString, copied);
    lpString[copied] = L'\0';
    return static_cast<int>(copied);
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) noexcept {
    const MenuItem* item = FindItem(MenuOf(hMenu), uId, uFlags);
    if (item == nullptr) return static_cast<UINT>(-1);
    if (item->popup == nullptr) return item->flags;
    // For a popup the item count sits above the low byte, which keeps the flags: a sub-menu of 3
    // items with only MF_POPUP (0x10) set gives 0x310.
    return (static_cast<UINT>(item->popup->items.size()) << 8) | (item->flags & 0xFF);
}

namespace {

// The flags of the type bits of MENUITEMINFOW.
constexpr UINT kTypeFlags = MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK | MF_OWNERDRAW |
                            MFT_RADIOCHECK | MF_SEPARATOR | MFT_RIGHTORDER | MF_RIGHTJUSTIFY;
// Shares no bit with kTypeFlags, so one group can be replaced without touching the other. MF_POPUP
// is in neither and changes only together with the popup pointer.
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MFS_HILITE | MF_DEFAULT;

HMENU NewMenu() {
    try {
        auto* menu = new Menu;
        AddLive(&Objects::menus, menu);
        return reinterpret_cast<HMENU>(menu);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Whether sub can become a sub-menu of menu without a cycle.
bool Contains(const Menu* menu, const Menu* sub, int depth = 0) {
    if (menu == sub) return true;
    if (menu == nullptr || depth > kMaxMenuDepth) return true;  // too deep counts as a cycle
    for (const MenuItem& item : menu->items) {
        if (item.popup != nullptr && Contains(item.popup, sub, depth + 1)) return true;
    }
    return false;
}

// The menu that holds the item found by FindItem, and its position.
bool Locate(Menu* menu, UINT key, UINT flags, Menu*& holder, std::size_t& at, int depth = 0) {
    if (menu == nullptr || depth > kMaxMenuDepth) return false;
    if (flags & MF_BYPOSITION) {
        if (key >= menu->items.size()) return false;
        holder = menu;
        at = key;
        return true;
    }
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        MenuItem& item = menu->items[i];
        if (item.popup == nullptr && item.id == key && !(item.flags & MF_SEPARATOR)) {
            holder = menu;
            at = i;
            return true;
        }
        if (Locate(item.popup, key, flags, holder, at, depth + 1)) return true;
    }
    return false;
}

// Fills an item from the fields of mask; false for a bad sub-menu.
bool ApplyInfo(Menu* owner, MenuItem& item, const MENUITEMINFOW& info) {
    // The sub-menu comes first because it is the only part that can be refused: a false return
    // leaves the item and both menus as they were.
    if (info.fMask & MIIM_SUBMENU) {
        Menu* sub = nullptr;
        if (info.hSubMenu != nullptr) {
            sub = MenuOf(info.hSubMenu);
            if (sub == nullptr) return false;
            // Setting the sub-menu the item already has is allowed although it is owned. Any other
            // must have no owner and must not contain the menu it goes into.
            if (sub != item.popup && (sub->owned || Contains(sub, owner))) return false;
        }
        // A replaced sub-menu is not freed. It stays live without an owner, so its handle can be
        // attached elsewhere or given to DestroyMenu.
        if (item.popup != nullptr && item.popup != sub) item.popup->owned = false;
        if (sub != nullptr) sub->owned = true;
        item.popup = sub;
        item.flags = sub != nullptr ? item.flags | MF_POPUP : item.flags & ~MF_POPUP;
    }
    if (info.fMask & (MIIM_FTYPE | MIIM_TYPE)) {
        item.flags = (item.flags & ~kTypeFlags) | (info.fType & kTypeFlags);
    }
    // dwTypeData is read as a string only for MIIM_STRING, or for MIIM_TYPE when the type is
    // neither separator nor bitmap, since it need not point to text for those. A null pointer
    // clears the text.
    if ((info.fMask & MIIM_STRING) ||
        ((info.fMask & MIIM_TYPE) && !(info.fType & (MF_SEPARATOR | MF_BITMAP)))) {
        item.text = info.dwTypeData != nullptr ? info.dwTypeData : L"";
    }
    if (info.fMask & MIIM_STATE) {
        item.flags = (item.flags & ~kStateFlags) | (info.fState & kStateFlags);
    }
    if (info.fMask & MIIM_ID) item.id = info.wID;
    if (info.fMask & MIIM_DATA) item.data = info.dwItemData;
    return true;
}

}  // namespace

HMENU CreatePopupMenu() noexcept { return NewMenu(); }

HMENU CreateMenu() noexcept { return NewMenu(); }

BOOL IsMenu(HMENU hMenu) noexcept { return IsLive(&Objects::menus, hMenu) ? TRUE : FALSE; }

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) noexcept {
    Menu* menu = MenuOf(hMenu);
    if (menu == nullptr) return FALSE;
    try {
        MenuItem item;
        // These two bits describe the call or a template position, not the item, so they are not
        // stored.
        item.flags = uFlags & ~(MF_BYPOSITION | MF_END);
        // uIDNewItem has two meanings: a menu handle with MF_POPUP, a command id otherwise.
        if (uFlags & MF_POPUP) {
            Menu* sub = MenuOf(reinterpret_cast<HMENU>(uIDNewItem));
            // One owner each, and no menu inside itself.
            if (sub == nullptr || sub->owned || Contains(sub, menu)) {
                SetLastError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            item.popup = sub;
            sub->owned = true;
        } else {
            item.id = static_cast<UINT>(uIDNewItem);
        }
        // lpNewItem is text only for plain items. For owner-drawn ones it is the caller's own
        // value, which is kept in data and not read as a string.
        if (!(uFlags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && lpNewItem != nullptr) {
            item.text = lpNewItem;
        }
        if (uFlags & MF_OWNERDRAW) item.data = reinterpret_cast<ULONG_PTR>(lpNewItem);
        menu->items.push_back(std::move(item));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi) noexcept {
    Menu* menu = MenuOf(hmenu);
    if (menu == nullptr) return FALSE;
    // Accepts the shorter form of the structure that ends before hbmpItem; ApplyInfo does not read
    // that field.
    if (lpmi == nullptr || lpmi->cbSize < offsetof(MENUITEMINFOW, hbmpItem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        MenuItem made;
        if (!ApplyInfo(menu, made, *lpmi)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        Menu* holder = menu;
        std::size_t at = menu->items.size();
        // The new item goes in front of the one found, which by command id may lie in a sub-menu.
        // If none is found it is appended: position 10 in a menu of 3 items inserts at 3.
        if (!Locate(menu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND, holder, at)) {
            holder = menu;
            at = menu->items.size();
        }
        holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(at),
                             std::move(made));
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii) noexcept {
    MenuItem* found = FindItem(MenuOf(hmenu), item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (found == nullptr || lpmii == nullptr) {
        // Replaces the error MenuOf may have set, so a bad menu handle is also reported as
        // ERROR_MENU_ITEM_NOT_FOUND.
        SetLastError(found == nullptr ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MENUITEMINFOW& info = *lpmii;
    if (info.fMask & (MIIM_FTYPE | MIIM_TYPE)) info.fType = found->flags & kTypeFlags;
    if (info.fMask & MIIM_STATE) info.fState = found->flags & kStateFlags;
    if (info.fMask & MIIM_ID) info.wID = found->id;
    if (info.fMask & MIIM_SUBMENU) info.hSubMenu = reinterpret_cast<HMENU>(found->popup);
    if (info.fMask & MIIM_DATA) info.dwItemData = found->data;
    // Items store no check mark or item bitmaps, so these fields are answered with null.
    if (info.fMask & MIIM_CHECKMARKS) info.hbmpChecked = info.hbmpUnchecked = nullptr;
    if (info.fMask & MIIM_BITMAP) info.hbmpItem = nullptr;
    if (info.fMask & (MIIM_STRING | MIIM_TYPE)) {
        // With a buffer, cch becomes the number of characters copied. Without one it becomes the
        // full length, so for "Paste" a caller gets 5 and asks again with room for 6.
        if (info.dwTypeData != nullptr && info.cch > 0) {
            const std::size_t copied =
                std::min(found->text.size(), static_cast<std::size_t>(info.cch - 1));
            found->text.copy(info.dwTypeData, copied);
            info.dwTypeData[copied] = L'\0';
            info.cch = static_cast<UINT>(copied);
        } else {
            info.cch = static_cast<UINT>(found->text.size());
        }
    }
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmii) noexcept {
    Menu* holder = nullptr;
    std::size_t at = 0;
    if (lpmii == nullptr ||
        !Locate(MenuOf(hmenu), item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND, holder, at)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    try {
        if (!ApplyInfo(holder, holder->items[at], *lpmii)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// uEnable carries both the lookup mode and the new state, so only MF_BYPOSITION goes to the
// search. MF_ENABLED is 0 and thus clears both bits. The result is the previous state, or -1 when
// there is no such item.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) noexcept {
    MenuItem* item = FindItem(MenuOf(hMenu), uIDEnableItem, uEnable & MF_BYPOSITION);
    if (item == nullptr) return -1;
    const UINT before = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags =
        (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(before);
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) noexcept {
    MenuItem* item = FindItem(MenuOf(hMenu), uIDCheckItem, uCheck & MF_BYPOSITION);
    if (item == nullptr) return static_cast<DWORD>(-1);
    const DWORD before = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    return before;
}

namespace {

BOOL TakeOut(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroy) {
    Menu* holder = nullptr;
    std::size_t at = 0;
    if (!Locate(MenuOf(hMenu), uPosition, uFlags & MF_BYPOSITION, holder, at)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Read before the erase, which destroys the item but not the sub-menu it points to.
    Menu* popup = holder->items[at].popup;
    holder->items.erase(holder->items.begin() + static_cast<std::ptrdiff_t>(at));
    // A sub-menu that is only removed becomes a menu of its own, which DestroyMenu and AppendMenuW
    // accept again.
    if (popup != nullptr) popup->owned = false;
    if (destroy && popup != nullptr) {
        RemoveLive(&Objects::menus, popup);
        DeleteMenuTree(popup);
    }
    return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) noexcept {
    return TakeOut(hMenu, uPosition, uFlags, false);
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) noexcept {
    return TakeOut(hMenu, uPosition, uFlags, true);
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) noexcept {
    try {
        const std::vector<BYTE> dib = ResourceBytes(hInstance, lpBitmapName, RT_BITMAP);
        if (dib.empty()) return nullptr;
        return BitmapFrom(dib, platform::gdi::ImageKind::kPackedDib);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) noexcept {
    try {
        // Numeric ids from 32512 up without a module are system icons, and SystemIcon refuses
        // those past its range. Everything else is looked up as a resource and shared at the
        // default size.
        if (hInstance == nullptr && IS_INTRESOURCE(lpIconName) &&
            reinterpret_cast<ULONG_PTR>(lpIconName) >= 32512) {
            return SystemIcon(lpIconName);
        }
        return IconFromResource(hInstance, lpIconName, kDefaultIconSize, kDefaultIconSize, true);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) noexcept {
    try {
        if (name == nullptr || (type != IMAGE_BITMAP && type != IMAGE_ICON)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Only a dimension of 0 is filled in. Without the flag, 0 by 0 reaches ChooseIcon and
        // picks the first image. The size only steers the choice of an icon and is not used for
        // bitmaps.
        if ((fuLoad & LR_DEFAULTSIZE) && cx == 0) cx = kDefaultIconSize;
        if ((fuLoad & LR_DEFAULTSIZE) && cy == 0) cy = kDefaultIconSize;
        const bool from_file = (fuLoad & LR_LOADFROMFILE) != 0;
        if (type == IMAGE_BITMAP) {
            const bool map3d = (fuLoad & LR_LOADMAP3DCOLORS) != 0;
            if (!from_file) {
                if (!map3d) return LoadBitmapW(hInst, name);
                const std::vector<BYTE> dib = ResourceBytes(hInst, name, RT_BITMAP);
                if (dib.empty()) return nullptr;
                return BitmapFrom(dib, platform::gdi::ImageKind::kPackedDib, true);
            }
            const std::vector<BYTE> file = FileBytes(name);
            // A bitmap file starts with a 14-byte header beginning "BM", which a bitmap resource
            // lacks; hence kPackedDib above and kAny here.
            if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') {
                // An empty result may mean the file could not be opened, and the error FileBytes
                // set must then survive.
                if (!file.empty()) SetLastError(ERROR_INVALID_DATA);
                return nullptr;
            }
            return BitmapFrom(file, platform::gdi::ImageKind::kAny, map3d);
        }
        if (from_file) return IconFromFile(name, cx, cy);
        if (hInst == nullptr) return SystemIcon(name);
        return IconFromResource(hInst, name, cx, cy, (fuLoad & LR_SHARED) != 0);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}
