// The snap-in item's data object and clipboard formats, and the menus and toolbars it builds
// from its module's resources.
#include "atl/snapin.h"

#include "com/ref_counted.h"
#include "com/result.h"
#include "kernel/module_resources.h"
#include "kernel/utf16.h"
#include "user/clipboard_format.h"
#include "user/resource_loaders.h"

#include <cstring>
#include <mutex>
#include <vector>

// Serves a snap-in item through a COM data object and fills the console's menus and toolbars from
// module resources. Init registers the clipboard formats that the data object compares against, so
// it has to run before data is asked for. A data object holds a bare item pointer and a type;
// GetDataClass gets them back through a private interface that foreign objects do not answer. Data
// requests are first written to a memory stream, by the object itself or by the item's FillData,
// and then copied into the caller's medium.
CLIPFORMAT CSnapInItem::m_CCF_NODETYPE = 0;
CLIPFORMAT CSnapInItem::m_CCF_SZNODETYPE = 0;
CLIPFORMAT CSnapInItem::m_CCF_DISPLAY_NAME = 0;
CLIPFORMAT CSnapInItem::m_CCF_SNAPIN_CLASSID = 0;
CLIPFORMAT CSnapInItem::m_CCF_SNAPIN_GETOBJECTDATA = 0;
CLIPFORMAT CSnapInItem::m_CCF_MMC_MULTISELECT_DATAOBJECT = 0;

namespace {

// {8D6B0A3E-61C4-4F0B-9E37-2C5A1D7E4B90}: answers only on the data objects made here, so an
// item pointer is never taken from a data object of someone else.
constexpr IID IID_ISnapInDataObjectOwn = {
    0x8D6B0A3E, 0x61C4, 0x4F0B, {0x9E, 0x37, 0x2C, 0x5A, 0x1D, 0x7E, 0x4B, 0x90}};

struct ISnapInDataObjectOwn : IUnknown {
    // Returns a reference, not a copy, so SetSnapInDataObjectItem can replace the pointer inside
    // an existing data object.
    virtual CSnapInItem*& Item() noexcept = 0;
    virtual DATA_OBJECT_TYPES Type() noexcept = 0;

protected:
    // Protected and not virtual: nobody can delete through this interface, so lifetime stays with
    // the reference count.
    ~ISnapInDataObjectOwn() = default;
};

}  // namespace

PLATFORM_INTERFACE(ISnapInDataObjectOwn, IUnknown, IID_ISnapInDataObjectOwn);

namespace {

// What CCF_GETOBJECTDATA carries.
struct SnapInObjectData {
    // A raw pointer written as plain bytes, so it means something only inside the process that
    // wrote it, and it holds no reference on the item.
    CSnapInItem* m_pItem;
    DATA_OBJECT_TYPES m_type;
};

class SnapInDataObject final : public platform::RefCounted<IDataObject, ISnapInDataObjectOwn> {
public:
    // Takes no reference on the item; whoever owns the item must keep it alive for as long as this
    // object may be asked for data, or set the pointer to null first.
    SnapInDataObject(CSnapInItem* item, DATA_OBJECT_TYPES type) : item_(item), type_(type) {}

    CSnapInItem*& Item() noexcept override { return item_; }
    DATA_OBJECT_TYPES Type() noexcept override { return type_; }

    HRESULT GetData(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }

    // Builds the whole answer in a memory stream before touching the medium, so its size is known
    // and a failing FillData leaves the caller's block or stream untouched.
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) noexcept override {
        if (format == nullptr || medium == nullptr) return E_POINTER;
        if (item_ == nullptr) return E_UNEXPECTED;
        platform::com_ptr<IStream> stream;
        stream.attach(SHCreateMemStream(nullptr, 0));
        if (!stream) return E_OUTOFMEMORY;
        try {
            if (format->cfFormat == CSnapInItem::m_CCF_SNAPIN_GETOBJECTDATA) {
                const SnapInObjectData data{item_, type_};
                RETURN_IF_FAILED(stream->Write(&data, sizeof data, nullptr));
            } else {
                // Formats other than the object's own go to the item unfiltered; QueryGetData is
                // not consulted here.
                RETURN_IF_FAILED(item_->FillData(format->cfFormat, stream.get()));
            }
        }
        CATCH_RETURN()
        if (medium->tymed == TYMED_ISTREAM && format->tymed & TYMED_ISTREAM) {
            if (medium->pstm == nullptr) return E_INVALIDARG;
            // The writes above left the position at the end, and CopyTo starts at the current
            // position, so without the rewind nothing would be copied.
            const LARGE_INTEGER start{};
            stream->Seek(start, STREAM_SEEK_SET, nullptr);
            ULARGE_INTEGER all;
            // The largest count asks for everything; CopyTo cuts it down to the bytes that remain.
            all.QuadPart = ~0ULL;
            return stream->CopyTo(medium->pstm, all, nullptr, nullptr);
        }
        if (medium->tymed != TYMED_HGLOBAL || medium->hGlobal == nullptr) return DV_E_TYMED;
        STATSTG stat{};
        RETURN_IF_FAILED(stream->Stat(&stat, STATFLAG_NONAME));
        // The caller's block must hold it all: nothing is cut short silently.
        if (GlobalSize(medium->hGlobal) < stat.cbSize.QuadPart) return STG_E_MEDIUMFULL;
        // The fit was checked just before: 12 bytes of data for an 8-byte block end in
        // STG_E_MEDIUMFULL, while a larger block is accepted and its tail left as it was.
        void* target = GlobalLock(medium->hGlobal);
        if (target == nullptr) return E_INVALIDARG;
        const LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        // The cast to ULONG loses nothing, since the memory stream refuses to grow past 2^31
        // bytes.
        const HRESULT hr = stream->Read(target, static_cast<ULONG>(stat.cbSize.QuadPart), &read);
        GlobalUnlock(medium->hGlobal);
        return FAILED(hr) ? hr : S_OK;
    }

    // Judges by the clipboard format alone; the requested medium type is checked only in
    // GetDataHere. Before Init the five ids are all 0, so the comparison has meaning only after
    // it.
    HRESULT QueryGetData(FORMATETC* format) noexcept override {
        if (format == nullptr) return E_POINTER;
        const CLIPFORMAT cf = format->cfFormat;
        const bool known =
            cf == CSnapInItem::m_CCF_NODETYPE || cf == CSnapInItem::m_CCF_SZNODETYPE ||
            cf == CSnapInItem::m_CCF_DISPLAY_NAME || cf == CSnapInItem::m_CCF_SNAPIN_CLASSID ||
            cf == CSnapInItem::m_CCF_SNAPIN_GETOBJECTDATA;
        return known ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) noexcept override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    // The out pointer is cleared even though the call fails, so a caller that releases it
    // regardless meets null.
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) noexcept override {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) noexcept override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT DUnadvise(DWORD) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    CSnapInItem* item_;
    DATA_OBJECT_TYPES type_;
};

// Both limits leave out the terminator, hence the + 1 on each buffer. Menu text over its limit is
// refused, while status and tip text is cut by LoadStringW.
constexpr std::size_t kMaxMenuText = 128;
constexpr std::size_t kMaxStatusText = 256;

}  // namespace

void CSnapInItem::Init() noexcept {
    static std::once_flag once;
    // Further calls, also from other threads, wait for the first registration and then do nothing.
    std::call_once(once, [] {
        m_CCF_NODETYPE = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CCF_NODETYPE));
        m_CCF_SZNODETYPE = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CCF_SZNODETYPE));
        m_CCF_DISPLAY_NAME = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CCF_DISPLAY_NAME));
        m_CCF_SNAPIN_CLASSID =
            static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CCF_SNAPIN_CLASSID));
        m_CCF_SNAPIN_GETOBJECTDATA =
            static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"CCF_GETOBJECTDATA"));
        m_CCF_MMC_MULTISELECT_DATAOBJECT =
            static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CCF_MMC_MULTISELECT_DATAOBJECT));
    });
}

HRESULT CSnapInItem::GetDataClass(IDataObject* pDataObject, CSnapInItem** ppItem,
                                  DATA_OBJECT_TYPES* pType) noexcept {
    if (ppItem == nullptr || pType == nullptr) return E_POINTER;
    *ppItem = nullptr;
    *pType = CCT_UNINITIALIZED;
    // Special data objects are marker values rather than real pointers, so they have to be turned
    // away before QueryInterface is called on them.
    if (pDataObject == nullptr || IS_SPECIAL_DATAOBJECT(pDataObject)) return E_INVALIDARG;
    platform::com_ptr<ISnapInDataObjectOwn> own;
    if (FAILED(pDataObject->QueryInterface(IID_ISnapInDataObjectOwn, own.put_void()))) {
        return E_INVALIDARG;
    }
    *ppItem = own->Item();
    *pType = own->Type();
    // An own data object whose item is not set yet still reports its type, together with
    // E_UNEXPECTED.
    return *ppItem != nullptr ? S_OK : E_UNEXPECTED;
}

namespace platform::atl {

// The item may be null here and be supplied later through SetSnapInDataObjectItem; until then
// GetDataHere and GetDataClass answer E_UNEXPECTED.
HRESULT CreateSnapInDataObject(CSnapInItem* item, DATA_OBJECT_TYPES type,
                               IDataObject** ppDataObject) noexcept {
    if (ppDataObject == nullptr) return E_POINTER;
    *ppDataObject = nullptr;
    try {
        *ppDataObject = new SnapInDataObject(item, type);
        return S_OK;
    }
    CATCH_RETURN()
}

// Does nothing for a data object not made here. Passing a null item detaches the object, after
// which its data requests fail instead of reaching an item that is gone.
void SetSnapInDataObjectItem(IDataObject* data_object, CSnapInItem* item) noexcept {
    if (data_object == nullptr) return;
    com_ptr<ISnapInDataObjectOwn> own;
    if (SUCCEEDED(data_object->QueryInterface(IID_ISnapInDataObjectOwn, own.put_void()))) {
        own->Item() = item;
    }
}

HRESULT WriteSnapInBytes(IStream* stream, const void* bytes, ULONG size) noexcept {
    if (stream == nullptr || bytes == nullptr) return E_POINTER;
    ULONG written = 0;
    RETURN_IF_FAILED(stream->Write(bytes, size, &written));
    // A stream may report success after a short write, so the count is compared as well.
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT WriteSnapInText(IStream* stream, LPCOLESTR text) noexcept {
    if (stream == nullptr) return E_POINTER;
    try {
        // The formats carry UTF-16 with its terminator, as the console reads them.
        const std::optional<std::u16string> units =
            WideToUtf16(text != nullptr ? std::wstring_view(text) : std::wstring_view());
        if (!units) return E_INVALIDARG;
        return WriteSnapInBytes(stream, units->c_str(),
                                static_cast<ULONG>((units->size() + 1) * sizeof(char16_t)));
    }
    CATCH_RETURN()
}

// Takes the first four popups of the menu resource by position, in the order of the points table:
// top, new, task, view. A popup's items are added only when its bit is set in allowed.
HRESULT AddSnapInMenuItems(HINSTANCE instance, UINT menu_id, LPCONTEXTMENUCALLBACK callback,
                           const long* allowed, MenuStateUpdate update, void* item) noexcept {
    if (callback == nullptr || allowed == nullptr) return E_INVALIDARG;
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(static_cast<WORD>(menu_id)));
    // A module without this menu simply adds nothing, which is no error.
    if (menu == nullptr) return S_OK;
    struct Point {
        long allowed;
        LONG id;
    };
    const Point points[] = {{CCM_INSERTIONALLOWED_TOP, CCM_INSERTIONPOINTID_PRIMARY_TOP},
                            {CCM_INSERTIONALLOWED_NEW, CCM_INSERTIONPOINTID_PRIMARY_NEW},
                            {CCM_INSERTIONALLOWED_TASK, CCM_INSERTIONPOINTID_PRIMARY_TASK},
                            {CCM_INSERTIONALLOWED_VIEW, CCM_INSERTIONPOINTID_PRIMARY_VIEW}};
    HRESULT result = S_OK;
    for (int p = 0; p < 4 && SUCCEEDED(result); ++p) {
        if ((*allowed & points[p].allowed) == 0) continue;
        HMENU popup = GetSubMenu(menu, p);
        if (popup == nullptr) continue;
        const int count = GetMenuItemCount(popup);
        for (int i = 0; i < count && SUCCEEDED(result); ++i) {
            UINT flags = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
            // Separators and nested popups are skipped. A failed GetMenuState returns all bits
            // set, so it is skipped here too.
            if ((flags & MF_SEPARATOR) != 0 || (flags & MF_POPUP) != 0) continue;
            const UINT id = GetMenuItemID(popup, i);
            wchar_t text[kMaxMenuText + 1] = {};
            // Asks for the length first because GetMenuStringW cuts without telling: 128
            // characters pass, 129 give E_FAIL.
            const int length =
                GetMenuStringW(popup, static_cast<UINT>(i), nullptr, 0, MF_BYPOSITION);
            if (length > static_cast<int>(kMaxMenuText)) {
                result = E_FAIL;
                // Leaves by break and the loop conditions rather than by return, so that
                // DestroyMenu below still runs.
                break;
            }
            GetMenuStringW(popup, static_cast<UINT>(i), text, kMaxMenuText + 1, MF_BYPOSITION);
            wchar_t status[kMaxStatusText + 1] = {};
            LoadStringW(instance, id, status, kMaxStatusText + 1);
            // Keeps only the state bits that a menu item passes on; the update callback may then
            // change them and the text in place.
            flags &= MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK;
            if (update != nullptr) update(item, id, text, &flags);
            // The entry points into the local buffers, so its strings are valid only during
            // AddItem.
            CONTEXTMENUITEM entry{
                text, status, static_cast<LONG>(id), points[p].id, static_cast<LONG>(flags), 0};
            result = callback->AddItem(&entry);
        }
    }
    DestroyMenu(menu);
    return result;
}

// Returns the button ids in resource order, 0 standing for a separator. A missing or malformed
// resource gives an empty list.
std::vector<WORD> SnapInToolbarButtons(HINSTANCE instance, UINT id) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(static_cast<WORD>(id)), RT_TOOLBAR);
    if (found == nullptr) return {};
    const DWORD size = SizeofResource(instance, found);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
    // Version, width, height and count words, then the count ids.
    if (bytes == nullptr || size < 8) return {};
    WORD head[4];
    std::memcpy(head, bytes, sizeof head);
    // The count comes from the resource, so it is checked against the real size before copying: 3
    // buttons need 8 + 3 * 2 = 14 bytes.
    if (head[0] != 1 || size < 8 + std::size_t{head[3]} * 2) return {};
    std::vector<WORD> ids(head[3]);
    if (!ids.empty()) std::memcpy(ids.data(), bytes + 8, ids.size() * 2);
    return ids;
}

HRESULT CreateSnapInToolbars(HINSTANCE instance, const CSnapInToolbarInfo* table,
                             IControlbar* controlbar, IExtendControlbar* extend,
                             CSnapInToolbarMap* map) noexcept {
    if (table == nullptr) return S_OK;
    if (controlbar == nullptr || map == nullptr) return E_UNEXPECTED;
    try {
        // The table ends at an entry with id 0.
        for (; table->m_idToolbar != 0; ++table) {
            const UINT id = table->m_idToolbar;
            // A toolbar already in the map is not built twice, so a repeated call adds just the
            // ones still lacking.
            if (map->count(id) != 0) continue;
            HRSRC found =
                FindResourceW(instance, MAKEINTRESOURCEW(static_cast<WORD>(id)), RT_TOOLBAR);
            if (found == nullptr) continue;
            const DWORD size = SizeofResource(instance, found);
            const auto* bytes =
                static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
            WORD head[4] = {};
            if (bytes == nullptr || size < 8) continue;
            // The header is read again here for the image width and height, which
            // SnapInToolbarButtons does not return.
            std::memcpy(head, bytes, sizeof head);
            const std::vector<WORD> ids = SnapInToolbarButtons(instance, id);
            if (ids.empty()) continue;
            com_ptr<IUnknown> unknown;
            RETURN_IF_FAILED(controlbar->Create(TOOLBAR, extend, unknown.put()));
            com_ptr<IToolbar> toolbar = unknown.try_query<IToolbar>();
            if (!toolbar) return E_NOINTERFACE;
            int images = 0;
            // Separators have no picture: ids 100, 0, 101 give two images, and the buttons get
            // image indexes 0 and 1.
            for (WORD button : ids) images += button != 0 ? 1 : 0;
            if (HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(static_cast<WORD>(id)))) {
                toolbar->AddBitmap(images, bitmap, head[1], head[2], 0x00C0C0C0);
            }
            int image = 0;
            for (WORD button : ids) {
                wchar_t tip[kMaxStatusText + 1] = {};
                MMCBUTTON entry{};
                if (button == 0) {
                    entry.fsType = TBSTYLE_SEP;
                } else {
                    LoadStringW(instance, button, tip, kMaxStatusText + 1);
                    entry = MMCBUTTON{
                        image++, button, TBSTATE_ENABLED, TBSTYLE_BUTTON, const_cast<LPOLESTR>(L""),
                        tip};
                }
                // A failure returns before the toolbar enters the map, so a half-filled one is
                // never recorded; toolbars finished earlier stay in it.
                RETURN_IF_FAILED(toolbar->AddButtons(1, &entry));
            }
            (*map)[id] = unknown;
        }
        return S_OK;
    }
    CATCH_RETURN()
}

}  // namespace platform::atl
