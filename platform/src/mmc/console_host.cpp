// The console host and its views: the scope tree, selection with its notifications, result
// panes (list, control in place, message view), verbs, context menus, the control bar and keys.
#include "mmc/console_host.h"

#include "console_frame.h"
#include "host_state.h"

#include "ole/persist.h"

#include "com/activation.h"
#include "com/guid.h"
#include "com/result.h"
#include "com/task_memory.h"
#include "kernel/errno_error.h"
#include "kernel/text_conversion.h"
#include "mmc/console_file.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/window.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>

namespace platform::mmc {

namespace {

// Packs the two flags the way MMCN_SELECT expects them: the scope flag in the low word, the select
// flag in the high word. Selecting a scope item gives 0x10001, selecting a result item 0x10000,
// and deselecting a scope item 1.
LPARAM SelectArg(bool scope, bool select) {
    return static_cast<LPARAM>(MAKELONG(scope ? 1 : 0, select ? 1 : 0));
}

// The braced text form of a class id, used as the key of a view's control cache and in the result
// pane dump. A GUID needs 39 characters with its terminator, so 64 is ample, and the zeroed buffer
// gives an empty string if nothing is written.
std::wstring ClassText(const CLSID& clsid) {
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    return text;
}

// Ranks a menu entry's insertion point for the sort in ViewState::ContextMenu: top, new, task,
// then everything else, the view point included.
int InsertionOrder(LONG point) {
    switch (point) {
        case CCM_INSERTIONPOINTID_PRIMARY_TOP:
            return 0;
        case CCM_INSERTIONPOINTID_PRIMARY_NEW:
            return 1;
        case CCM_INSERTIONPOINTID_PRIMARY_TASK:
            return 2;
        default:
            return 3;
    }
}

}  // namespace

// Null for an id that has no node, which callers use as their validity check. The pointer is
// borrowed from the nodes table, so it must not be used once that item has been deleted.
ScopeNode* HostState::Node(HSCOPEITEM item) {
    const auto it = nodes.find(item);
    return it != nodes.end() ? &it->second : nullptr;
}

// A fixed name is returned as stored; a callback name is asked of the snap-in on each call, so a
// change there shows without any update here. The text the snap-in hands back stays its own and is
// copied into the result.
std::wstring HostState::Name(const ScopeNode& node) const {
    if (!node.callback_name) return node.name;
    if (!data) return L"";
    SCOPEDATAITEM item{};
    item.mask = SDI_STR;
    item.lParam = node.cookie;
    item.ID = node.id;
    // MMC_CALLBACK is a marker value, not a string, so it has to be caught before the pointer is
    // read as text.
    if (FAILED(data->GetDisplayInfo(&item)) || item.displayname == nullptr ||
        item.displayname == MMC_CALLBACK) {
        return L"";
    }
    return item.displayname;
}

// Sends MMCN_EXPAND for an item the first time it is opened or selected in some view, which is
// when the snap-in inserts the children. A snap-in that answers E_NOTIMPL counts as having
// succeeded.
HRESULT HostState::ExpandOnce(HSCOPEITEM item) {
    ScopeNode* node = Node(item);
    if (node == nullptr) return E_INVALIDARG;
    if (node->expanded_once) return S_OK;
    // Set before the snap-in is called: Notify can lead back here for the same item, and that
    // inner call then returns at once instead of sending a second MMCN_EXPAND.
    node->expanded_once = true;
    com_ptr<IDataObject> object;
    RETURN_IF_FAILED(data->QueryDataObject(node->cookie, CCT_SCOPE, object.put()));
    const HRESULT hr = data->Notify(object.get(), MMCN_EXPAND, TRUE, item);
    return hr == E_NOTIMPL ? S_OK : hr;
}

// Adds a scope item for the snap-in and writes the new id to item->ID, which stays 0 on failure.
// With no place flag or with SDI_FIRST, relativeID names the parent; with SDI_PREVIOUS or SDI_NEXT
// it names a sibling, and the parent is looked up from that.
HRESULT HostState::Insert(LPSCOPEDATAITEM item) {
    if (item == nullptr) return E_INVALIDARG;
    item->ID = 0;
    const DWORD place = item->mask & (SDI_PREVIOUS | SDI_NEXT | SDI_FIRST);
    ScopeNode* relative = Node(item->relativeID);
    if (relative == nullptr) return E_INVALIDARG;
    ScopeNode* parent = place == 0 || place == SDI_FIRST ? relative : Node(relative->parent);
    if (parent == nullptr) return E_INVALIDARG;
    ScopeNode node;
    node.id = next_item++;
    node.parent = parent->id;
    // Fields are taken over where their mask bit is set; the others keep ScopeNode's defaults,
    // since the snap-in need not have filled them in.
    if ((item->mask & SDI_STR) != 0) {
        node.callback_name = item->displayname == MMC_CALLBACK;
        if (!node.callback_name && item->displayname != nullptr) node.name = item->displayname;
    }
    if ((item->mask & SDI_IMAGE) != 0) node.image = item->nImage;
    if ((item->mask & SDI_OPENIMAGE) != 0) node.open_image = item->nOpenImage;
    if ((item->mask & SDI_STATE) != 0) node.state = item->nState;
    if ((item->mask & SDI_PARAM) != 0) node.cookie = item->lParam;
    if ((item->mask & SDI_CHILDREN) != 0) node.children_count = item->cChildren;
    auto& siblings = parent->children;
    // The default place is last. With siblings 5 and 6 and relativeID 5, SDI_PREVIOUS puts the new
    // item at index 0 and SDI_NEXT at index 1.
    auto at = siblings.end();
    if (place == SDI_FIRST) {
        at = siblings.begin();
    } else if (place == SDI_PREVIOUS || place == SDI_NEXT) {
        at = std::find(siblings.begin(), siblings.end(), relative->id);
        if (place == SDI_NEXT) ++at;
    }
    const HSCOPEITEM id = node.id;
    // Taken before the insert, which invalidates the iterator; the views need the index to put
    // their row in the same place.
    const auto index = static_cast<std::size_t>(std::distance(siblings.begin(), at));
    siblings.insert(at, id);
    // Copied out first so that nothing below relies on the parent pointer after the nodes table
    // has grown.
    const HSCOPEITEM parent_id = parent->id;
    nodes.emplace(id, std::move(node));
    item->ID = id;
    for (ViewState* view : view_states) {
        // Views showing the parent get a row for the new child. While a view is still switching to
        // that parent its pane kind is None, so AddScopeRow does nothing and ShowPane adds the
        // children later.
        if (view->selection == parent_id) view->AddScopeRow(id, index);
    }
    return S_OK;
}

// Removes an item with its subtree when self is true, or just what lies below it when self is
// false. The order matters: views move off the doomed items while their nodes still exist, rows go
// next, and the nodes go after that.
HRESULT HostState::Delete(HSCOPEITEM item, bool self) {
    ScopeNode* node = Node(item);
    if (node == nullptr) return E_INVALIDARG;
    // The static node belongs to the console.
    if (self && item == root) return E_INVALIDARG;
    const HSCOPEITEM parent = node->parent;
    std::vector<HSCOPEITEM> doomed;
    // Gathers the whole subtree before anything changes, since the steps below need the list after
    // the child links are gone. It is a std::function because the lambda calls itself.
    std::function<void(HSCOPEITEM)> collect = [&](HSCOPEITEM at) {
        for (HSCOPEITEM child : Node(at)->children) {
            doomed.push_back(child);
            collect(child);
        }
    };
    collect(item);
    if (self) doomed.push_back(item);
    // Views leave the doomed items first, so their components see the selection move.
    for (ViewState* view : std::vector<ViewState*>(view_states)) {
        if (std::find(doomed.begin(), doomed.end(), view->selection) != doomed.end()) {
            view->LeaveSubtree(item, self ? parent : item);
        }
    }
    for (ViewState* view : view_states) {
        for (HSCOPEITEM gone : doomed) view->RemoveScopeRow(gone);
    }
    for (HSCOPEITEM gone : doomed) nodes.erase(gone);
    if (self) {
        // The parent is found here because the root was refused above, and any other item has one.
        std::erase(Node(parent)->children, item);
    } else {
        node->children.clear();
        // Forgetting the earlier expansion makes the next ExpandOnce send MMCN_EXPAND again, which
        // gives the snap-in the chance to refill the emptied item.
        node->expanded_once = false;
    }
    for (ViewState* view : view_states) {
        for (HSCOPEITEM gone : doomed) view->open.erase(gone);
    }
    return S_OK;
}

// The console object made here carries this view, unlike the host's own, which is made with a null
// view. OpenView passes a null pane and sets the window afterwards.
ViewState::ViewState(HostState* owner, HWND pane) : host(owner), window(pane) {
    console.attach(new ConsoleObject(owner, this));
    verbs.attach(new ConsoleVerb());
    controlbar.attach(new Controlbar(this));
    result_images.attach(new ImageList());
}

// ReleaseSnapIn has usually shut the view down already; Shutdown returns at once when the
// component is gone, so the second call does no harm.
ViewState::~ViewState() { Shutdown(); }

// Makes the snap-in's component for this view and joins it to the view's console object. The
// control bar is offered after Initialize, and just to components that implement
// IExtendControlbar.
HRESULT ViewState::Start() {
    RETURN_IF_FAILED(host->data->CreateComponent(component.put()));
    // Guards against a snap-in that reports success but hands back no component.
    if (!component) return E_UNEXPECTED;
    RETURN_IF_FAILED(component->Initialize(static_cast<IConsole2*>(console.get())));
    if (auto extend = component.try_query<IExtendControlbar>()) {
        extend->SetControlbar(controlbar.get());
    }
    return S_OK;
}

// Takes the view apart while the component is still alive to hear of it: controls first, then the
// control bar and the kept menu, then Destroy and release, and the windows last. The console
// object and the sites are disconnected because the snap-in or a control may hold references that
// outlive the view.
void ViewState::Shutdown() {
    if (!component) return;
    // A cached control is left to the loop below, so that no control is deactivated twice.
    if (control && !control_cached) DeactivateControl(control);
    control.reset();
    for (auto& [key, cached] : control_cache) DeactivateControl(cached);
    control_cache.clear();
    if (auto extend = component.try_query<IExtendControlbar>()) extend->SetControlbar(nullptr);
    controlbar->Clear();
    controlbar->Disconnect();
    // The remembered menu holds references to the snap-in's objects, which have to go before the
    // component is destroyed.
    last_menu_target.reset();
    last_menu_object.reset();
    component->Destroy(0);
    component.reset();
    console->Disconnect();
    for (auto& site : sites) site->Disconnect();
    sites.clear();
    if (child != nullptr && IsWindow(child)) DestroyWindow(child);
    // Destroying the MDI child also destroys the windows inside it, so IsWindow is asked again
    // before this one.
    if (window != nullptr && IsWindow(window)) DestroyWindow(window);
    window = nullptr;
    child = view_window = scope_pane = splitter = nullptr;
}

HRESULT ViewState::ScopeObject(HSCOPEITEM item, com_ptr<IDataObject>* object) const {
    const ScopeNode* node = host->Node(item);
    if (node == nullptr) return E_INVALIDARG;
    // Scope items belong to the snap-in object: its component need not answer for them (the
    // static node's cookie 0 above all), so every view asks the snap-in object.
    return host->data->QueryDataObject(node->cookie, CCT_SCOPE, object->put());
}

// The data object for whatever has the focus: the control, the selected result row or the selected
// scope item. The pointer is borrowed and lasts as long as holder does. For a control it is
// DOBJ_CUSTOMOCX, a marker that may be passed to the snap-in but not dereferenced. Null means the
// snap-in gave no object.
IDataObject* ViewState::FocusObject(com_ptr<IDataObject>* holder) const {
    if (focus == Focus::Control) return DOBJ_CUSTOMOCX;
    // With the focus on the list but no row selected, the code falls through to the scope item.
    if (focus == Focus::Result && result_selection >= 0) {
        const ResultRow& row = rows[static_cast<std::size_t>(result_selection)];
        // A row standing for a child scope item gets a scope data object from the snap-in object;
        // a row the snap-in added is asked of the component.
        const HRESULT hr = row.scope != 0
                               ? ScopeObject(row.scope, holder)
                               : component->QueryDataObject(row.param, CCT_RESULT, holder->put());
        return SUCCEEDED(hr) ? holder->get() : nullptr;
    }
    if (FAILED(ScopeObject(selection, holder))) return nullptr;
    return holder->get();
}

// Tells the snap-in's control bar side of a selection change, so it can attach or update toolbars.
// A component without IExtendControlbar is skipped, and object may be the DOBJ_CUSTOMOCX marker.
void ViewState::NotifyControlbar(bool scope, bool select, IDataObject* object) {
    if (auto extend = component.try_query<IExtendControlbar>()) {
        extend->ControlbarNotify(MMCN_SELECT, SelectArg(scope, select),
                                 reinterpret_cast<LPARAM>(object));
    }
}

namespace {

// Lets the snap-in go: its sheets and the console object stop serving it, the notifications it
// never took and the handles it never freed let go of its objects, its views shut down, then it
// is destroyed and released with its views and scope items.
void ReleaseSnapIn(HostState& host) {
    if (host.sheets) host.sheets->Disconnect();
    DropNotifications(host.frame);
    // Shutdown lets go of the components before the snap-in object that made them is destroyed.
    for (ViewState* view : host.view_states) view->Shutdown();
    host.active = nullptr;
    if (host.data) host.data->Destroy();
    host.console->Disconnect();
    host.data.reset();
    // These are plain pointers to the states the views own, so they are dropped before the views
    // free them.
    host.view_states.clear();
    host.views.clear();
    host.nodes.clear();
}

// The host's own message view behind a pane's control of CLSID_MessageView; the control keeps
// it alive.
MessageView* HostMessageView(const com_ptr<IUnknown>& control) {
    // The cast holds because ActivateControl makes the object itself for this class id instead of
    // asking COM. It must not be used on a control of any other class.
    return static_cast<MessageView*>(control.try_query<IMessageView>().get());
}

}  // namespace

// Takes down the result pane of the current selection: deselect, then MMCN_SHOW with FALSE, then
// the control and the rows. It leaves selection itself alone, so callers set the new one
// afterwards. With nothing selected it does nothing and succeeds.
HRESULT ViewState::HidePane() {
    if (selection == 0) return S_OK;
    com_ptr<IDataObject> object;
    RETURN_IF_FAILED(ScopeObject(selection, &object));
    NotifyControlbar(focus == Focus::Scope, false, object.get());
    component->Notify(object.get(), MMCN_SELECT, SelectArg(focus == Focus::Scope, false), 0);
    component->Notify(object.get(), MMCN_SHOW, FALSE, selection);
    if (control) {
        // The message view's window goes with the pane; the snap-in may keep the view.
        if (kind == ResultPaneKind::MessageView) HostMessageView(control)->Close();
        // A cached control is merely hidden and keeps its state, for ActivateControl to show again
        // on the next visit. One made with MMC_VIEW_OPTIONS_CREATENEW is closed for good.
        if (control_cached) {
            com_ptr<IOleInPlaceObject> in_place = control.try_query<IOleInPlaceObject>();
            HWND hwnd = nullptr;
            if (in_place && SUCCEEDED(in_place->GetWindow(&hwnd)) && hwnd != nullptr) {
                ShowWindow(hwnd, SW_HIDE);
            }
        } else {
            DeactivateControl(control);
        }
        control.reset();
    }
    kind = ResultPaneKind::None;
    // The list is emptied after the notifications, so a snap-in that reads its rows while handling
    // MMCN_SHOW still finds them.
    columns.clear();
    rows.clear();
    result_selection = -1;
    focus = Focus::Scope;
    return S_OK;
}

// Leaves the in-place state, closes the object without saving, and then takes the client site
// away. The site goes last because closing may still call it, and clearing it breaks the reference
// the control holds on the site.
void ViewState::DeactivateControl(const com_ptr<IUnknown>& unknown) {
    if (auto in_place = unknown.try_query<IOleInPlaceObject>()) in_place->InPlaceDeactivate();
    if (auto ole = unknown.try_query<IOleObject>()) {
        ole->Close(OLECLOSE_NOSAVE);
        ole->SetClientSite(nullptr);
    }
}

// Puts a control in the pane, either a new one or the one kept from an earlier visit. On the first
// visit to a class it is created, sited, activated and announced with MMCN_INITOCX; on the second
// it is found in the cache and shown, with no second MMCN_INITOCX. MMC_VIEW_OPTIONS_CREATENEW
// bypasses the cache in both directions.
HRESULT ViewState::ActivateControl(const CLSID& clsid, long options, IDataObject* object) {
    const bool reuse = (options & MMC_VIEW_OPTIONS_CREATENEW) == 0;
    const std::wstring key = ClassText(clsid);
    bool created = false;
    com_ptr<IUnknown> unknown;
    if (reuse) {
        const auto it = control_cache.find(key);
        if (it != control_cache.end()) unknown = it->second;
    }
    if (!unknown) {
        // The message view is the host's own class, so it needs no registration.
        if (IsEqualGUID(clsid, CLSID_MessageView)) {
            unknown.attach(static_cast<IMessageView*>(new MessageView()));
        } else {
            RETURN_IF_FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                              unknown.put_void()));
        }
        if (auto ole = unknown.try_query<IOleObject>()) {
            com_ptr<ControlSite> site;
            site.attach(new ControlSite(this, window));
            // Kept by the view as well, so that Shutdown can disconnect the site even if the
            // control still holds it.
            sites.push_back(site);
            DWORD misc = 0;
            ole->GetMiscStatus(DVASPECT_CONTENT, &misc);
            // Controls with this flag need their site before their state is initialised, because
            // they read ambient properties from it; the others get it after InitNew.
            const bool site_first = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
            if (site_first) RETURN_IF_FAILED(ole->SetClientSite(site.get()));
            if (auto init = unknown.try_query<IPersistStreamInit>()) init->InitNew();
            if (!site_first) RETURN_IF_FAILED(ole->SetClientSite(site.get()));
            RECT rect{};
            GetClientRect(window, &rect);
            RETURN_IF_FAILED(
                ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.get(), 0, window, &rect));
        }
        created = true;
        // Stored once activation has succeeded, so a control that failed on the way is not offered
        // again.
        if (reuse) control_cache[key] = unknown;
    } else if (auto in_place = unknown.try_query<IOleInPlaceObject>()) {
        HWND hwnd = nullptr;
        if (SUCCEEDED(in_place->GetWindow(&hwnd)) && hwnd != nullptr) ShowWindow(hwnd, SW_SHOW);
    }
    // Done on every showing, because HidePane closes the message view's window even when the
    // object is kept.
    if (IsEqualGUID(clsid, CLSID_MessageView)) HostMessageView(unknown)->Open(window);
    control = unknown;
    control_cached = reuse;
    control_class = clsid;
    kind = IsEqualGUID(clsid, CLSID_MessageView) ? ResultPaneKind::MessageView
                                                 : ResultPaneKind::Control;
    // Sent after the view's fields are set, so a snap-in that asks the view for its control while
    // handling this gets the new one.
    if (created) {
        component->Notify(object, MMCN_INITOCX, 0, reinterpret_cast<LPARAM>(unknown.get()));
    }
    return S_OK;
}

// Asks the component which kind of pane the item wants and builds it. A failed call or an empty
// type means the standard list; otherwise the text must be a class id. MMCN_SHOW goes out when the
// pane is ready to be filled.
HRESULT ViewState::ShowPane(HSCOPEITEM item, IDataObject* object) {
    const ScopeNode* node = host->Node(item);
    LPOLESTR type = nullptr;
    long options = MMC_VIEW_OPTIONS_NONE;
    const HRESULT hr = component->GetResultViewType(node->cookie, &type, &options);
    std::wstring text = type != nullptr ? type : L"";
    // The component allocates the type string with the task allocator and the caller frees it; a
    // null pointer is allowed here.
    CoTaskMemFree(type);
    if (FAILED(hr) || text.empty()) {
        // Set before the rows are added, because AddScopeRow refuses any pane that is not a list.
        kind = ResultPaneKind::List;
        component->Notify(object, MMCN_ADD_IMAGES,
                          reinterpret_cast<LPARAM>(static_cast<IImageList*>(result_images.get())),
                          item);
        // The item's children come first in its list, unless its view leaves them out.
        if ((options & MMC_VIEW_OPTIONS_EXCLUDE_SCOPE_ITEMS_FROM_LIST) == 0) {
            // A copy, since AddScopeRow asks the component for display data and that code may
            // change the tree during the loop.
            const std::vector<HSCOPEITEM> children = node->children;
            for (std::size_t i = 0; i < children.size(); ++i) AddScopeRow(children[i], i);
        }
        component->Notify(object, MMCN_SHOW, TRUE, item);
        return S_OK;
    }
    CLSID clsid{};
    // Only controls named by class id are hosted (no web pages).
    RETURN_IF_FAILED(CLSIDFromString(text.c_str(), &clsid));
    RETURN_IF_FAILED(ActivateControl(clsid, options, object));
    component->Notify(object, MMCN_SHOW, TRUE, item);
    return S_OK;
}

// Moves the view to another scope item: the old pane is hidden, the item expanded, the new pane
// shown, and the snap-in told of the selection. Choosing the item already selected just makes this
// the active view.
HRESULT ViewState::Select(HSCOPEITEM item) {
    if (host->Node(item) == nullptr) return E_INVALIDARG;
    host->active = this;
    if (item == selection) return S_OK;
    RETURN_IF_FAILED(HidePane());
    // Set before ExpandOnce and ShowPane run snap-in code, so that code already sees the new
    // selection.
    selection = item;
    focus = Focus::Scope;
    // The tree shows the selection: its ancestors open.
    for (const ScopeNode* up = host->Node(host->Node(item)->parent); up != nullptr;
         up = host->Node(up->parent)) {
        open[up->id] = true;
    }
    // The children must exist before ShowPane, which builds the first list rows from them.
    RETURN_IF_FAILED(host->ExpandOnce(item));
    com_ptr<IDataObject> object;
    RETURN_IF_FAILED(ScopeObject(item, &object));
    // A pane that fails to show does not stop the selection: the notifications still go out and
    // the error is returned at the end.
    const HRESULT shown = ShowPane(item, object.get());
    // Verb states belong to one selection. They are cleared before MMCN_SELECT, in whose handler
    // the snap-in sets those for the new item; clearing them later would wipe out its answer.
    verbs->Reset();
    component->Notify(object.get(), MMCN_SELECT, SelectArg(true, true), 0);
    NotifyControlbar(true, true, object.get());
    return shown;
}

// Differs from Select when the item is already selected: the pane is hidden and shown again, so a
// snap-in can have its result pane rebuilt, for example after changing the view type.
HRESULT ViewState::SelectFromSnapIn(HSCOPEITEM item) {
    if (host->Node(item) == nullptr) return E_INVALIDARG;
    if (item != selection) return Select(item);
    host->active = this;
    RETURN_IF_FAILED(HidePane());
    focus = Focus::Scope;
    com_ptr<IDataObject> object;
    RETURN_IF_FAILED(ScopeObject(item, &object));
    const HRESULT shown = ShowPane(item, object.get());
    verbs->Reset();
    component->Notify(object.get(), MMCN_SELECT, SelectArg(true, true), 0);
    NotifyControlbar(true, true, object.get());
    return shown;
}

// Records whether the item is open in this view. The first opening notifies the snap-in through
// ExpandOnce; closing sends MMCN_EXPAND with FALSE if the item was open. Reopening sends nothing,
// because expanded_once stays set.
HRESULT ViewState::Expand(HSCOPEITEM item, bool expand) {
    if (host->Node(item) == nullptr) return E_INVALIDARG;
    if (expand) {
        RETURN_IF_FAILED(host->ExpandOnce(item));
    } else if (open[item]) {
        com_ptr<IDataObject> object;
        RETURN_IF_FAILED(
            host->data->QueryDataObject(host->Node(item)->cookie, CCT_SCOPE, object.put()));
        host->data->Notify(object.get(), MMCN_EXPAND, FALSE, item);
    }
    open[item] = expand;
    return S_OK;
}

// Selects one row of a list pane. The old focus is deselected first, while focus and
// result_selection still describe it, and the new row is announced after that.
HRESULT ViewState::SelectResultItem(int index) {
    if (kind != ResultPaneKind::List || index < 0 || index >= static_cast<int>(rows.size())) {
        return E_INVALIDARG;
    }
    host->active = this;
    com_ptr<IDataObject> old_holder;
    if (IDataObject* old = FocusObject(&old_holder)) {
        NotifyControlbar(focus == Focus::Scope, false, old);
        component->Notify(old, MMCN_SELECT, SelectArg(focus == Focus::Scope, false), 0);
    }
    focus = Focus::Result;
    result_selection = index;
    // Single selection: LVIS_SELECTED is set on the chosen row and cleared on the others, with the
    // remaining state bits kept.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].state = static_cast<int>(i) == index ? (rows[i].state | LVIS_SELECTED)
                                                     : (rows[i].state & ~LVIS_SELECTED);
    }
    com_ptr<IDataObject> holder;
    IDataObject* object = FocusObject(&holder);
    if (object == nullptr) return E_FAIL;
    verbs->Reset();
    component->Notify(object, MMCN_SELECT, SelectArg(false, true), 0);
    NotifyControlbar(false, true, object);
    return S_OK;
}

// Moves the focus to the hosted control. The snap-in gets DOBJ_CUSTOMOCX in place of a data
// object, and a control that already has the focus is not announced again.
HRESULT ViewState::SelectControl() {
    if (!control) return E_UNEXPECTED;
    host->active = this;
    if (focus == Focus::Control) return S_OK;
    focus = Focus::Control;
    verbs->Reset();
    component->Notify(DOBJ_CUSTOMOCX, MMCN_SELECT, SelectArg(false, true), 0);
    NotifyControlbar(false, true, DOBJ_CUSTOMOCX);
    return S_OK;
}

// Runs a standard verb on whatever has the focus. A verb the snap-in has not enabled, or has
// hidden, gives S_FALSE and nothing is sent. new_name matters for MMC_VERB_RENAME alone, which
// refuses null.
HRESULT ViewState::InvokeVerb(MMC_CONSOLE_VERB verb, LPCWSTR new_name) {
    if (selection == 0) return E_UNEXPECTED;
    if (!verbs->State(verb, ENABLED) || verbs->State(verb, HIDDEN)) return S_FALSE;
    com_ptr<IDataObject> holder;
    IDataObject* object = FocusObject(&holder);
    if (object == nullptr) return E_FAIL;
    switch (verb) {
        case MMC_VERB_REFRESH:
            return component->Notify(object, MMCN_REFRESH, 0, 0);
        case MMC_VERB_DELETE:
            return component->Notify(object, MMCN_DELETE, 0, 0);
        case MMC_VERB_RENAME:
            if (new_name == nullptr) return E_INVALIDARG;
            return component->Notify(object, MMCN_RENAME, 0, reinterpret_cast<LPARAM>(new_name));
        case MMC_VERB_OPEN:
            return focus == Focus::Scope ? Expand(selection, true) : S_OK;
        case MMC_VERB_PROPERTIES:
            return ShowProperties(object);
        default:
            // The clipboard and printing are not hosted here.
            return E_NOTIMPL;
    }
}

// Opens the property sheet for the focused item. S_FALSE means the owner offers no pages. The
// title and cookie come from the result row when one is selected, and from the scope node
// otherwise.
HRESULT ViewState::ShowProperties(IDataObject* object) {
    // Over a hosted control the item is the selected scope item.
    com_ptr<IDataObject> scope_object;
    const bool result_row = focus == Focus::Result && result_selection >= 0;
    const ResultRow* row = result_row ? &rows[static_cast<std::size_t>(result_selection)] : nullptr;
    // True for a node in the tree and also for a list row that stands for a child node; both get
    // their pages from the snap-in object.
    const bool scope = row == nullptr || row->scope != 0;
    if (focus == Focus::Control) {
        RETURN_IF_FAILED(ScopeObject(selection, &scope_object));
        object = scope_object.get();
    }
    const ScopeNode* node = host->Node(row != nullptr && row->scope != 0 ? row->scope : selection);
    if (node == nullptr) return E_UNEXPECTED;
    const MMC_COOKIE cookie = row != nullptr ? row->param : node->cookie;
    const std::wstring title = row != nullptr ? ResultText(*row, 0) : host->Name(*node);
    // A scope item's pages come from the snap-in object, a result item's from the component.
    com_ptr<IUnknown> owner =
        scope ? com_ptr<IUnknown>(host->data.get()) : com_ptr<IUnknown>(component.get());
    com_ptr<IExtendPropertySheet> extend = owner.try_query<IExtendPropertySheet>();
    if (!extend || extend->QueryPagesFor(object) != S_OK) return S_FALSE;
    // A sheet already up for this item serves instead of a second one.
    if (host->sheets->FindPropertySheet(cookie, component.get(), object) == S_OK) return S_OK;
    RETURN_IF_FAILED(host->sheets->CreatePropertySheet(title.c_str(), TRUE, cookie, object, 0));
    HRESULT hr = host->sheets->AddPrimaryPages(owner.get(), TRUE, nullptr, scope ? TRUE : FALSE);
    if (SUCCEEDED(hr)) hr = host->sheets->AddExtensionPages();
    // CreatePropertySheet has begun a sheet by now, so an error or an empty page list has to
    // cancel it before returning.
    if (FAILED(hr) || host->sheets->PageCount() == 0) {
        host->sheets->Cancel();
        return FAILED(hr) ? hr : S_FALSE;
    }
    return host->sheets->Show(reinterpret_cast<LONG_PTR>(host->frame), 0);
}

// The snap-in gets the first say: any answer but S_FALSE ends the matter. On S_FALSE a child scope
// item in the list is opened, and anything else gets the default verb, if there is one.
HRESULT ViewState::DoubleClick() {
    if (selection == 0) return E_UNEXPECTED;
    com_ptr<IDataObject> holder;
    IDataObject* object = FocusObject(&holder);
    if (object == nullptr) return E_FAIL;
    const HRESULT hr = component->Notify(object, MMCN_DBLCLICK, 0, 0);
    if (hr != S_FALSE) return hr;
    // A child scope item in the list opens as if chosen in the tree.
    if (focus == Focus::Result && result_selection >= 0) {
        // Copied out of the row, because Select empties the rows while moving to the child.
        const HSCOPEITEM child = rows[static_cast<std::size_t>(result_selection)].scope;
        if (child != 0) {
            RETURN_IF_FAILED(Expand(selection, true));
            return Select(child);
        }
    }
    const MMC_CONSOLE_VERB verb = verbs->Default();
    return verb == MMC_VERB_NONE ? S_FALSE : InvokeVerb(verb, nullptr);
}

// Collects the snap-in's menu for a target and remembers it for RunMenuCommand. The previous menu
// is forgotten first, so after a failure no old command can be run. A snap-in without
// IExtendContextMenu gives S_OK and an empty menu.
HRESULT ViewState::ContextMenu(MenuTarget target, std::vector<MenuEntry>* entries) {
    if (entries == nullptr) return E_POINTER;
    entries->clear();
    last_menu.clear();
    last_menu_target.reset();
    last_menu_object.reset();
    last_menu_control = false;
    long allowed = CCM_INSERTIONALLOWED_TOP | CCM_INSERTIONALLOWED_NEW | CCM_INSERTIONALLOWED_TASK |
                   CCM_INSERTIONALLOWED_VIEW;
    com_ptr<IExtendContextMenu> extend;
    com_ptr<IDataObject> object;
    switch (target) {
        case MenuTarget::ScopeItem: {
            const ScopeNode* node = host->Node(selection);
            if (node == nullptr) return E_UNEXPECTED;
            extend = host->data.try_query<IExtendContextMenu>();
            RETURN_IF_FAILED(host->data->QueryDataObject(node->cookie, CCT_SCOPE, object.put()));
            break;
        }
        case MenuTarget::ResultItem: {
            if (result_selection < 0) return E_UNEXPECTED;
            // Result items offer no entries at the view insertion point.
            allowed &= ~CCM_INSERTIONALLOWED_VIEW;
            const ResultRow& row = rows[static_cast<std::size_t>(result_selection)];
            // A child scope item's menu is the snap-in object's, as in the tree.
            if (row.scope != 0) {
                extend = host->data.try_query<IExtendContextMenu>();
                RETURN_IF_FAILED(ScopeObject(row.scope, &object));
            } else {
                extend = component.try_query<IExtendContextMenu>();
                RETURN_IF_FAILED(component->QueryDataObject(row.param, CCT_RESULT, object.put()));
            }
            break;
        }
        case MenuTarget::Control:
            if (!control) return E_UNEXPECTED;
            extend = component.try_query<IExtendContextMenu>();
            last_menu_control = true;
            break;
    }
    if (!extend) return S_OK;
    com_ptr<MenuCallback> callback;
    callback.attach(new MenuCallback(allowed));
    IDataObject* passed = last_menu_control ? DOBJ_CUSTOMOCX : object.get();
    RETURN_IF_FAILED(extend->AddMenuItems(passed, callback.get(), &allowed));
    std::vector<MenuEntry> added = callback->Take();
    // The sort is stable, so entries with the same insertion point keep the order the snap-in
    // added them in. Entries added as task, top A, new, top B come out as top A, top B, new, task.
    std::stable_sort(added.begin(), added.end(), [](const MenuEntry& a, const MenuEntry& b) {
        return InsertionOrder(a.insertion_point) < InsertionOrder(b.insertion_point);
    });
    last_menu = added;
    // The extension and its data object are kept, so that Command later goes to the same object
    // with the same data that AddMenuItems saw.
    last_menu_target = extend;
    last_menu_object = object;
    *entries = std::move(added);
    return S_OK;
}

// Runs a command from the last menu ContextMenu built. Separators, submenus and greyed or disabled
// entries do not count as commands. An id that is not found leaves the menu in place for another
// try.
HRESULT ViewState::RunMenuCommand(LONG command_id) {
    if (!last_menu_target) return E_UNEXPECTED;
    const auto it = std::find_if(last_menu.begin(), last_menu.end(), [&](const MenuEntry& e) {
        return e.command_id == command_id && (e.special_flags & CCM_SPECIAL_SEPARATOR) == 0 &&
               (e.flags & (MF_GRAYED | MF_DISABLED)) == 0 && (e.flags & MF_POPUP) == 0;
    });
    if (it == last_menu.end()) return E_INVALIDARG;
    // The menu is used up: a second run needs a menu of its own.
    com_ptr<IExtendContextMenu> extend = std::move(last_menu_target);
    // Both are now held by locals, which keeps them alive through Command even if it changes the
    // selection or builds another menu.
    com_ptr<IDataObject> object = std::move(last_menu_object);
    IDataObject* passed = last_menu_control ? DOBJ_CUSTOMOCX : object.get();
    last_menu.clear();
    return extend->Command(command_id, passed);
}

// Sends a button click to the owner of the first attached toolbar that has this command id.
// S_FALSE covers both a button that is disabled or hidden and an id no toolbar has.
HRESULT ViewState::ClickToolbarButton(int command_id) {
    for (const com_ptr<Toolbar>& toolbar : controlbar->Attached()) {
        ToolbarButton* button = toolbar->Find(command_id);
        if (button == nullptr) continue;
        if ((button->state & TBSTATE_ENABLED) == 0 || (button->state & TBSTATE_HIDDEN) != 0) {
            return S_FALSE;
        }
        com_ptr<IDataObject> holder;
        // Over a hosted control the buttons are the selected node's.
        IDataObject* object =
            focus == Focus::Control
                ? (SUCCEEDED(ScopeObject(selection, &holder)) ? holder.get() : nullptr)
                : FocusObject(&holder);
        // Holds a reference of its own, since handling the click may detach the toolbar.
        com_ptr<IExtendControlbar> owner(toolbar->Owner());
        return owner->ControlbarNotify(MMCN_BTN_CLICK, reinterpret_cast<LPARAM>(object),
                                       command_id);
    }
    return S_FALSE;
}

// Keys the console itself answers. F5 counts as handled just when the refresh verb ran with S_OK,
// so with the verb disabled the key goes on to normal dispatch.
bool ViewState::ConsoleKey(const MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == static_cast<WPARAM>(VK_F5)) {
        return InvokeVerb(MMC_VERB_REFRESH, nullptr) == S_OK;
    }
    return ConsoleAccelerator(host, msg);
}

// True means the key was used up and must not be dispatched. An in-place active control sees the
// key before the console does; a hosted control without IOleInPlaceActiveObject leaves it to
// ConsoleKey.
bool ViewState::TranslateAccelerator(MSG* msg) {
    if (msg == nullptr || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return false;
    if (control) {
        if (auto active = control.try_query<IOleInPlaceActiveObject>()) {
            if (active->TranslateAccelerator(msg) == S_OK) return true;
            // The control passed it to its site, which the console answers.
            return false;
        }
    }
    return ConsoleKey(*msg);
}

void ViewState::LeaveSubtree(HSCOPEITEM, HSCOPEITEM fallback) {
    if (FAILED(HidePane())) return;
    // HidePane has already sent the deselect and hide notifications. With the selection at 0, the
    // HidePane inside Select returns at once instead of sending them again for an item about to be
    // deleted.
    selection = 0;
    static_cast<void>(Select(fallback));
}

void ViewState::ViewChange(LPDATAOBJECT data_object, LPARAM data, LONG_PTR hint) {
    // A view that has not started or has been shut down has no component and ignores the change.
    if (component) component->Notify(data_object, MMCN_VIEW_CHANGE, data, hint);
}

// The text of one cell. Column 0 of a row with fixed text is stored here; other cells are asked of
// the component at each call and copied, since the returned string stays the component's.
std::wstring ViewState::ResultText(const ResultRow& row, int column) const {
    if (!row.callback_text && column == 0) return row.text;
    RESULTDATAITEM item{};
    item.mask = RDI_STR;
    item.itemID = row.id;
    item.nCol = column;
    item.lParam = row.param;
    item.nIndex = 0;
    item.bScopeItem = row.scope != 0 ? TRUE : FALSE;
    if (FAILED(component->GetDisplayInfo(&item)) || item.str == nullptr ||
        item.str == MMC_CALLBACK) {
        return L"";
    }
    return item.str;
}

// Adds a list row for a child scope item. Such rows come before the snap-in's own result rows, in
// the order of the tree. Panes that are not lists are left alone.
void ViewState::AddScopeRow(HSCOPEITEM child, std::size_t index) {
    const ScopeNode* node = host->Node(child);
    if (kind != ResultPaneKind::List || node == nullptr) return;
    ResultRow row;
    row.id = next_row++;
    row.callback_text = true;
    row.param = node->cookie;
    row.scope = child;
    row.image = node->image;
    RESULTDATAITEM item{};
    item.mask = RDI_IMAGE;
    item.bScopeItem = TRUE;
    item.lParam = node->cookie;
    // The component may choose a list image of its own; if it fails to answer, the node's tree
    // image stands.
    if (SUCCEEDED(component->GetDisplayInfo(&item))) row.image = item.nImage;
    const auto scope_rows = static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const ResultRow& r) { return r.scope != 0; }));
    // Keeps the row within the leading block of scope rows: with two of them and three result
    // rows, an index of 5 becomes 2, just before the first result row.
    const auto at = static_cast<std::ptrdiff_t>(std::min(index, scope_rows));
    rows.insert(rows.begin() + at, std::move(row));
    // The selection follows its row when one is inserted at or above it. No selection is -1, which
    // is below any position and so stays.
    if (result_selection >= at) ++result_selection;
}

// Drops the row of a scope item, if the list has one. Removing row 1 while row 3 is selected moves
// the selection to 2; removing the selected row clears the selection and returns the focus to the
// scope item.
void ViewState::RemoveScopeRow(HSCOPEITEM child) {
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [&](const ResultRow& row) { return row.scope == child; });
    if (it == rows.end()) return;
    const auto index = static_cast<int>(std::distance(rows.begin(), it));
    rows.erase(it);
    if (result_selection == index) {
        result_selection = -1;
        if (focus == Focus::Result) focus = Focus::Scope;
    } else if (result_selection > index) {
        --result_selection;
    }
}

// One line per visible item, indented two spaces per level: "+" for open, "-" for closed with
// children, "." for a leaf, and a trailing "*" on the selection. An open root with its closed
// child selected gives "+ Root" and then "  - Child *".
std::wstring ViewState::DumpScopeTree() const {
    std::wstring out;
    std::function<void(HSCOPEITEM, int)> walk = [&](HSCOPEITEM id, int depth) {
        const ScopeNode* node = host->Node(id);
        const auto it = open.find(id);
        const bool expanded = it != open.end() && it->second;
        // The count the snap-in announced is enough, so an item shows as a parent before its
        // children have been inserted.
        const bool parent = !node->children.empty() || node->children_count > 0;
        out.append(static_cast<std::size_t>(depth) * 2, L' ');
        out += expanded ? L"+ " : parent ? L"- " : L". ";
        out += host->Name(*node);
        if (id == selection) out += L" *";
        out += L'\n';
        if (expanded) {
            for (HSCOPEITEM child : node->children) walk(child, depth + 1);
        }
    };
    if (host->root != 0) walk(host->root, 0);
    return out;
}

std::wstring ViewState::DumpResultPane() const {
    std::wstring out;
    switch (kind) {
        case ResultPaneKind::None:
            return L"none\n";
        case ResultPaneKind::Control:
            return L"control " + ClassText(control_class) + L"\n";
        case ResultPaneKind::MessageView: {
            com_ptr<IMessageView> view = control.try_query<IMessageView>();
            const auto* message = static_cast<MessageView*>(view.get());
            out = L"message view\nicon " + std::to_wstring(message->icon) + L"\ntitle " +
                  message->title + L"\nbody " + message->body + L"\n";
            return out;
        }
        case ResultPaneKind::List:
            break;
    }
    out = L"list\n";
    if (!description.empty()) out += L"description " + description + L"\n";
    out += L"columns";
    for (const ResultColumn& column : columns) {
        out += L" | " + column.title + L" (" + std::to_wstring(column.width) + L")";
    }
    out += L"\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += L"row";
        // At least one cell is written, so rows still show their main text when the snap-in has
        // added no columns.
        const int count = std::max<int>(1, static_cast<int>(columns.size()));
        for (int c = 0; c < count; ++c) out += L" | " + ResultText(rows[i], c);
        if ((rows[i].state & LVIS_SELECTED) != 0) out += L" *";
        out += L"\n";
    }
    return out;
}

std::wstring ViewState::DumpControlbar() const {
    std::wstring out;
    for (const com_ptr<Toolbar>& toolbar : controlbar->Attached()) {
        out += L"toolbar images " + std::to_wstring(toolbar->Images()) + L"\n";
        for (const ToolbarButton& button : toolbar->Buttons()) {
            if ((button.type & TBSTYLE_SEP) != 0) {
                out += L"  separator\n";
                continue;
            }
            out += L"  " + std::to_wstring(button.command) + L" " + button.text;
            if ((button.state & TBSTATE_ENABLED) != 0) out += L" enabled";
            if ((button.state & TBSTATE_CHECKED) != 0) out += L" checked";
            if ((button.state & TBSTATE_HIDDEN) != 0) out += L" hidden";
            if ((button.state & TBSTATE_INDETERMINATE) != 0) out += L" indeterminate";
            if ((button.state & TBSTATE_PRESSED) != 0) out += L" pressed";
            out += L"\n";
        }
    }
    return out;
}

ConsoleView::ConsoleView(std::unique_ptr<ViewState> state) : state_(std::move(state)) {}
ConsoleView::~ConsoleView() = default;

// The frame is refreshed even after a failure, because the state may have moved part of the way
// before the error.
HRESULT ConsoleView::Select(HSCOPEITEM item) {
    const HRESULT hr = state_->Select(item);
    FrameChanged(state_->host);
    return hr;
}
HRESULT ConsoleView::Expand(HSCOPEITEM item, bool expand) {
    const HRESULT hr = state_->Expand(item, expand);
    FrameChanged(state_->host);
    return hr;
}
HRESULT ConsoleView::SelectResultItem(int index) { return state_->SelectResultItem(index); }
HRESULT ConsoleView::SelectControl() { return state_->SelectControl(); }
HRESULT ConsoleView::InvokeVerb(MMC_CONSOLE_VERB verb) { return state_->InvokeVerb(verb, nullptr); }
HRESULT ConsoleView::Rename(const std::wstring& name) {
    return state_->InvokeVerb(MMC_VERB_RENAME, name.c_str());
}
HRESULT ConsoleView::DoubleClick() { return state_->DoubleClick(); }
bool ConsoleView::VerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state) const {
    return state_->verbs->State(verb, state);
}
MMC_CONSOLE_VERB ConsoleView::DefaultVerb() const { return state_->verbs->Default(); }
HRESULT ConsoleView::ContextMenu(MenuTarget target, std::vector<MenuEntry>* entries) {
    return state_->ContextMenu(target, entries);
}
HRESULT ConsoleView::RunMenuCommand(LONG command_id) { return state_->RunMenuCommand(command_id); }
HRESULT ConsoleView::ClickToolbarButton(int command_id) {
    return state_->ClickToolbarButton(command_id);
}
bool ConsoleView::TranslateAccelerator(MSG* msg) { return state_->TranslateAccelerator(msg); }
ResultPaneKind ConsoleView::PaneKind() const { return state_->kind; }
HSCOPEITEM ConsoleView::Selection() const { return state_->selection; }
com_ptr<IUnknown> ConsoleView::Control() const { return state_->control; }
// Null when the pane has no control, or when the control has no in-place window.
HWND ConsoleView::ControlWindow() const {
    com_ptr<IOleInPlaceObject> in_place = state_->control.try_query<IOleInPlaceObject>();
    HWND hwnd = nullptr;
    if (in_place) static_cast<void>(in_place->GetWindow(&hwnd));
    return hwnd;
}
HWND ConsoleView::ResultWindow() const { return state_->window; }
const std::wstring& ConsoleView::StatusText() const { return state_->status; }
StatusPanes ConsoleView::StatusBar() const { return SplitStatusText(state_->status); }

// Splits a snap-in's status text at its first two bars; later bars stay in the right part. A
// middle part of "%" and one to three digits is a progress value, not text. "Loading|%45|Ready"
// gives left "Loading", progress 45, an empty middle and right "Ready".
StatusPanes SplitStatusText(const std::wstring& text) {
    StatusPanes panes;
    const std::size_t first = text.find(L'|');
    panes.left = text.substr(0, first);
    if (first == std::wstring::npos) return panes;
    const std::size_t second = text.find(L'|', first + 1);
    panes.middle = text.substr(
        first + 1, second == std::wstring::npos ? std::wstring::npos : second - first - 1);
    if (second != std::wstring::npos) panes.right = text.substr(second + 1);
    const std::wstring& middle = panes.middle;
    // The length limit means three digits at most, so std::stoi cannot overflow; "%999" is then
    // capped to 100.
    if (middle.size() >= 2 && middle.size() <= 4 && middle[0] == L'%' &&
        std::all_of(middle.begin() + 1, middle.end(),
                    [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
        panes.progress = std::min(std::stoi(middle.substr(1)), 100);
        panes.middle.clear();
    }
    return panes;
}
IComponent* ConsoleView::Component() const { return state_->component.get(); }
std::wstring ConsoleView::DumpScopeTree() const { return state_->DumpScopeTree(); }
std::wstring ConsoleView::DumpResultPane() const { return state_->DumpResultPane(); }
std::wstring ConsoleView::DumpControlbar() const { return state_->DumpControlbar(); }

ConsoleHost::ConsoleHost(std::unique_ptr<HostState> state) : state_(std::move(state)) {}
ConsoleHost::~ConsoleHost() { Close(); }

// Makes the frame first and then the objects a snap-in will be given. Null when the window classes
// or the frame cannot be made.
std::unique_ptr<ConsoleHost> ConsoleHost::Create(const HostOptions& options) {
    if (!RegisterFrameClasses()) return nullptr;
    auto state = std::make_unique<HostState>();
    state->options = options;
    if (!CreateFrame(state.get())) {
        // A partly made frame is destroyed while the state it was created with still exists.
        if (state->frame != nullptr) DestroyWindow(state->frame);
        return nullptr;
    }
    state->console.attach(new ConsoleObject(state.get(), nullptr));
    state->sheets.attach(new SheetProvider(state.get()));
    state->scope_images.attach(new ImageList());
    // The state is about to move into the host, so a plain pointer is kept to set its way back to
    // the owner.
    HostState* raw = state.get();
    std::unique_ptr<ConsoleHost> host(new ConsoleHost(std::move(state)));
    raw->owner = host.get();
    return host;
}

// A host holds one snap-in at a time, so a second is refused until RemoveSnapIn. Saved state is
// loaded before AddCreatedSnapIn calls Initialize, so the snap-in starts with it, and a failed
// load leaves the host unchanged.
HRESULT ConsoleHost::AddSnapIn(REFCLSID snapin, IStream* saved) {
    HostState& host = *state_;
    if (host.data || host.closed) return E_UNEXPECTED;
    com_ptr<IComponentData> data;
    RETURN_IF_FAILED(CoCreateInstance(snapin, nullptr, CLSCTX_INPROC_SERVER, IID_IComponentData,
                                      data.put_void()));
    if (saved != nullptr) {
        com_ptr<IPersistStream> persist = data.try_query<IPersistStream>();
        if (!persist) return E_NOINTERFACE;
        RETURN_IF_FAILED(persist->Load(saved));
    }
    return AddCreatedSnapIn(snapin, data.get());
}

HRESULT ConsoleHost::AddCreatedSnapIn(REFCLSID snapin, IComponentData* data) {
    HostState& host = *state_;
    if (data == nullptr) return E_POINTER;
    if (host.data || host.closed) return E_UNEXPECTED;
    // Set before Initialize, so host code reached from inside that call already finds the snap-in;
    // it is taken back if Initialize fails.
    host.data = com_ptr<IComponentData>(data);
    host.snapin = snapin;
    const HRESULT hr = data->Initialize(static_cast<IConsole2*>(host.console.get()));
    if (FAILED(hr)) {
        host.data.reset();
        return hr;
    }
    // The static node appears once Initialize has succeeded, so the snap-in cannot insert items
    // during that call. Its name is asked of the snap-in, and the child count of 1 shows it as a
    // parent before it is first expanded.
    ScopeNode root;
    root.id = host.next_item++;
    root.callback_name = true;
    root.children_count = 1;
    host.root = root.id;
    host.nodes.emplace(root.id, std::move(root));
    return S_OK;
}

// Takes the snap-in out and leaves the host ready for another. The views go with it, so
// ConsoleView references obtained earlier are no longer valid. S_FALSE when there was nothing to
// remove.
HRESULT ConsoleHost::RemoveSnapIn() {
    HostState& host = *state_;
    if (host.closed) return E_UNEXPECTED;
    if (!host.data) return S_FALSE;
    // What the snap-in holds of the console stops working; the next one gets its own.
    ReleaseSnapIn(host);
    host.root = 0;
    host.snapin = CLSID{};
    host.console.attach(new ConsoleObject(&host, nullptr));
    host.sheets.attach(new SheetProvider(&host));
    host.scope_images.attach(new ImageList());
    FrameChanged(&host);
    return S_OK;
}

// Swaps in a snap-in object the caller has already made and opens one view on it. The old
// snap-in's state is captured first, without clearing its dirty flag, so that it can be created
// again from that if the new one fails to initialise.
HRESULT ConsoleHost::ReplaceSnapIn(REFCLSID snapin, IComponentData* data) {
    HostState& host = *state_;
    if (data == nullptr) return E_POINTER;
    if (host.closed) return E_UNEXPECTED;
    ConsoleFile before;
    const bool had = static_cast<bool>(host.data);
    if (had) RETURN_IF_FAILED(Capture(&before, false));
    RemoveSnapIn();
    const HRESULT hr = AddCreatedSnapIn(snapin, data);
    if (FAILED(hr)) {
        if (had) static_cast<void>(Load(before));
        return hr;
    }
    ConsoleView& view = OpenView();
    static_cast<void>(view.Expand(host.root, true));
    return S_OK;
}

// Asks the snap-in alone: one without IPersistStream is not dirty, and changes to views or
// selections do not count.
bool ConsoleHost::IsDirty() const {
    if (!state_->data) return false;
    com_ptr<IPersistStream> persist = state_->data.try_query<IPersistStream>();
    return persist && persist->IsDirty() == S_OK;
}

HWND ConsoleHost::MainWindow() const { return state_->frame; }

// Opens a view and, when there is a snap-in, starts it on the static node. The view is returned
// even if starting or selecting fails. The host owns it through a unique_ptr, so the reference
// survives the opening of further views and ends with RemoveSnapIn or Close.
ConsoleView& ConsoleHost::OpenView() {
    HostState& host = *state_;
    auto view_state = std::make_unique<ViewState>(&host, nullptr);
    ViewState* raw = view_state.get();
    // The windows are made for an existing view state, which is why the state begins with a null
    // pane.
    raw->window = CreateViewWindows(&host, raw);
    host.views.push_back(std::unique_ptr<ConsoleView>(new ConsoleView(std::move(view_state))));
    // Listed before Start, so that changes to the scope tree made by the snap-in while it starts
    // reach this view too.
    host.view_states.push_back(raw);
    if (host.data && SUCCEEDED(raw->Start()) && host.root != 0) {
        static_cast<void>(raw->Select(host.root));
    }
    FrameChanged(&host);
    return *host.views.back();
}

std::size_t ConsoleHost::ViewCount() const { return state_->views.size(); }
// An index outside the list throws std::out_of_range.
ConsoleView& ConsoleHost::View(std::size_t index) { return *state_->views.at(index); }
HSCOPEITEM ConsoleHost::RootItem() const { return state_->root; }
IComponentData* ConsoleHost::ComponentData() const { return state_->data.get(); }

// Writes the snap-in's own state and clears its dirty flag. S_FALSE when the snap-in has no
// IPersistStream and so nothing was written.
HRESULT ConsoleHost::SaveSnapIn(IStream* stream) {
    if (stream == nullptr) return E_POINTER;
    if (!state_->data) return E_UNEXPECTED;
    com_ptr<IPersistStream> persist = state_->data.try_query<IPersistStream>();
    if (!persist) return S_FALSE;
    return persist->Save(stream, TRUE);
}

// The option is stored before the controls are told, so a control that asks again gets the new
// colour. Hidden cached controls are told too, as they may be shown later.
void ConsoleHost::SetAmbientBackColor(DWORD color) {
    state_->options.ambient_back_color = color;
    for (ViewState* view : state_->view_states) {
        // The references are gathered first because a notified control may run code that changes
        // the view's control or cache. The current control is skipped in the cache, so it is told
        // once.
        std::vector<com_ptr<IUnknown>> controls;
        if (view->control) controls.push_back(view->control);
        for (auto& [key, cached] : view->control_cache) {
            if (cached.get() != view->control.get()) controls.push_back(cached);
        }
        for (const com_ptr<IUnknown>& control : controls) {
            if (auto ole = control.try_query<IOleControl>()) {
                ole->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR);
            }
        }
    }
}

// Describes the console as a ConsoleFile: the snap-in's class id, its saved bytes and one
// selection per view. clear_dirty is false when the copy serves just for going back after a failed
// replacement.
HRESULT ConsoleHost::Capture(ConsoleFile* file, bool clear_dirty) {
    HostState& host = *state_;
    if (!host.data) return E_UNEXPECTED;
    file->snapin = host.snapin;
    file->snapin_state.clear();
    file->selections.clear();
    if (auto persist = host.data.try_query<IPersistStream>()) {
        com_ptr<IStream> stream;
        stream.attach(SHCreateMemStream(nullptr, 0));
        if (!stream) return E_OUTOFMEMORY;
        RETURN_IF_FAILED(persist->Save(stream.get(), clear_dirty ? TRUE : FALSE));
        STATSTG stat{};
        RETURN_IF_FAILED(stream->Stat(&stat, STATFLAG_NONAME));
        if (stat.cbSize.QuadPart > kConsoleFileMaxSnapInBytes) return E_OUTOFMEMORY;
        file->snapin_state.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
        const LARGE_INTEGER start{};
        // Saving left the stream at its end, so it has to be rewound before the bytes are read
        // back.
        RETURN_IF_FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr));
        ULONG read = 0;
        RETURN_IF_FAILED(stream->Read(file->snapin_state.data(),
                                      static_cast<ULONG>(file->snapin_state.size()), &read));
        if (read != file->snapin_state.size()) return E_FAIL;
    }
    for (ViewState* view : host.view_states) {
        std::vector<std::uint32_t> path;
        // A selection is stored as child positions from the root, because item ids are handed out
        // anew when the tree is rebuilt. The third child of the root's first child gives 0, 2; the
        // root itself gives an empty path. The walk goes upwards, so positions are put in at the
        // front.
        for (HSCOPEITEM at = view->selection; at != 0 && at != host.root;) {
            const ScopeNode* node = host.Node(at);
            const ScopeNode* parent = host.Node(node->parent);
            const auto it = std::find(parent->children.begin(), parent->children.end(), at);
            path.insert(path.begin(),
                        static_cast<std::uint32_t>(std::distance(parent->children.begin(), it)));
            at = parent->id;
        }
        file->selections.push_back(std::move(path));
    }
    return S_OK;
}

// Saves to path and, once the file is in place, remembers it for the Save without a path.
HRESULT ConsoleHost::Save(const std::wstring& path) {
    HostState& host = *state_;
    if (!host.data) return E_UNEXPECTED;
    ConsoleFile file;
    RETURN_IF_FAILED(Capture(&file, true));
    std::vector<BYTE> bytes;
    RETURN_IF_FAILED(WriteConsoleFile(file, &bytes));
    const std::optional<std::string> name = WideToUtf8(path);
    if (!name) return E_INVALIDARG;
    // A new file beside the old one replaces it whole, so a failed write loses nothing.
    const std::string temporary = *name + ".new";
    {
        // The stream's block ends before the rename, so the file is closed by then.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // A file that cannot be made (no such folder, no right) says why.
        if (!out.is_open()) return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Covers the write above as well, because a stream that has failed stays failed.
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return STG_E_MEDIUMFULL;
        }
    }
    // The temporary file has the target's own path plus a suffix, so both lie in one folder and
    // the rename does not cross file systems.
    if (std::rename(temporary.c_str(), name->c_str()) != 0) {
        std::remove(temporary.c_str());
        return E_ACCESSDENIED;
    }
    host.file_path = path;
    return S_OK;
}

// Saves to the path last opened or saved, and fails when there is none yet.
HRESULT ConsoleHost::Save() {
    if (state_->file_path.empty()) return E_UNEXPECTED;
    const std::wstring path = state_->file_path;
    return Save(path);
}

const std::wstring& ConsoleHost::FilePath() const { return state_->file_path; }

namespace {

// Reads and checks a console file's bytes.
HRESULT ReadFile(const std::wstring& path, ConsoleFile* file) {
    const std::optional<std::string> name = WideToUtf8(path);
    if (!name) return E_INVALIDARG;
    std::ifstream in(*name, std::ios::binary);
    if (!in) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The largest file a reader takes: the snap-in's bytes and the deepest selections.
    constexpr std::streamoff kLargest =
        kConsoleFileMaxSnapInBytes + 4 * (8 + kConsoleFileMaxViews * (kConsoleFileMaxDepth + 1));
    // Checked before the buffer is allocated, so an oversized file costs no memory; tellg reports
    // failure as -1. An empty file passes here and is judged by ReadConsoleFile.
    if (size < 0 || size > kLargest) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    in.seekg(0);
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return E_FAIL;
    return ReadConsoleFile(bytes.data(), bytes.size(), file).hr;
}

}  // namespace

// Creates the snap-in from its saved bytes and opens one view per stored selection. The host must
// hold no snap-in, as AddSnapIn refuses a second. Trouble in restoring a selection does not fail
// the load.
HRESULT ConsoleHost::Load(const ConsoleFile& file) {
    HostState& host = *state_;
    com_ptr<IStream> saved;
    saved.attach(
        SHCreateMemStream(file.snapin_state.data(), static_cast<UINT>(file.snapin_state.size())));
    if (!saved) return E_OUTOFMEMORY;
    RETURN_IF_FAILED(AddSnapIn(file.snapin, saved.get()));
    for (const std::vector<std::uint32_t>& selection : file.selections) {
        ConsoleView& view = OpenView();
        HSCOPEITEM at = host.root;
        static_cast<void>(view.Expand(at, true));
        for (std::uint32_t step : selection) {
            // Children come into being on the first expansion, so each level is expanded before
            // its position is looked up. For the path 0, 2 the root is expanded, child 0 taken and
            // expanded, then its child 2 taken.
            if (FAILED(view.Expand(at, true))) break;
            const ScopeNode* node = host.Node(at);
            // The tree may have changed since the save. A position that no longer exists ends the
            // walk, and the deepest item reached is selected.
            if (node == nullptr || step >= node->children.size()) break;
            at = node->children[step];
        }
        static_cast<void>(view.Select(at));
    }
    return S_OK;
}

// For an empty host; OpenReplacing handles one that already has a snap-in. The path is remembered
// after a successful load.
HRESULT ConsoleHost::Open(const std::wstring& path) {
    HostState& host = *state_;
    if (host.data || host.closed) return E_UNEXPECTED;
    ConsoleFile file;
    RETURN_IF_FAILED(ReadFile(path, &file));
    RETURN_IF_FAILED(Load(file));
    host.file_path = path;
    return S_OK;
}

// The new file is read and checked, and the running console captured, before anything is removed,
// so an unreadable file leaves the console as it was. If loading fails later, the captured console
// is loaded again and the first error returned.
HRESULT ConsoleHost::OpenReplacing(const std::wstring& path) {
    HostState& host = *state_;
    if (host.closed) return E_UNEXPECTED;
    if (!host.data) return Open(path);
    ConsoleFile file;
    RETURN_IF_FAILED(ReadFile(path, &file));
    ConsoleFile before;
    RETURN_IF_FAILED(Capture(&before, false));
    RemoveSnapIn();
    const HRESULT hr = Load(file);
    if (FAILED(hr)) {
        RemoveSnapIn();
        static_cast<void>(Load(before));
        return hr;
    }
    host.file_path = path;
    return S_OK;
}

// The message goes to the view whose result window is the target or contains it at any depth.
// Messages for other windows, such as the frame, go to the active view.
bool ConsoleHost::PreTranslateMessage(MSG* msg) {
    if (msg == nullptr) return false;
    for (ViewState* view : state_->view_states) {
        if (view->window == msg->hwnd || IsChild(view->window, msg->hwnd)) {
            return view->TranslateAccelerator(msg);
        }
    }
    return state_->active != nullptr && state_->active->TranslateAccelerator(msg);
}

// Safe to call twice, as the destructor does after an explicit Close. The flag is set first, so a
// call that comes back in while the snap-in or the frame is being torn down returns at once, and
// adding or opening is refused from then on.
void ConsoleHost::Close() {
    HostState& host = *state_;
    if (host.closed) return;
    host.closed = true;
    ReleaseSnapIn(host);
    if (host.frame != nullptr && IsWindow(host.frame)) DestroyWindow(host.frame);
    host.frame = nullptr;
}

}  // namespace platform::mmc
