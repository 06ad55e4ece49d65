// The console object a snap-in holds: the namespace, the result list with its header, the
// view's verbs, status text and UpdateAllViews.
#include "console_frame.h"
#include "host_state.h"

#include "com/guid.h"
#include "com/task_memory.h"
#include "user/message_box.h"

#include <algorithm>
#include <cstring>

namespace platform::mmc {

namespace {

// The object answers a snap-in's calls by reading and changing two things it points to: the host,
// which owns the tree of scope nodes, and a view, which owns the result rows and columns. Scope
// calls need only the host, and result calls need the object's own view; a few view-wide calls
// fall back to the active view through TargetView. Calls that alter what is shown mostly end in
// Changed, which tells the frame after a success. Rows are known by ids that stay the same while
// their positions shift, so RowIndex turns an id into a position on each call, and the selection,
// kept as a position, is adjusted when rows move. Exceptions are caught inside the methods,
// because nothing may leave a noexcept call.
LPOLESTR TaskCopy(const std::wstring& text) {
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

// An object tied to a view keeps to that view even when another is active. One without a view
// follows the active one, so its target can differ from call to call; the result is null when
// there is neither.
ViewState* ConsoleObject::TargetView() const {
    if (view_ != nullptr) return view_;
    return host_ != nullptr ? host_->active : nullptr;
}

// The code is handed back unchanged, so a method can return it directly. A failure does not notify
// the frame.
HRESULT ConsoleObject::Changed(HRESULT hr) const {
    if (SUCCEEDED(hr) && host_ != nullptr) FrameChanged(host_);
    return hr;
}

// The header passed in is not kept: columns live in the view and are reached through the column
// methods below.
HRESULT ConsoleObject::SetHeader(LPHEADERCTRL) noexcept {
    return host_ != nullptr ? S_OK : E_UNEXPECTED;
}
HRESULT ConsoleObject::SetToolbar(LPTOOLBAR) noexcept {
    return host_ != nullptr ? S_OK : E_UNEXPECTED;
}

HRESULT ConsoleObject::QueryResultView(LPUNKNOWN* pUnknown) noexcept {
    if (pUnknown == nullptr) return E_POINTER;
    *pUnknown = nullptr;
    if (view_ == nullptr) return E_UNEXPECTED;
    // For a list, this object is itself the result view, and QueryInterface adds the reference the
    // caller will release. A hosted control is handed out as a raw pointer, so there the reference
    // is added by hand. A pane that is neither gives E_UNEXPECTED with a null pointer.
    if (view_->kind == ResultPaneKind::List) {
        return QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pUnknown));
    }
    if (view_->control) {
        *pUnknown = view_->control.get();
        view_->control->AddRef();
        return S_OK;
    }
    return E_UNEXPECTED;
}

HRESULT ConsoleObject::QueryScopeImageList(LPIMAGELIST* ppImageList) noexcept {
    if (ppImageList == nullptr) return E_POINTER;
    *ppImageList = nullptr;
    if (host_ == nullptr) return E_UNEXPECTED;
    *ppImageList = this;
    AddRef();
    return S_OK;
}

HRESULT ConsoleObject::QueryResultImageList(LPIMAGELIST* ppImageList) noexcept {
    if (ppImageList == nullptr) return E_POINTER;
    *ppImageList = nullptr;
    if (view_ == nullptr) return E_UNEXPECTED;
    *ppImageList = view_->result_images.get();
    (*ppImageList)->AddRef();
    return S_OK;
}

HRESULT ConsoleObject::UpdateAllViews(LPDATAOBJECT lpDataObject, LPARAM data,
                                      LONG_PTR hint) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    try {
        // A view may be opened or closed by a handler; walk a copy.
        std::vector<ViewState*> views = host_->view_states;
        for (ViewState* view : views) view->ViewChange(lpDataObject, data, hint);
        return S_OK;
    }
    CATCH_RETURN()
}

// The frame owns the box. A null piRetval is allowed, and a result of 0, meaning that no box could
// be shown, becomes E_FAIL.
HRESULT ConsoleObject::MessageBox(LPCWSTR lpszText, LPCWSTR lpszTitle, UINT fuStyle,
                                  int* piRetval) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    const int result = MessageBoxW(host_->frame, lpszText, lpszTitle, fuStyle);
    if (piRetval != nullptr) *piRetval = result;
    return result != 0 ? S_OK : E_FAIL;
}

HRESULT ConsoleObject::QueryConsoleVerb(LPCONSOLEVERB* ppConsoleVerb) noexcept {
    if (ppConsoleVerb == nullptr) return E_POINTER;
    *ppConsoleVerb = nullptr;
    ViewState* view = TargetView();
    if (view == nullptr) return E_UNEXPECTED;
    *ppConsoleVerb = view->verbs.get();
    (*ppConsoleVerb)->AddRef();
    return S_OK;
}

HRESULT ConsoleObject::SelectScopeItem(HSCOPEITEM hScopeItem) noexcept {
    ViewState* view = TargetView();
    if (view == nullptr) return E_UNEXPECTED;
    try {
        return Changed(view->SelectFromSnapIn(hScopeItem));
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::GetMainWindow(HWND* phwnd) noexcept {
    if (phwnd == nullptr) return E_POINTER;
    *phwnd = host_ != nullptr ? host_->frame : nullptr;
    return host_ != nullptr ? S_OK : E_UNEXPECTED;
}

// This overload opens or closes the node in one view; the one that takes only an item goes to the
// host instead.
HRESULT ConsoleObject::Expand(HSCOPEITEM hItem, BOOL bExpand) noexcept {
    ViewState* view = TargetView();
    if (view == nullptr) return E_UNEXPECTED;
    try {
        return Changed(view->Expand(hItem, bExpand != FALSE));
    }
    CATCH_RETURN()
}

// The property sheet provider is a separate object shared through the host, the same one the
// add-snap-in wizard uses. References taken through that pointer therefore count on the provider
// and not on this object. A null out pointer falls through to the base class.
HRESULT ConsoleObject::QueryInterface(REFIID riid, void** object) noexcept {
    if (object != nullptr && riid == IID_IPropertySheetProvider) {
        *object = nullptr;
        if (host_ == nullptr || !host_->sheets) return E_NOINTERFACE;
        return host_->sheets->QueryInterface(riid, object);
    }
    return RefCounted::QueryInterface(riid, object);
}

HRESULT ConsoleObject::SetStatusText(LPOLESTR pszStatusText) noexcept {
    ViewState* view = TargetView();
    if (view == nullptr) return E_UNEXPECTED;
    try {
        // Null clears the text, as assigning a null pointer to the string would be undefined.
        view->status = pszStatusText != nullptr ? pszStatusText : L"";
        FrameChanged(host_);
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::InsertItem(LPSCOPEDATAITEM item) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    try {
        return Changed(host_->Insert(item));
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::DeleteItem(HSCOPEITEM hItem, long fDeleteThis) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    try {
        // Any nonzero flag removes the item itself too; zero is passed on as false.
        return Changed(host_->Delete(hItem, fDeleteThis != 0));
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::SetItem(LPSCOPEDATAITEM item) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    if (item == nullptr) return E_INVALIDARG;
    ScopeNode* node = host_->Node(item->ID);
    if (node == nullptr) return E_INVALIDARG;
    try {
        // Only the fields named in the mask are read, so a snap-in may leave the others unfilled
        // and the node keeps its old values.
        if ((item->mask & SDI_STR) != 0) {
            // MMC_CALLBACK is a marker and not a readable address. It has to be compared before
            // the text is copied, and the stored name is then left empty.
            node->callback_name = item->displayname == MMC_CALLBACK;
            node->name =
                node->callback_name || item->displayname == nullptr ? L"" : item->displayname;
        }
        if ((item->mask & SDI_IMAGE) != 0) node->image = item->nImage;
        if ((item->mask & SDI_OPENIMAGE) != 0) node->open_image = item->nOpenImage;
        if ((item->mask & SDI_STATE) != 0) node->state = item->nState;
        if ((item->mask & SDI_PARAM) != 0) node->cookie = item->lParam;
        if ((item->mask & SDI_CHILDREN) != 0) node->children_count = item->cChildren;
        Changed();
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::GetItem(LPSCOPEDATAITEM item) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    if (item == nullptr) return E_INVALIDARG;
    ScopeNode* node = host_->Node(item->ID);
    if (node == nullptr) return E_INVALIDARG;
    // The name stays the host's: valid until the item changes.
    if ((item->mask & SDI_STR) != 0) {
        // The snap-in gets a pointer into the node's own string and must not free it. A name
        // supplied by callback comes back as the marker, not as text.
        item->displayname = node->callback_name ? MMC_CALLBACK : node->name.data();
    }
    if ((item->mask & SDI_IMAGE) != 0) item->nImage = node->image;
    if ((item->mask & SDI_OPENIMAGE) != 0) item->nOpenImage = node->open_image;
    if ((item->mask & SDI_STATE) != 0) item->nState = node->state;
    if ((item->mask & SDI_PARAM) != 0) item->lParam = node->cookie;
    if ((item->mask & SDI_CHILDREN) != 0) item->cChildren = node->children_count;
    return S_OK;
}

// Having no children is not an error: the result is S_OK with a zero item, so the caller has to
// test the item and not the code.
HRESULT ConsoleObject::GetChildItem(HSCOPEITEM item, HSCOPEITEM* pItemChild,
                                    MMC_COOKIE* pCookie) noexcept {
    if (pItemChild == nullptr || pCookie == nullptr) return E_POINTER;
    *pItemChild = 0;
    *pCookie = 0;
    if (host_ == nullptr) return E_UNEXPECTED;
    const ScopeNode* node = host_->Node(item);
    if (node == nullptr) return E_INVALIDARG;
    if (node->children.empty()) return S_OK;
    *pItemChild = node->children.front();
    *pCookie = host_->Node(*pItemChild)->cookie;
    return S_OK;
}

// The next sibling is found by searching the parent's list. With children 5, 8 and 9, asking after
// 8 gives 9, and asking after 9 gives S_OK with zero, as does a node without a parent.
HRESULT ConsoleObject::GetNextItem(HSCOPEITEM item, HSCOPEITEM* pItemNext,
                                   MMC_COOKIE* pCookie) noexcept {
    if (pItemNext == nullptr || pCookie == nullptr) return E_POINTER;
    *pItemNext = 0;
    *pCookie = 0;
    if (host_ == nullptr) return E_UNEXPECTED;
    const ScopeNode* node = host_->Node(item);
    if (node == nullptr) return E_INVALIDARG;
    const ScopeNode* parent = host_->Node(node->parent);
    if (parent == nullptr) return S_OK;
    auto it = std::find(parent->children.begin(), parent->children.end(), item);
    if (it == parent->children.end() || ++it == parent->children.end()) return S_OK;
    *pItemNext = *it;
    *pCookie = host_->Node(*it)->cookie;
    return S_OK;
}

HRESULT ConsoleObject::GetParentItem(HSCOPEITEM item, HSCOPEITEM* pItemParent,
                                     MMC_COOKIE* pCookie) noexcept {
    if (pItemParent == nullptr || pCookie == nullptr) return E_POINTER;
    *pItemParent = 0;
    *pCookie = 0;
    if (host_ == nullptr) return E_UNEXPECTED;
    const ScopeNode* node = host_->Node(item);
    if (node == nullptr) return E_INVALIDARG;
    // A top node has no parent to look up, and it answers S_OK with both outputs zero.
    const ScopeNode* parent = host_->Node(node->parent);
    if (parent == nullptr) return S_OK;
    *pItemParent = parent->id;
    *pCookie = parent->cookie;
    return S_OK;
}

// Asks the host to expand the node without touching any view directly; Changed is not called from
// here.
HRESULT ConsoleObject::Expand(HSCOPEITEM hItem) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    try {
        return host_->ExpandOnce(hItem);
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::InsertItem(LPRESULTDATAITEM item) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    if (item == nullptr) return E_INVALIDARG;
    try {
        ResultRow row;
        // Ids count up and are not given out again when a row goes, so a stale id cannot come to
        // name another row of this view. Zero must not be used as an id, since other methods take
        // it to mean that the index counts.
        row.id = view_->next_row++;
        if ((item->mask & RDI_STR) != 0) {
            // The marker is tested by address and never read as text; a null string simply leaves
            // the text empty.
            row.callback_text = item->str == MMC_CALLBACK;
            if (!row.callback_text && item->str != nullptr) row.text = item->str;
        }
        if ((item->mask & RDI_IMAGE) != 0) row.image = item->nImage;
        if ((item->mask & RDI_STATE) != 0) row.state = item->nState;
        if ((item->mask & RDI_PARAM) != 0) row.param = item->lParam;
        // New rows go to the end whatever nIndex says, and an earlier sort is not applied to them.
        view_->rows.push_back(std::move(row));
        // The id is written back only once the row is stored, so a failed insertion leaves the
        // caller's itemID alone.
        item->itemID = view_->rows.back().id;
        Changed();
        return S_OK;
    }
    CATCH_RETURN()
}

namespace {

// The search is linear and -1 means not found. Callers check for it before using the result as an
// index.
int RowIndex(const std::vector<ResultRow>& rows, HRESULTITEM id) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

HRESULT ConsoleObject::DeleteItem(HRESULTITEM itemID, int nCol) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    // A row is deleted whole, so a column other than the first is refused.
    if (nCol != 0) return E_INVALIDARG;
    const int index = RowIndex(view_->rows, itemID);
    // A listed scope item goes only with the item itself.
    if (index < 0 || view_->rows[static_cast<std::size_t>(index)].scope != 0) return E_INVALIDARG;
    view_->rows.erase(view_->rows.begin() + index);
    // The selection is a position and must follow the rows. With row 4 selected, deleting row 2
    // makes it 3, deleting row 4 clears it to -1, and deleting row 6 leaves it as it is.
    if (view_->result_selection == index) {
        view_->result_selection = -1;
    } else if (view_->result_selection > index) {
        --view_->result_selection;
    }
    Changed();
    return S_OK;
}

HRESULT ConsoleObject::FindItemByLParam(LPARAM lParam, HRESULTITEM* pItemID) noexcept {
    if (pItemID == nullptr) return E_POINTER;
    *pItemID = 0;
    if (view_ == nullptr) return E_UNEXPECTED;
    // The first match in the current order wins, so with duplicate values the answer can change
    // after a sort. Listed scope items are searched too.
    for (const ResultRow& row : view_->rows) {
        if (row.param == lParam) {
            *pItemID = row.id;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT ConsoleObject::DeleteAllRsltItems() noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    // The scope items listed stay: they are the console's.
    const int at = view_->result_selection;
    // This has to come before the erase, since it looks at the selected row to learn whether that
    // row is about to go.
    if (at >= 0 && view_->rows[static_cast<std::size_t>(at)].scope == 0) {
        view_->result_selection = -1;
    }
    std::erase_if(view_->rows, [](const ResultRow& row) { return row.scope == 0; });
    Changed();
    return S_OK;
}

HRESULT ConsoleObject::SetItem(LPRESULTDATAITEM item) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    if (item == nullptr) return E_INVALIDARG;
    // A nonzero id takes precedence over the index. An unknown id becomes -1 and is refused by the
    // same range test that guards an index from the caller.
    const int index = item->itemID != 0 ? RowIndex(view_->rows, item->itemID) : item->nIndex;
    if (index < 0 || index >= static_cast<int>(view_->rows.size())) return E_INVALIDARG;
    // Only the first column's text is the host's; the others come from GetDisplayInfo.
    if ((item->mask & RDI_STR) != 0 && item->nCol != 0) return E_INVALIDARG;
    try {
        ResultRow& row = view_->rows[static_cast<std::size_t>(index)];
        // As with scope items, only masked fields change. Setting the marker drops any stored
        // text, and a null string empties it.
        if ((item->mask & RDI_STR) != 0) {
            row.callback_text = item->str == MMC_CALLBACK;
            row.text = row.callback_text || item->str == nullptr ? L"" : item->str;
        }
        if ((item->mask & RDI_IMAGE) != 0) row.image = item->nImage;
        if ((item->mask & RDI_STATE) != 0) row.state = item->nState;
        if ((item->mask & RDI_PARAM) != 0) row.param = item->lParam;
        Changed();
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::GetItem(LPRESULTDATAITEM item) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    if (item == nullptr) return E_INVALIDARG;
    const int index = item->itemID != 0 ? RowIndex(view_->rows, item->itemID) : item->nIndex;
    if (index < 0 || index >= static_cast<int>(view_->rows.size())) return E_INVALIDARG;
    ResultRow& row = view_->rows[static_cast<std::size_t>(index)];
    // Both ways of naming the row are filled in, so a caller that knew one learns the other.
    item->itemID = row.id;
    item->nIndex = index;
    // The text pointer leads into the row. Short strings are stored inside the string object, so
    // inserting, deleting or sorting rows can move the text as well as changing it can.
    if ((item->mask & RDI_STR) != 0) item->str = row.callback_text ? MMC_CALLBACK : row.text.data();
    if ((item->mask & RDI_IMAGE) != 0) item->nImage = row.image;
    if ((item->mask & RDI_STATE) != 0) item->nState = row.state;
    if ((item->mask & RDI_PARAM) != 0) item->lParam = row.param;
    return S_OK;
}

HRESULT ConsoleObject::GetNextItem(LPRESULTDATAITEM item) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    if (item == nullptr) return E_INVALIDARG;
    // The wanted state is read before the loop because nState is also an output: with RDI_STATE in
    // the mask it is overwritten by the found row's full state. A caller going on with the search
    // then has to set it again.
    const UINT wanted = item->nState;
    // The search starts after nIndex, so -1 starts at row 0 and 2 starts at row 3. Lower values
    // are raised to 0.
    for (int i = std::max(item->nIndex + 1, 0); i < static_cast<int>(view_->rows.size()); ++i) {
        const ResultRow& row = view_->rows[static_cast<std::size_t>(i)];
        // One shared bit is enough to match, and a wanted state of 0 accepts any row.
        if (wanted != 0 && (row.state & wanted) == 0) continue;
        item->nIndex = i;
        item->itemID = row.id;
        item->bScopeItem = row.scope != 0 ? TRUE : FALSE;
        if ((item->mask & RDI_PARAM) != 0) item->lParam = row.param;
        if ((item->mask & RDI_STATE) != 0) item->nState = row.state;
        return S_OK;
    }
    // The end is reported by S_FALSE, which is a success code, so the caller must compare for
    // S_OK. The index left at -1 would start the next search from the top.
    item->nIndex = -1;
    return S_FALSE;
}

HRESULT ConsoleObject::ModifyItemState(int nIndex, HRESULTITEM itemID, UINT uAdd,
                                       UINT uRemove) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    const int index = itemID != 0 ? RowIndex(view_->rows, itemID) : nIndex;
    if (index < 0 || index >= static_cast<int>(view_->rows.size())) return E_INVALIDARG;
    ResultRow& row = view_->rows[static_cast<std::size_t>(index)];
    // Bits are added before others are removed, so a bit given in both ends up cleared. State 1
    // with 2 added and 1 removed becomes 2.
    row.state = (row.state | uAdd) & ~uRemove;
    Changed();
    return S_OK;
}

// Style changes are accepted without being stored, so a snap-in that sets them carries on
// normally.
HRESULT ConsoleObject::ModifyViewStyle(MMC_RESULT_VIEW_STYLE, MMC_RESULT_VIEW_STYLE) noexcept {
    return view_ != nullptr ? S_OK : E_UNEXPECTED;
}

HRESULT ConsoleObject::SetViewMode(long lViewMode) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    // Both ends of the range are valid modes. The mode is stored without telling the frame.
    if (lViewMode < MMCLV_VIEWSTYLE_ICON || lViewMode > MMCLV_VIEWSTYLE_FILTERED) {
        return E_INVALIDARG;
    }
    view_->view_mode = lViewMode;
    return S_OK;
}

HRESULT ConsoleObject::GetViewMode(long* lViewMode) noexcept {
    if (lViewMode == nullptr) return E_POINTER;
    if (view_ == nullptr) return E_UNEXPECTED;
    *lViewMode = view_->view_mode;
    return S_OK;
}

HRESULT ConsoleObject::UpdateItem(HRESULTITEM itemID) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    // No row data changes here; an existing row only makes the frame refresh, and an unknown id is
    // refused without a refresh.
    return Changed(RowIndex(view_->rows, itemID) >= 0 ? S_OK : E_INVALIDARG);
}

HRESULT ConsoleObject::Sort(int nColumn, DWORD dwSortOptions, LPARAM) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    if (nColumn < 0 || nColumn >= static_cast<int>(view_->columns.size())) return E_INVALIDARG;
    try {
        // Sorting moves rows, so the selected one is remembered by its id and found again
        // afterwards. Zero stands for no selection.
        const int at = view_->result_selection;
        const HRESULTITEM selected =
            at >= 0 ? view_->rows[static_cast<std::size_t>(at)].id : HRESULTITEM{0};
        std::vector<std::pair<std::wstring, ResultRow>> keyed;
        for (ResultRow& row : view_->rows) {
            // The text of each row is fetched once here and not at every comparison. Passing
            // std::move(row) next to it is fine, because the row is moved from only inside
            // emplace_back, after ResultText has returned.
            keyed.emplace_back(view_->ResultText(row, nColumn), std::move(row));
        }
        const bool descending = (dwSortOptions & RSI_DESCENDING) != 0;
        // Scope items stay before the snap-in's items, each sorted among its own.
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            const bool a_scope = a.second.scope != 0;
            const bool b_scope = b.second.scope != 0;
            if (a_scope != b_scope) return a_scope;
            // Descending swaps the operands instead of negating the result. Equal texts then
            // compare false both ways, as the sort requires, and keep their order. The comparison
            // is by character, so "10" comes before "9" when ascending.
            return descending ? b.first < a.first : a.first < b.first;
        });
        view_->rows.clear();
        for (auto& [key, row] : keyed) view_->rows.push_back(std::move(row));
        // Without a selection the position was already -1 and is left so.
        if (selected != 0) view_->result_selection = RowIndex(view_->rows, selected);
        Changed();
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::SetDescBarText(LPOLESTR DescText) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    try {
        // Null clears the description. The frame is not notified of this change.
        view_->description = DescText != nullptr ? DescText : L"";
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::SetItemCount(int, DWORD) noexcept {
    // Lists without rows of their own are not hosted here.
    return view_ != nullptr ? E_NOTIMPL : E_UNEXPECTED;
}

HRESULT ConsoleObject::InsertColumn(int nCol, LPCWSTR title, int nFormat, int nWidth) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    // One past the end is allowed and appends: with two columns, 2 adds a third and 3 is refused.
    // The other column methods need an existing column, so they stop one lower.
    if (title == nullptr || nCol < 0 || nCol > static_cast<int>(view_->columns.size())) {
        return E_INVALIDARG;
    }
    try {
        view_->columns.insert(view_->columns.begin() + nCol, ResultColumn{title, nFormat, nWidth});
        Changed();
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::DeleteColumn(int nCol) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    if (nCol < 0 || nCol >= static_cast<int>(view_->columns.size())) return E_INVALIDARG;
    // Columns after this one move down by one, so numbers the snap-in remembers for them no longer
    // fit.
    view_->columns.erase(view_->columns.begin() + nCol);
    Changed();
    return S_OK;
}

HRESULT ConsoleObject::SetColumnText(int nCol, LPCWSTR title) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    if (title == nullptr || nCol < 0 || nCol >= static_cast<int>(view_->columns.size())) {
        return E_INVALIDARG;
    }
    try {
        view_->columns[static_cast<std::size_t>(nCol)].title = title;
        Changed();
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT ConsoleObject::GetColumnText(int nCol, LPOLESTR* pText) noexcept {
    if (pText == nullptr) return E_POINTER;
    *pText = nullptr;
    if (view_ == nullptr) return E_UNEXPECTED;
    if (nCol < 0 || nCol >= static_cast<int>(view_->columns.size())) return E_INVALIDARG;
    *pText = TaskCopy(view_->columns[static_cast<std::size_t>(nCol)].title);
    return *pText != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ConsoleObject::SetColumnWidth(int nCol, int nWidth) noexcept {
    if (view_ == nullptr) return E_UNEXPECTED;
    if (nCol < 0 || nCol >= static_cast<int>(view_->columns.size())) return E_INVALIDARG;
    // The width is kept exactly as given, and GetColumnWidth hands back the same value.
    view_->columns[static_cast<std::size_t>(nCol)].width = nWidth;
    Changed();
    return S_OK;
}

HRESULT ConsoleObject::GetColumnWidth(int nCol, int* pWidth) noexcept {
    if (pWidth == nullptr) return E_POINTER;
    *pWidth = 0;
    if (view_ == nullptr) return E_UNEXPECTED;
    if (nCol < 0 || nCol >= static_cast<int>(view_->columns.size())) return E_INVALIDARG;
    *pWidth = view_->columns[static_cast<std::size_t>(nCol)].width;
    return S_OK;
}

HRESULT ConsoleObject::ImageListSetIcon(LONG_PTR* pIcon, long nLoc) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    // Icons set through this object go to the scope images, which the host holds; a view's result
    // images are reached through QueryResultImageList. The frame is told only if the icon was
    // accepted.
    return Changed(host_->scope_images->ImageListSetIcon(pIcon, nLoc));
}

HRESULT ConsoleObject::ImageListSetStrip(LONG_PTR* pBMapSm, LONG_PTR* pBMapLg, long nStartLoc,
                                         COLORREF cMask) noexcept {
    if (host_ == nullptr) return E_UNEXPECTED;
    return Changed(host_->scope_images->ImageListSetStrip(pBMapSm, pBMapLg, nStartLoc, cMask));
}

}  // namespace platform::mmc
