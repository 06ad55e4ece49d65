// The component of one console view: the result pane's questions routed to the node of each
// data object, column changes accepted, and the menus of a result pane hosting a control sent
// to the root node. SnapIn is the component data; SnapIn::RootNodeType is the class of its
// static node (m_pNode). The snap-in's own component class derives from CSnapInComponentT.
#pragma once

#include "atl/com_object.h"
#include "atl/snapin.h"
#include "consolesnap/module.h"

#include "com/owners.h"
#include "com/result.h"
#include "mmc/mmc.h"

#include <string>

namespace Orvex {

template <class SnapIn>
class CSnapInComponentT : public IExtendPropertySheet,
                          public IExtendControlbar,
                          public IComponent,
                          public IExtendContextMenu,
                          public CComObjectRootEx<CComSingleThreadModel>,
                          public CSnapInObjectRoot<2, SnapIn> {
public:
    BEGIN_COM_MAP(CSnapInComponentT)
    COM_INTERFACE_ENTRY(IComponent)
    COM_INTERFACE_ENTRY(IExtendPropertySheet)
    COM_INTERFACE_ENTRY(IExtendControlbar)
    COM_INTERFACE_ENTRY(IExtendContextMenu)
    END_COM_MAP()

    CSnapInComponentT() : m_helpFile(GetHelpFolder() + GetHelpFileName()) {}

    // IExtendPropertySheet
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK provider, LONG_PTR handle,
                                LPDATAOBJECT object) noexcept override {
        if (object == nullptr) return E_POINTER;
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(object, &item, &type));
        try {
            return item->CreatePropertyPages(provider, handle, GetUnknown(), type);
        }
        CATCH_RETURN()
    }
    HRESULT QueryPagesFor(LPDATAOBJECT object) noexcept override {
        if (object == nullptr) return E_POINTER;
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(object, &item, &type));
        try {
            return item->QueryPagesFor(type);
        }
        CATCH_RETURN()
    }

    // IExtendControlbar
    HRESULT SetControlbar(LPCONTROLBAR controlbar) noexcept override {
        DetachToolbars();
        this->m_spControlbar = platform::com_ptr<IControlbar>(controlbar);
        return S_OK;
    }
    HRESULT ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) noexcept override {
        IDataObject* object = nullptr;
        if (event == MMCN_BTN_CLICK) {
            object = reinterpret_cast<IDataObject*>(arg);
        } else if (event == MMCN_SELECT) {
            object = reinterpret_cast<IDataObject*>(param);
            if (HIWORD(arg) != 0) DetachFromControlbar();
        } else {
            return E_UNEXPECTED;
        }
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        if (FAILED(CSnapInItem::GetDataClass(object, &item, &type))) {
            item = m_pLastSelected;
            type = m_lastSelectedType;
        } else if (event == MMCN_SELECT) {
            m_pLastSelected = item;
            m_lastSelectedType = type;
        }
        if (item == nullptr) return E_UNEXPECTED;
        try {
            return item->ControlbarNotify(this->m_spControlbar.get(), this, &this->m_toolbarMap,
                                          event, arg, param, this, type);
        }
        CATCH_RETURN()
    }

    // IComponent
    HRESULT Initialize(LPCONSOLE console) noexcept override {
        if (console == nullptr) return E_POINTER;
        m_spConsole = platform::com_ptr<IConsole>(console);
        platform::com_ptr<IHeaderCtrl> header;
        RETURN_IF_FAILED(console->QueryInterface(IID_IHeaderCtrl, header.put_void()));
        return console->SetHeader(header.get());
    }
    HRESULT Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override {
        if (event == MMCN_COLUMNS_CHANGED) return S_OK;
        if (object == nullptr) return E_NOTIMPL;
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(object, &item, &type));
        try {
            return item->Notify(event, arg, param, nullptr, this, type);
        }
        CATCH_RETURN()
    }
    HRESULT Destroy(MMC_COOKIE) noexcept override {
        DetachToolbars();
        if (m_spConsole) m_spConsole->SetHeader(nullptr);
        m_spConsole.reset();
        return S_OK;
    }
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type,
                            LPDATAOBJECT* out) noexcept override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (cookie == 0 || cookie == MMC_MULTI_SELECT_COOKIE) return E_UNEXPECTED;
        try {
            return reinterpret_cast<CSnapInItem*>(cookie)->GetDataObject(out, type);
        }
        CATCH_RETURN()
    }
    HRESULT GetResultViewType(MMC_COOKIE cookie, LPOLESTR* view, long* options) noexcept override {
        CSnapInItem* item = cookie == 0 ? Root() : reinterpret_cast<CSnapInItem*>(cookie);
        if (item == nullptr) return E_UNEXPECTED;
        try {
            return item->GetResultViewType(view, options);
        }
        CATCH_RETURN()
    }
    HRESULT GetDisplayInfo(RESULTDATAITEM* result) noexcept override {
        if (result == nullptr) return E_POINTER;
        if (result->lParam == 0) return E_UNEXPECTED;
        try {
            return reinterpret_cast<CSnapInItem*>(result->lParam)->GetResultPaneInfo(result);
        }
        CATCH_RETURN()
    }
    HRESULT CompareObjects(LPDATAOBJECT a, LPDATAOBJECT b) noexcept override {
        CSnapInItem* first = nullptr;
        CSnapInItem* second = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        if (a == nullptr || b == nullptr) return S_FALSE;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(a, &first, &type));
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(b, &second, &type));
        return first == second ? S_OK : S_FALSE;
    }

    // IExtendContextMenu
    HRESULT AddMenuItems(LPDATAOBJECT object, LPCONTEXTMENUCALLBACK callback,
                         long* allowed) noexcept override {
        try {
            if (object == DOBJ_CUSTOMOCX) {
                if (auto* root = Root()) root->OnResultMenu(callback, allowed, 0);
                return S_OK;
            }
            if (object == nullptr) return S_OK;
            CSnapInItem* item = nullptr;
            DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
            if (SUCCEEDED(CSnapInItem::GetDataClass(object, &item, &type))) {
                item->AddMenuItems(callback, allowed, type);
            }
            return S_OK;
        }
        CATCH_RETURN()
    }
    HRESULT Command(long id, LPDATAOBJECT object) noexcept override {
        try {
            if (object == DOBJ_CUSTOMOCX) {
                if (auto* root = Root()) root->OnResultMenuCommand(id, 0);
                return S_OK;
            }
            if (object == nullptr) return S_OK;
            CSnapInItem* item = nullptr;
            DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
            if (SUCCEEDED(CSnapInItem::GetDataClass(object, &item, &type))) {
                item->Command(id, this, type);
            }
            return S_OK;
        }
        CATCH_RETURN()
    }

    platform::com_ptr<IConsole> m_spConsole;
    // The node and pane of the last selection the control bar saw.
    CSnapInItem* m_pLastSelected = nullptr;
    DATA_OBJECT_TYPES m_lastSelectedType = CCT_UNINITIALIZED;
    std::wstring m_helpFile;

private:
    // Deduced, so that the class is complete before SnapIn is.
    auto Root() const noexcept {
        using Node = typename SnapIn::RootNodeType;
        if (this->m_pComponentData == nullptr) return static_cast<Node*>(nullptr);
        return static_cast<Node*>(this->m_pComponentData->m_pNode);
    }
    // Takes the toolbars off the control bar, keeping them.
    void DetachFromControlbar() noexcept {
        if (!this->m_spControlbar) return;
        for (auto& [id, toolbar] : this->m_toolbarMap) this->m_spControlbar->Detach(toolbar.get());
    }
    // Takes the toolbars off the control bar and lets them go.
    void DetachToolbars() noexcept {
        DetachFromControlbar();
        this->m_toolbarMap.clear();
    }
};

}  // namespace Orvex
