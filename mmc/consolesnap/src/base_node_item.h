// The base of every scope node: the console's notifications dispatched to named handlers with
// defaults, the verbs set on selection, context help with the help file as fallback, and the
// result-menu hooks; menus, toolbars and clipboard formats come from the snap-in item.
#pragma once

#include "snapin_component.h"

#include "atl/snapin.h"

#include "com/owners.h"
#include "mmc/mmc.h"

namespace Orvex {

class COrvexSnapIn;
class COrvexSnapInComponent;

namespace detail {

// Shows the help topic (0: none) in the console's help viewer; when that fails or throws, opens
// the help file at the topic's context, or at its table of contents for topic 0, over the
// active window. The viewer's result; S_FALSE when it threw.
HRESULT ShowNodeHelp(int topic) noexcept;
// The console of the snap-in object or component a command came through; fallback for another.
IConsole* CommandConsole(CSnapInObjectRootBase* snapIn, IConsole* fallback);

}  // namespace detail

// The bases of the snap-in object and of its component that hold their consoles: a node reads a
// notification's console through them, so its code needs neither snap-in class complete.
using SnapInConsoleBase = IComponentDataImpl<COrvexSnapIn, COrvexSnapInComponent>;
using ComponentConsoleBase = CSnapInComponentT<COrvexSnapIn>;

// The node base of class T; SnapIn and Component are the classes whose m_spConsole the
// notifications' component data and component are.
template <class T, class SnapIn = SnapInConsoleBase, class Component = ComponentConsoleBase>
class CBaseNodeItem : public CSnapInItemImpl<T> {
public:
    CBaseNodeItem() {
        this->m_bstrDisplayName = T::m_SZDISPLAY_NAME;
        SCOPEDATAITEM& scope = this->m_scopeDataItem;
        scope.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_CHILDREN | SDI_PARAM;
        scope.displayname = MMC_CALLBACK;
        scope.lParam = reinterpret_cast<LPARAM>(static_cast<CSnapInItem*>(this));
        RESULTDATAITEM& result = this->m_resultDataItem;
        result.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
        result.str = MMC_CALLBACK;
        result.lParam = reinterpret_cast<LPARAM>(static_cast<CSnapInItem*>(this));
    }

    HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, IComponentData* pComponentData,
                   IComponent* pComponent, DATA_OBJECT_TYPES) override {
        IConsole* console = nullptr;
        if (pComponentData != nullptr) {
            console = static_cast<SnapIn*>(pComponentData)->m_spConsole.get();
        } else if (pComponent != nullptr) {
            console = static_cast<Component*>(pComponent)->m_spConsole.get();
        }
        switch (event) {
            case MMCN_ADD_IMAGES:
                return OnAddImages(reinterpret_cast<IImageList*>(arg));
            case MMCN_DBLCLICK:
                return OnDblClick(console);
            case MMCN_EXPAND:
                return OnExpand(arg != 0, console, static_cast<HSCOPEITEM>(param));
            case MMCN_REFRESH:
                return OnRefresh(console);
            case MMCN_RENAME:
                return OnRename(console, reinterpret_cast<LPOLESTR>(param));
            case MMCN_SELECT:
                m_bSelected = HIWORD(arg) != 0;
                if (pComponent != nullptr) m_pComponent = pComponent;
                return OnSelect(console, pComponent);
            case MMCN_SHOW:
                m_bShown = arg != 0;
                return OnShow(console, arg);
            case MMCN_CONTEXTHELP:
                return OnContextHelp();
            case MMCN_INITOCX:
                return OnInitOcx(reinterpret_cast<IUnknown*>(param));
            case MMCN_VIEW_CHANGE:
                OnViewChange(console, arg, param);
                return E_NOTIMPL;
            default:
                return E_NOTIMPL;
        }
    }

    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override {
        return type == CCT_SCOPE || type == CCT_RESULT || type == CCT_SNAPIN_MANAGER ? S_OK
                                                                                     : S_FALSE;
    }

    HRESULT GetResultPaneInfo(RESULTDATAITEM* p) override {
        if (p == nullptr) return E_POINTER;
        const HRESULT hr = CSnapInItemImpl<T>::GetResultPaneInfo(p);
        if (SUCCEEDED(hr) && (p->mask & RDI_STR) != 0) p->str = GetColumnText(p->nCol);
        return hr;
    }

    // A result item's menu; true when the node added to it.
    virtual bool OnResultMenu(LPCONTEXTMENUCALLBACK, long*, MMC_COOKIE) { return false; }
    // A command of a result item's menu; true when the node ran it.
    virtual bool OnResultMenuCommand(long, MMC_COOKIE) { return false; }
    // The text of a column of the node's row: the display name.
    virtual LPOLESTR GetColumnText(int) { return this->m_bstrDisplayName.data(); }
    // The control of the result pane was made.
    virtual HRESULT OnInitOcx(IUnknown*) { return S_OK; }
    virtual HRESULT OnExpand(bool, IConsole*, HSCOPEITEM) { return S_OK; }
    virtual HRESULT OnContextHelp() { return detail::ShowNodeHelp(GetHelpTopic()); }
    virtual HRESULT OnShow(IConsole*, LPARAM) { return S_OK; }
    virtual HRESULT OnRefresh(IConsole*) { return S_FALSE; }
    // Sets the rename, properties and refresh verbs and the default verb; E_UNEXPECTED
    // without a console.
    virtual HRESULT OnSelect(IConsole* console, IComponent*) {
        if (console == nullptr) return E_UNEXPECTED;
        platform::com_ptr<IConsoleVerb> verb;
        RETURN_IF_FAILED(console->QueryConsoleVerb(verb.put()));
        if (!verb) return E_UNEXPECTED;
        verb->SetVerbState(MMC_VERB_RENAME, GetRenameVerbState(), TRUE);
        verb->SetVerbState(MMC_VERB_PROPERTIES, GetPropertiesVerbState(), TRUE);
        verb->SetVerbState(MMC_VERB_REFRESH, GetRefreshVerbState(), TRUE);
        const MMC_CONSOLE_VERB defaultVerb = GetDefaultVerb();
        if (defaultVerb != MMC_VERB_NONE) verb->SetDefaultVerb(defaultVerb);
        return S_OK;
    }
    virtual HRESULT OnRename(IConsole*, LPOLESTR) { return S_FALSE; }
    virtual HRESULT OnDblClick(IConsole*) { return S_FALSE; }
    // The node's images; E_FAIL without an image list.
    virtual HRESULT OnAddImages(IImageList* images) { return images == nullptr ? E_FAIL : S_OK; }
    virtual MMC_BUTTON_STATE GetPropertiesVerbState() { return ENABLED; }
    virtual MMC_BUTTON_STATE GetRenameVerbState() { return HIDDEN; }
    virtual MMC_BUTTON_STATE GetRefreshVerbState() { return HIDDEN; }
    virtual MMC_CONSOLE_VERB GetDefaultVerb() { return MMC_VERB_NONE; }
    // The help topic; 0 for none.
    virtual int GetHelpTopic() { return 0; }

    bool m_bSelected = false;
    bool m_bShown = false;
    // The component of the last selection that came with one; not owned.
    IComponent* m_pComponent = nullptr;

private:
    // Data 0 selects the scope item, 1 redraws the result item, 2 changes the scope item.
    static void OnViewChange(IConsole* console, LPARAM data, LPARAM hint) {
        if (console == nullptr) return;
        if (data == 0) {
            console->SelectScopeItem(static_cast<HSCOPEITEM>(hint));
            return;
        }
        if (data == 1) {
            platform::com_ptr<IResultData> result;
            if (SUCCEEDED(console->QueryInterface(IID_IResultData, result.put_void())) && result) {
                result->UpdateItem(static_cast<HRESULTITEM>(hint));
            }
            return;
        }
        if (data == 2 && hint != 0) {
            platform::com_ptr<IConsoleNameSpace2> space;
            if (SUCCEEDED(console->QueryInterface(IID_IConsoleNameSpace2, space.put_void())) &&
                space) {
                space->SetItem(reinterpret_cast<SCOPEDATAITEM*>(hint));
            }
        }
    }
};

}  // namespace Orvex
