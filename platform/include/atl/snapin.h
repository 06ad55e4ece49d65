// Snap-in shapes in the ATL form: the snap-in item (CSnapInItem, CSnapInItemImpl) with its
// data object and clipboard formats, the object roots of component data and components, and
// the IComponentData, IComponent, IExtendContextMenu and IExtendControlbar implementations that
// route the console's calls to the item a data object stands for.
//
//   class CRootNode : public CSnapInItemImpl<CRootNode> {
//   public:
//       static const GUID* m_NODETYPE;  // and m_SZNODETYPE, m_SZDISPLAY_NAME, m_SNAPIN_CLASSID
//       SNAPINMENUID(103)
//       BEGIN_SNAPINTOOLBARID_MAP(CRootNode)
//           SNAPINTOOLBARID_ENTRY(600)
//       END_SNAPINTOOLBARID_MAP()
//   };
#pragma once

#include "atl/com_object.h"
#include "ole/data_object.h"
#include "ole/stream.h"

#include "com/owners.h"
#include "com/result.h"
#include "com/task_memory.h"
#include "kernel/module_loader.h"
#include "mmc/mmc.h"

#include <map>
#include <string>
#include <vector>

inline constexpr HRESULT DV_E_CLIPFORMAT = static_cast<HRESULT>(0x8004006A);

class CSnapInItem;
class CSnapInObjectRootBase;

// The toolbars a component made, by toolbar resource id.
using CSnapInToolbarMap = std::map<UINT, platform::com_ptr<IUnknown>>;

// One toolbar of an item class: the toolbar resource (and its bitmap) of the same id.
struct CSnapInToolbarInfo {
    UINT m_idToolbar;  // 0 ends the table
};

// The object root of component data (type 1) and components (type 2).
class CSnapInObjectRootBase {
public:
    virtual ~CSnapInObjectRootBase() = default;
    int m_nType = 0;
    platform::com_ptr<IControlbar> m_spControlbar;
    CSnapInToolbarMap m_toolbarMap;
};

template <int type, class ComponentData>
class CSnapInObjectRoot : public CSnapInObjectRootBase {
public:
    CSnapInObjectRoot() noexcept { m_nType = type; }
    // The component data a component belongs to (null for the component data itself).
    ComponentData* m_pComponentData = nullptr;
};

// The operations of a snap-in item, in slot order.
class CSnapInItem {
public:
    virtual ~CSnapInItem() = default;
    virtual HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param,
                           IComponentData* pComponentData, IComponent* pComponent,
                           DATA_OBJECT_TYPES type) = 0;
    virtual HRESULT GetScopePaneInfo(SCOPEDATAITEM* pScopeDataItem) = 0;
    virtual HRESULT GetResultViewType(LPOLESTR* ppViewType, long* pViewOptions) = 0;
    virtual HRESULT GetResultPaneInfo(RESULTDATAITEM* pResultDataItem) = 0;
    virtual HRESULT AddMenuItems(LPCONTEXTMENUCALLBACK piCallback, long* pInsertionAllowed,
                                 DATA_OBJECT_TYPES type) = 0;
    virtual HRESULT Command(long lCommandID, CSnapInObjectRootBase* pObj,
                            DATA_OBJECT_TYPES type) = 0;
    virtual HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK lpProvider, LONG_PTR handle,
                                        IUnknown* pUnk, DATA_OBJECT_TYPES type) = 0;
    virtual HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) = 0;
    virtual HRESULT SetControlbar(IControlbar* pControlbar, IExtendControlbar* pExtendControlbar,
                                  CSnapInToolbarMap* pToolbarMap) = 0;
    virtual HRESULT ControlbarNotify(IControlbar* pControlbar, IExtendControlbar* pExtendControlbar,
                                     CSnapInToolbarMap* pToolbarMap, MMC_NOTIFY_TYPE event,
                                     LPARAM arg, LPARAM param, CSnapInObjectRootBase* pObj,
                                     DATA_OBJECT_TYPES type) = 0;
    virtual HRESULT GetScopeData(SCOPEDATAITEM** pScopeDataItem) = 0;
    virtual HRESULT GetResultData(RESULTDATAITEM** pResultDataItem) = 0;
    // Writes the item's data of format cf into pStream; DV_E_CLIPFORMAT for another format.
    virtual HRESULT FillData(CLIPFORMAT cf, LPSTREAM pStream) = 0;
    virtual void InitDataClass(IDataObject* pDataObject, CSnapInItem* pDefault) = 0;
    virtual HRESULT GetDataObject(IDataObject** pDataObj, DATA_OBJECT_TYPES type) = 0;

    // The item and pane of one of our own data objects; E_INVALIDARG for null, a special data
    // object or one that is not ours (never read from bytes a foreign object gives).
    static HRESULT GetDataClass(IDataObject* pDataObject, CSnapInItem** ppItem,
                                DATA_OBJECT_TYPES* pType) noexcept;
    // Registers the clipboard formats (done once; later calls do nothing).
    static void Init() noexcept;

    static CLIPFORMAT m_CCF_NODETYPE;
    static CLIPFORMAT m_CCF_SZNODETYPE;
    static CLIPFORMAT m_CCF_DISPLAY_NAME;
    static CLIPFORMAT m_CCF_SNAPIN_CLASSID;
    static CLIPFORMAT m_CCF_SNAPIN_GETOBJECTDATA;
    static CLIPFORMAT m_CCF_MMC_MULTISELECT_DATAOBJECT;
};

namespace platform::atl {

// A new data object of item and pane (AddRef'd into *ppDataObject); E_POINTER, E_OUTOFMEMORY.
HRESULT CreateSnapInDataObject(CSnapInItem* item, DATA_OBJECT_TYPES type,
                               IDataObject** ppDataObject) noexcept;
// Points a data object of ours at another item (InitDataClass).
void SetSnapInDataObjectItem(IDataObject* data_object, CSnapInItem* item) noexcept;
// Writes bytes, a GUID or a NUL-ended UTF-16 text to a stream.
HRESULT WriteSnapInBytes(IStream* stream, const void* bytes, ULONG size) noexcept;
HRESULT WriteSnapInText(IStream* stream, LPCOLESTR text) noexcept;

// Offers the items of menu resource menu_id of instance: its first four pop-ups go to the
// TOP, NEW, TASK and VIEW insertion points where *allowed lets them; update (may be null)
// adjusts each item's flags. S_OK with no items when the menu is missing; E_FAIL for a text
// longer than the callback takes.
using MenuStateUpdate = void (*)(void* item, UINT id, LPWSTR text, UINT* flags);
HRESULT AddSnapInMenuItems(HINSTANCE instance, UINT menu_id, LPCONTEXTMENUCALLBACK callback,
                           const long* allowed, MenuStateUpdate update, void* item) noexcept;
// Makes the toolbars of a class table that the map lacks: buttons from each RT_TOOLBAR
// resource, the bitmap of the same id, tooltips from the string table.
HRESULT CreateSnapInToolbars(HINSTANCE instance, const CSnapInToolbarInfo* table,
                             IControlbar* controlbar, IExtendControlbar* extend,
                             CSnapInToolbarMap* map) noexcept;
// The button ids (0 for separators) of toolbar resource id; empty when it is missing or
// damaged.
std::vector<WORD> SnapInToolbarButtons(HINSTANCE instance, UINT id);

}  // namespace platform::atl

#define SNAPINMENUID(id) \
    static UINT GetMenuID() noexcept { return id; }
#define BEGIN_SNAPINTOOLBARID_MAP(theClass)                      \
    static const CSnapInToolbarInfo* GetToolbarInfo() noexcept { \
        static const CSnapInToolbarInfo table[] = {
#define SNAPINTOOLBARID_ENTRY(id) {id},
#define END_SNAPINTOOLBARID_MAP() \
    { 0 }                         \
    }                             \
    ;                             \
    return table;                 \
    }

// The item of a node class T: its scope and result items and display name, ATL's defaults for
// the item operations, menus from T::GetMenuID() and toolbars from T::GetToolbarInfo().
template <class T, bool bIsExtension = false>
class CSnapInItemImpl : public CSnapInItem {
public:
    CSnapInItemImpl() noexcept { CSnapInItem::Init(); }

    // No menu and no toolbars unless T names them.
    static UINT GetMenuID() noexcept { return 0; }
    static const CSnapInToolbarInfo* GetToolbarInfo() noexcept { return nullptr; }
    // Hooks T may hide: a menu item's flags, a toolbar button's state.
    void UpdateMenuState(UINT, LPWSTR, UINT*) {}
    BOOL UpdateToolbarButton(UINT, BYTE) { return TRUE; }

    HRESULT Notify(MMC_NOTIFY_TYPE, LPARAM, LPARAM, IComponentData*, IComponent*,
                   DATA_OBJECT_TYPES) override {
        return E_NOTIMPL;
    }
    HRESULT GetScopePaneInfo(SCOPEDATAITEM* p) override {
        if (p == nullptr) return E_POINTER;
        if ((p->mask & SDI_STR) != 0) p->displayname = m_bstrDisplayName.data();
        if ((p->mask & SDI_IMAGE) != 0) p->nImage = m_scopeDataItem.nImage;
        if ((p->mask & SDI_OPENIMAGE) != 0) p->nOpenImage = m_scopeDataItem.nOpenImage;
        if ((p->mask & SDI_PARAM) != 0) p->lParam = m_scopeDataItem.lParam;
        if ((p->mask & SDI_STATE) != 0) p->nState = m_scopeDataItem.nState;
        if ((p->mask & SDI_CHILDREN) != 0) p->cChildren = m_scopeDataItem.cChildren;
        return S_OK;
    }
    HRESULT GetResultViewType(LPOLESTR* ppViewType, long* pViewOptions) override {
        if (ppViewType == nullptr || pViewOptions == nullptr) return E_POINTER;
        *ppViewType = nullptr;
        *pViewOptions = MMC_VIEW_OPTIONS_NONE;
        return S_FALSE;
    }
    HRESULT GetResultPaneInfo(RESULTDATAITEM* p) override {
        if (p == nullptr) return E_POINTER;
        if (p->bScopeItem) {
            if ((p->mask & RDI_STR) != 0) p->str = m_bstrDisplayName.data();
            if ((p->mask & RDI_IMAGE) != 0) p->nImage = m_scopeDataItem.nImage;
            if ((p->mask & RDI_PARAM) != 0) p->lParam = m_scopeDataItem.lParam;
            return S_OK;
        }
        if ((p->mask & RDI_STR) != 0) p->str = m_bstrDisplayName.data();
        if ((p->mask & RDI_IMAGE) != 0) p->nImage = m_resultDataItem.nImage;
        if ((p->mask & RDI_PARAM) != 0) p->lParam = m_resultDataItem.lParam;
        if ((p->mask & RDI_INDEX) != 0) p->nIndex = m_resultDataItem.nIndex;
        if ((p->mask & RDI_INDENT) != 0) p->iIndent = m_resultDataItem.iIndent;
        return S_OK;
    }
    HRESULT AddMenuItems(LPCONTEXTMENUCALLBACK piCallback, long* pInsertionAllowed,
                         DATA_OBJECT_TYPES) override {
        if (piCallback == nullptr || pInsertionAllowed == nullptr) return E_INVALIDARG;
        const UINT menu = T::GetMenuID();
        if (menu == 0) return S_OK;
        return platform::atl::AddSnapInMenuItems(
            ResourceInstance(), menu, piCallback, pInsertionAllowed,
            [](void* item, UINT id, LPWSTR text, UINT* flags) {
                static_cast<T*>(static_cast<CSnapInItemImpl*>(item))
                    ->UpdateMenuState(id, text, flags);
            },
            this);
    }
    HRESULT Command(long, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) override { return S_FALSE; }
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK, LONG_PTR, IUnknown*,
                                DATA_OBJECT_TYPES) override {
        return E_UNEXPECTED;
    }
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES) override { return S_FALSE; }
    HRESULT SetControlbar(IControlbar* pControlbar, IExtendControlbar* pExtendControlbar,
                          CSnapInToolbarMap* pToolbarMap) override {
        const CSnapInToolbarInfo* table = T::GetToolbarInfo();
        if (table == nullptr) return S_OK;
        return platform::atl::CreateSnapInToolbars(ResourceInstance(), table, pControlbar,
                                                   pExtendControlbar, pToolbarMap);
    }
    HRESULT ControlbarNotify(IControlbar* pControlbar, IExtendControlbar* pExtendControlbar,
                             CSnapInToolbarMap* pToolbarMap, MMC_NOTIFY_TYPE event, LPARAM arg,
                             LPARAM param, CSnapInObjectRootBase* pObj,
                             DATA_OBJECT_TYPES type) override {
        if (event == MMCN_BTN_CLICK) return Command(static_cast<long>(param), pObj, type);
        if (event != MMCN_SELECT) return E_UNEXPECTED;
        if (pControlbar == nullptr || pToolbarMap == nullptr) return E_UNEXPECTED;
        const CSnapInToolbarInfo* table = T::GetToolbarInfo();
        if (table == nullptr) return S_OK;
        RETURN_IF_FAILED(SetControlbar(pControlbar, pExtendControlbar, pToolbarMap));
        const bool select = HIWORD(arg) != 0;
        T* self = static_cast<T*>(this);
        for (; table->m_idToolbar != 0; ++table) {
            const auto it = pToolbarMap->find(table->m_idToolbar);
            if (it == pToolbarMap->end()) continue;
            platform::com_ptr<IToolbar> toolbar = it->second.template try_query<IToolbar>();
            if (!toolbar) continue;
            if (select) pControlbar->Attach(TOOLBAR, it->second.get());
            for (WORD id :
                 platform::atl::SnapInToolbarButtons(ResourceInstance(), table->m_idToolbar)) {
                if (id == 0) continue;
                toolbar->SetButtonState(id, ENABLED,
                                        select && self->UpdateToolbarButton(id, ENABLED));
                for (MMC_BUTTON_STATE off : {CHECKED, HIDDEN, INDETERMINATE, BUTTONPRESSED}) {
                    toolbar->SetButtonState(id, off, FALSE);
                }
            }
        }
        return S_OK;
    }
    HRESULT GetScopeData(SCOPEDATAITEM** pScopeDataItem) override {
        if (pScopeDataItem == nullptr) return E_POINTER;
        *pScopeDataItem = &m_scopeDataItem;
        return S_OK;
    }
    HRESULT GetResultData(RESULTDATAITEM** pResultDataItem) override {
        if (pResultDataItem == nullptr) return E_POINTER;
        *pResultDataItem = &m_resultDataItem;
        return S_OK;
    }
    HRESULT FillData(CLIPFORMAT cf, LPSTREAM pStream) override {
        if (pStream == nullptr) return E_POINTER;
        if (cf == m_CCF_NODETYPE) {
            return platform::atl::WriteSnapInBytes(pStream, T::m_NODETYPE, sizeof(GUID));
        }
        if (cf == m_CCF_SZNODETYPE) return platform::atl::WriteSnapInText(pStream, T::m_SZNODETYPE);
        if (cf == m_CCF_DISPLAY_NAME) {
            return platform::atl::WriteSnapInText(pStream, m_bstrDisplayName.empty()
                                                               ? T::m_SZDISPLAY_NAME
                                                               : m_bstrDisplayName.c_str());
        }
        if (cf == m_CCF_SNAPIN_CLASSID) {
            return platform::atl::WriteSnapInBytes(pStream, T::m_SNAPIN_CLASSID, sizeof(CLSID));
        }
        return DV_E_CLIPFORMAT;
    }
    void InitDataClass(IDataObject* pDataObject, CSnapInItem* pDefault) override {
        platform::atl::SetSnapInDataObjectItem(pDataObject, pDefault);
    }
    HRESULT GetDataObject(IDataObject** pDataObj, DATA_OBJECT_TYPES type) override {
        if (pDataObj == nullptr) return E_POINTER;
        *pDataObj = nullptr;
        platform::com_ptr<IDataObject> object;
        RETURN_IF_FAILED(platform::atl::CreateSnapInDataObject(this, type, object.put()));
        InitDataClass(object.get(), this);
        *pDataObj = object.detach();
        return S_OK;
    }

    SCOPEDATAITEM m_scopeDataItem{};
    RESULTDATAITEM m_resultDataItem{};
    std::wstring m_bstrDisplayName;

private:
    // The module's resources, or the program's when no module is set up.
    static HINSTANCE ResourceInstance() noexcept {
        return _pAtlModule != nullptr ? _pAtlModule->GetResourceInstance()
                                      : GetModuleHandleW(nullptr);
    }
};

namespace platform::atl {

// The item a cookie stands for: the node itself for cookie 0.
inline CSnapInItem* CookieItem(MMC_COOKIE cookie, CSnapInItem* node) noexcept {
    return cookie == 0 ? node : reinterpret_cast<CSnapInItem*>(cookie);
}

}  // namespace platform::atl

// IComponentData of a snap-in whose components are of class Component: the console and the
// static node (m_pNode); calls on data objects go to the item each stands for.
template <class T, class Component>
class IComponentDataImpl : public IComponentData {
public:
    HRESULT Initialize(LPUNKNOWN pUnknown) noexcept override {
        if (pUnknown == nullptr) return E_INVALIDARG;
        return pUnknown->QueryInterface(IID_IConsole, m_spConsole.put_void());
    }
    HRESULT CreateComponent(LPCOMPONENT* ppComponent) noexcept override {
        if (ppComponent == nullptr) return E_POINTER;
        *ppComponent = nullptr;
        CComObject<Component>* component = nullptr;
        RETURN_IF_FAILED(CComObject<Component>::CreateInstance(&component));
        component->m_pComponentData = static_cast<T*>(this);
        return component->QueryInterface(IID_IComponent, reinterpret_cast<void**>(ppComponent));
    }
    HRESULT Notify(LPDATAOBJECT lpDataObject, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override {
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(lpDataObject, &item, &type));
        try {
            return item->Notify(event, arg, param, this, nullptr, type);
        }
        CATCH_RETURN()
    }
    HRESULT Destroy() noexcept override {
        m_spConsole.reset();
        return S_OK;
    }
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type,
                            LPDATAOBJECT* ppDataObject) noexcept override {
        if (ppDataObject == nullptr) return E_POINTER;
        *ppDataObject = nullptr;
        CSnapInItem* item = platform::atl::CookieItem(cookie, m_pNode);
        if (item == nullptr) return E_UNEXPECTED;
        try {
            return item->GetDataObject(ppDataObject, type);
        }
        CATCH_RETURN()
    }
    HRESULT GetDisplayInfo(SCOPEDATAITEM* pScopeDataItem) noexcept override {
        if (pScopeDataItem == nullptr) return E_POINTER;
        CSnapInItem* item = platform::atl::CookieItem(pScopeDataItem->lParam, m_pNode);
        if (item == nullptr) return E_UNEXPECTED;
        try {
            return item->GetScopePaneInfo(pScopeDataItem);
        }
        CATCH_RETURN()
    }
    HRESULT CompareObjects(LPDATAOBJECT a, LPDATAOBJECT b) noexcept override {
        CSnapInItem* first = nullptr;
        CSnapInItem* second = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(a, &first, &type));
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(b, &second, &type));
        return first == second ? S_OK : S_FALSE;
    }

    platform::com_ptr<IConsole> m_spConsole;
    CSnapInItem* m_pNode = nullptr;
};

// IComponent of a view: the console, and routing to the items of data objects and cookies.
template <class T>
class IComponentImpl : public IComponent {
public:
    HRESULT Initialize(LPCONSOLE lpConsole) noexcept override {
        if (lpConsole == nullptr) return E_INVALIDARG;
        m_spConsole = platform::com_ptr<IConsole>(lpConsole);
        return S_OK;
    }
    HRESULT Notify(LPDATAOBJECT lpDataObject, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override {
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        if (lpDataObject == nullptr) {
            // A view change without a data object is the static node's.
            item = Node();
            type = CCT_SCOPE;
            if (item == nullptr) return E_UNEXPECTED;
        } else {
            if (IS_SPECIAL_DATAOBJECT(lpDataObject)) return S_FALSE;
            RETURN_IF_FAILED(CSnapInItem::GetDataClass(lpDataObject, &item, &type));
        }
        try {
            return item->Notify(event, arg, param, nullptr, this, type);
        }
        CATCH_RETURN()
    }
    HRESULT Destroy(MMC_COOKIE) noexcept override {
        m_spConsole.reset();
        return S_OK;
    }
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type,
                            LPDATAOBJECT* ppDataObject) noexcept override {
        if (ppDataObject == nullptr) return E_POINTER;
        *ppDataObject = nullptr;
        if (cookie == MMC_MULTI_SELECT_COOKIE || cookie == MMC_WINDOW_COOKIE) return E_NOTIMPL;
        CSnapInItem* item = platform::atl::CookieItem(cookie, Node());
        if (item == nullptr) return E_UNEXPECTED;
        try {
            return item->GetDataObject(ppDataObject, type);
        }
        CATCH_RETURN()
    }
    HRESULT GetResultViewType(MMC_COOKIE cookie, LPOLESTR* ppViewType,
                              long* pViewOptions) noexcept override {
        CSnapInItem* item = platform::atl::CookieItem(cookie, Node());
        if (item == nullptr) return E_UNEXPECTED;
        try {
            return item->GetResultViewType(ppViewType, pViewOptions);
        }
        CATCH_RETURN()
    }
    HRESULT GetDisplayInfo(RESULTDATAITEM* pResultDataItem) noexcept override {
        if (pResultDataItem == nullptr) return E_POINTER;
        CSnapInItem* item = platform::atl::CookieItem(pResultDataItem->lParam, Node());
        if (item == nullptr) return E_UNEXPECTED;
        try {
            return item->GetResultPaneInfo(pResultDataItem);
        }
        CATCH_RETURN()
    }
    HRESULT CompareObjects(LPDATAOBJECT a, LPDATAOBJECT b) noexcept override {
        CSnapInItem* first = nullptr;
        CSnapInItem* second = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(a, &first, &type));
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(b, &second, &type));
        return first == second ? S_OK : S_FALSE;
    }

    platform::com_ptr<IConsole> m_spConsole;

private:
    CSnapInItem* Node() const noexcept {
        const T* self = static_cast<const T*>(this);
        return self->m_pComponentData != nullptr ? self->m_pComponentData->m_pNode : nullptr;
    }
};

// IExtendContextMenu routed to the item of the data object.
template <class T>
class IExtendContextMenuImpl : public IExtendContextMenu {
public:
    HRESULT AddMenuItems(LPDATAOBJECT piDataObject, LPCONTEXTMENUCALLBACK piCallback,
                         long* pInsertionAllowed) noexcept override {
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(piDataObject, &item, &type));
        try {
            return item->AddMenuItems(piCallback, pInsertionAllowed, type);
        }
        CATCH_RETURN()
    }
    HRESULT Command(long lCommandID, LPDATAOBJECT piDataObject) noexcept override {
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(piDataObject, &item, &type));
        try {
            return item->Command(lCommandID, static_cast<T*>(this), type);
        }
        CATCH_RETURN()
    }
};

// IExtendControlbar routed to the item of the data object; the control bar and the toolbars
// made are kept in T's object root.
template <class T>
class IExtendControlbarImpl : public IExtendControlbar {
public:
    HRESULT SetControlbar(LPCONTROLBAR pControlbar) noexcept override {
        T* self = static_cast<T*>(this);
        if (pControlbar == nullptr) self->m_toolbarMap.clear();
        self->m_spControlbar = platform::com_ptr<IControlbar>(pControlbar);
        return S_OK;
    }
    HRESULT ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) noexcept override {
        T* self = static_cast<T*>(this);
        IDataObject* object = nullptr;
        if (event == MMCN_SELECT) {
            object = reinterpret_cast<IDataObject*>(param);
        } else if (event == MMCN_BTN_CLICK) {
            object = reinterpret_cast<IDataObject*>(arg);
        } else {
            return E_UNEXPECTED;
        }
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(object, &item, &type));
        try {
            return item->ControlbarNotify(self->m_spControlbar.get(), this, &self->m_toolbarMap,
                                          event, arg, param, self, type);
        }
        CATCH_RETURN()
    }
};
