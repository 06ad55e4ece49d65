// The sample snap-in: component data with one child node, components, and the form control
// that the static node's result pane hosts in place.
#include "sample_snapin.h"

#include "sample_form.h"

#include "com/activation.h"
#include "com/ref_counted.h"
#include "com/task_memory.h"
#include "controls/common_controls.h"
#include "mmc/mmc.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/timer.h"
#include "user/window.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace host::sample {
namespace {

using platform::com_ptr;

// The text form of kSampleForm. The console reads the class to host from this string, so the two
// must change together.
constexpr const wchar_t* kSampleFormText = L"{6A2B8D10-3C4E-4F60-9B1C-1D2E3F405A02}";
// {6A2B8D10-3C4E-4F60-9B1C-1D2E3F405A03}
constexpr IID IID_ISampleNode = {
    0x6A2B8D10, 0x3C4E, 0x4F60, {0x9B, 0x1C, 0x1D, 0x2E, 0x3F, 0x40, 0x5A, 0x03}};

// The console uses cookie 0 for the static node. The value 1 is given to the child as its lParam
// and comes back as its cookie.
enum Cookie : MMC_COOKIE { kRoot = 0, kList = 1 };

}  // namespace
}  // namespace host::sample

// A private interface through which CookieOf gets the cookie back from a data object. An object
// made by anyone else does not answer to it.
struct ISampleNode : IUnknown {
    virtual MMC_COOKIE Cookie() noexcept = 0;
};
PLATFORM_INTERFACE(ISampleNode, IUnknown, host::sample::IID_ISampleNode);

namespace host::sample {
namespace {

// Carries nothing but a cookie. Every data format is refused, since this snap-in identifies its
// nodes through ISampleNode instead.
class NodeData final : public platform::RefCounted<IDataObject, ISampleNode> {
public:
    explicit NodeData(MMC_COOKIE cookie) : cookie_(cookie) {}
    MMC_COOKIE Cookie() noexcept override { return cookie_; }
    HRESULT GetData(FORMATETC*, STGMEDIUM*) noexcept override { return DV_E_FORMATETC; }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return DV_E_FORMATETC; }
    HRESULT QueryGetData(FORMATETC*) noexcept override { return DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) noexcept override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) noexcept override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) noexcept override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT DUnadvise(DWORD) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    MMC_COOKIE cookie_;
};

HRESULT MakeData(MMC_COOKIE cookie, LPDATAOBJECT* out) {
    *out = new (std::nothrow) NodeData(cookie);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Returns -1 for whatever is not one of this snap-in's nodes, a value equal to neither kRoot nor
// kList.
MMC_COOKIE CookieOf(IDataObject* object) {
    // The special data objects are marker values and not real pointers, so they must be ruled out
    // before QueryInterface is called.
    if (object == nullptr || IS_SPECIAL_DATAOBJECT(object)) return -1;
    com_ptr<ISampleNode> node;
    if (FAILED(object->QueryInterface(IID_ISampleNode, node.put_void()))) return -1;
    return node->Cookie();
}

std::function<ListTable()>& TableSource() {
    // Empty until a source is set; the list then shows its built-in three rows.
    static std::function<ListTable()> source;
    return source;
}

struct FormCommand {
    std::wstring caption;
    std::function<void(HWND)> action;
};

FormExtras& Extras() {
    static FormExtras extras;
    return extras;
}

FormCommand& Command() {
    static FormCommand command;
    return command;
}

LPOLESTR TaskText(const wchar_t* text) {
    // The count includes the terminator. The class id text has 38 characters, so 39 are allocated
    // and copied.
    const std::size_t n = std::wcslen(text) + 1;
    // The console frees the string it is given with the task allocator, so a literal cannot be
    // returned directly.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
    if (copy != nullptr) std::wmemcpy(copy, text, n);
    return copy;
}

class SampleComponent final : public platform::RefCounted<IComponent> {
public:
    HRESULT Initialize(LPCONSOLE console) noexcept override {
        console_ = com_ptr<IConsole>(console);
        // Either query may come back empty without failing the call; Notify checks both pointers
        // before it fills the list.
        header_ = console_.try_query<IHeaderCtrl2>();
        result_ = console_.try_query<IResultData>();
        return S_OK;
    }
    HRESULT Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM) noexcept override {
        // Only the list node being selected matters. The same event with a false argument means it
        // is being left, and the root shows the form instead of a list.
        if (event == MMCN_SHOW && arg == TRUE && CookieOf(object) == kList && header_ && result_) {
            // The table is kept in the member because the console asks for the cell texts later,
            // through GetDisplayInfo.
            table_ = TableSource() ? TableSource()()
                                   : ListTable{{L"Имя"}, {{L"альфа"}, {L"бета"}, {L"гамма"}}};
            // Columns come before the rows, since the console's list needs at least one column to
            // take items.
            for (std::size_t n = 0; n < table_.columns.size(); ++n) {
                header_->InsertColumn(static_cast<int>(n), table_.columns[n].c_str(), LVCFMT_LEFT,
                                      n == 0 ? 220 : 180);
            }
            for (std::size_t n = 0; n < table_.rows.size(); ++n) {
                RESULTDATAITEM item{};
                item.mask = RDI_STR | RDI_PARAM;
                // The item stores no text, only its row index in lParam, and the console calls
                // GetDisplayInfo for each cell it draws.
                item.str = MMC_CALLBACK;
                item.lParam = static_cast<LPARAM>(n);
                result_->InsertItem(&item);
            }
        }
        return S_OK;
    }
    HRESULT Destroy(MMC_COOKIE) noexcept override {
        // The console holds this component while the component holds the console, so these
        // references are dropped here to break the cycle.
        header_.reset();
        result_.reset();
        console_.reset();
        return S_OK;
    }
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES,
                            LPDATAOBJECT* out) noexcept override {
        return MakeData(cookie, out);
    }
    HRESULT GetResultViewType(MMC_COOKIE cookie, LPOLESTR* type, long* options) noexcept override {
        *type = nullptr;
        *options = MMC_VIEW_OPTIONS_NONE;
        // S_FALSE asks for the console's standard list. For the root, the class id below makes it
        // host the form control instead, and list views are taken off its menu.
        if (cookie != kRoot) return S_FALSE;
        *type = TaskText(kSampleFormText);
        *options = MMC_VIEW_OPTIONS_NOLISTVIEWS;
        return *type != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDisplayInfo(RESULTDATAITEM* item) noexcept override {
        if (item == nullptr || (item->mask & RDI_STR) == 0) return S_OK;
        // The default for a cell that has no text, static so that the pointer stays valid after
        // the return.
        static wchar_t empty[] = L"";
        item->str = empty;
        // The index is checked for a negative value before the cast, which would turn it into a
        // huge number.
        if (item->lParam < 0 || static_cast<std::size_t>(item->lParam) >= table_.rows.size()) {
            return S_OK;
        }
        std::vector<std::wstring>& row = table_.rows[static_cast<std::size_t>(item->lParam)];
        // A row may have fewer cells than there are columns: with two cells, column 2 stays empty.
        if (item->nCol >= 0 && static_cast<std::size_t>(item->nCol) < row.size()) {
            // Points into table_, so the text is valid until the next selection of the list node
            // replaces the table.
            item->str = row[static_cast<std::size_t>(item->nCol)].data();
        }
        return S_OK;
    }
    HRESULT CompareObjects(LPDATAOBJECT, LPDATAOBJECT) noexcept override { return S_FALSE; }

private:
    com_ptr<IConsole> console_;
    com_ptr<IHeaderCtrl2> header_;
    com_ptr<IResultData> result_;
    ListTable table_;
};

class SampleData final : public platform::RefCounted<IComponentData> {
public:
    HRESULT Initialize(LPUNKNOWN unknown) noexcept override {
        com_ptr<IUnknown> holder(unknown);
        name_space_ = holder.try_query<IConsoleNameSpace2>();
        // Unlike the component, the snap-in cannot work without this interface, as it could not
        // insert its child node.
        return name_space_ ? S_OK : E_NOINTERFACE;
    }
    HRESULT CreateComponent(LPCOMPONENT* out) noexcept override {
        *out = new (std::nothrow) SampleComponent();
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override {
        // The child is inserted only when the root is expanded. Without the cookie check,
        // expanding the child would insert another node beneath it.
        if (event != MMCN_EXPAND || arg != TRUE || CookieOf(object) != kRoot || !name_space_) {
            return S_OK;
        }
        SCOPEDATAITEM item{};
        // SDI_CHILDREN with the zeroed child count tells the console that the node has nothing
        // below it. SDI_PARENT makes relativeID the parent, and for this event param is the handle
        // of the expanded node.
        item.mask = SDI_STR | SDI_PARAM | SDI_CHILDREN | SDI_PARENT;
        item.displayname = MMC_CALLBACK;
        item.lParam = kList;
        item.relativeID = param;
        return name_space_->InsertItem(&item);
    }
    HRESULT Destroy() noexcept override {
        name_space_.reset();
        return S_OK;
    }
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES,
                            LPDATAOBJECT* out) noexcept override {
        return MakeData(cookie, out);
    }
    HRESULT GetDisplayInfo(SCOPEDATAITEM* item) noexcept override {
        // Both names are literals, so nothing has to be freed. The cast is there only because the
        // field is not const.
        item->displayname = const_cast<LPOLESTR>(item->lParam == kRoot ? L"Образец" : L"Список");
        return S_OK;
    }
    HRESULT CompareObjects(LPDATAOBJECT, LPDATAOBJECT) noexcept override { return S_FALSE; }

private:
    com_ptr<IConsoleNameSpace2> name_space_;
};

template <class T>
class Factory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) noexcept override {
        *out = nullptr;
        // Aggregation is refused, and the result has already been cleared, so the caller sees null
        // on this path too.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        com_ptr<T> object;
        object.attach(new (std::nothrow) T());
        if (!object) return E_OUTOFMEMORY;
        return object->QueryInterface(riid, out);
    }
    // The class is registered from within the running program, so there is no separate server to
    // keep loaded.
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// The form's class is private to its own source file, so this factory goes through
// CreateSampleForm instead of using the template.
class FormFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) noexcept override {
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return CreateSampleForm(riid, out);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

}  // namespace

void SetListSource(std::function<std::vector<std::wstring>()> source) {
    // An empty source restores the built-in rows. Wrapped like the others, it would make a
    // non-empty table source that throws when called.
    if (!source) {
        TableSource() = nullptr;
        return;
    }
    // Turns each name into a row of one cell under a single heading. It fills the same slot as
    // SetTableSource, so the last of the two calls wins.
    TableSource() = [source = std::move(source)] {
        ListTable table{{L"Имя"}, {}};
        for (std::wstring& name : source()) table.rows.push_back({std::move(name)});
        return table;
    };
}

void SetTableSource(std::function<ListTable()> source) { TableSource() = std::move(source); }

// An open form keeps the caption it was created with, but its button runs whatever action is set
// at the time of the click.
void SetFormCommand(std::wstring caption, std::function<void(HWND owner)> action) {
    Command() = {std::move(caption), std::move(action)};
}

void SetFormExtras(FormExtras extras) { Extras() = std::move(extras); }

const FormExtras& CurrentFormExtras() { return Extras(); }

const std::wstring& FormCommandCaption() { return Command().caption; }

void RunFormCommand(HWND owner) {
    // With no action set the click does nothing.
    if (Command().action) Command().action(owner);
}

bool RegisterSampleSnapIn() {
    // Runs once and remembers the outcome, so later calls neither register the classes twice nor
    // retry a failure.
    static const bool registered = [] {
        // Registers the list view class, which the form's row list needs before it can be created.
        InitCommonControls();
        DWORD cookie = 0;
        auto data = platform::MakeRefCounted<Factory<SampleData>>();
        auto form = platform::MakeRefCounted<FormFactory>();
        // The form's class is registered only if the snap-in's succeeded. REGCLS_MULTIPLEUSE lets
        // one factory serve any number of creations.
        return SUCCEEDED(CoRegisterClassObject(kSampleSnapIn, data.get(), CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie)) &&
               SUCCEEDED(CoRegisterClassObject(kSampleForm, form.get(), CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie));
    }();
    return registered;
}

}  // namespace host::sample
