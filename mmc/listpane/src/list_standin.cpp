// The list control's class until the control itself is built: an object under IQBList2 that
// keeps what its node hands it (the data source, the id list, the sorting and the view state)
// and gives it back, so that the nodes that show a list open, count and close as they will with
// the control. It has no window and selects nothing.
#include "listpane/qb_list.h"

#include "com/activation.h"
#include "com/bstr_text.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/result.h"
#include "com/safearray.h"

#include <atomic>
#include <new>
#include <string>

namespace {

// Raised and lowered by the constructor and destructor of ListStandIn, and read by
// DllCanUnloadNow; atomic because objects may be made and released on different threads.
std::atomic<long> g_objects{0};
// Balance of LockServer calls, which can keep the library loaded while no list exists.
std::atomic<long> g_locks{0};

// A copy of value into *out (VT_EMPTY when value is empty).
HRESULT CopyOut(const platform::unique_variant& value, VARIANT* out) {
    if (out == nullptr) return E_POINTER;
    // VariantCopy clears its destination first, so an uninitialized output would have garbage
    // freed. What *out held before is not released: callers pass a VARIANT that owns nothing.
    VariantInit(out);
    return VariantCopy(out, value.get());
}

class ListStandIn final : public platform::RefCounted<Orvex::IQBList2> {
public:
    ListStandIn() noexcept { ++g_objects; }
    ~ListStandIn() override { --g_objects; }
    ListStandIn(const ListStandIn&) = delete;
    ListStandIn& operator=(const ListStandIn&) = delete;

    // The callback must offer IQBDataRetriever, or the call ends in E_INVALIDARG before any member
    // changes. A later Init replaces the source, filter, columns and sorting but leaves the id
    // list alone.
    HRESULT Init(long, IUnknown* callback, VARIANT filter, BSTR sorting,
                 VARIANT columns) noexcept override {
        if (callback == nullptr) return E_INVALIDARG;
        platform::com_ptr<Orvex::IQBDataRetriever> source;
        if (FAILED(callback->QueryInterface(Orvex::IID_IQBDataRetriever, source.put_void())) ||
            !source) {
            return E_INVALIDARG;
        }
        try {
            // Copies are made into locals so that a failed one leaves the members as they were.
            // Either failure is reported as E_OUTOFMEMORY, whatever VariantCopy returned.
            platform::unique_variant keptFilter;
            platform::unique_variant keptColumns;
            if (FAILED(VariantCopy(keptFilter.get(), &filter)) ||
                FAILED(VariantCopy(keptColumns.get(), &columns))) {
                return E_OUTOFMEMORY;
            }
            // This assignment can throw, so it comes before the moves: running out of memory here
            // leaves the earlier filter, columns and source in place. The catch is needed because
            // an exception leaving a noexcept method would end the process.
            sorting_.assign(platform::BstrView(sorting));
            filter_ = std::move(keptFilter);
            columns_ = std::move(keptColumns);
            source_ = std::move(source);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT SetNewData(VARIANT ids) noexcept override {
        // Copied aside first, so a failed copy keeps the previous id list.
        platform::unique_variant kept;
        const HRESULT hr = VariantCopy(kept.get(), &ids);
        if (SUCCEEDED(hr)) ids_ = std::move(kept);
        return hr;
    }
    HRESULT SetNewCount(long) noexcept override { return S_OK; }
    // Gives back the view state and lets the data source go.
    HRESULT Deinit(VARIANT* filter, BSTR* sorting, VARIANT* columns) noexcept override {
        // Released before the outputs are written, so the source is let go even when a copy below
        // fails. The stored filter, columns, sorting and ids stay.
        source_.reset();
        // Each output is optional and a null one is skipped. The first failure returns at once,
        // leaving the outputs after it unwritten.
        if (filter != nullptr) RETURN_IF_FAILED(CopyOut(filter_, filter));
        if (columns != nullptr) RETURN_IF_FAILED(CopyOut(columns_, columns));
        if (sorting != nullptr) return GetCurrentSorting(sorting);
        return S_OK;
    }
    HRESULT GetSelectedIDs(VARIANT* out) noexcept override {
        if (out == nullptr) return E_POINTER;
        VariantInit(out);
        // No selection is given as an array of zero elements, not as VT_EMPTY. The type is set
        // only once the array exists, so on failure the caller holds VT_EMPTY; on success the
        // caller owns the array.
        SAFEARRAY* none = SafeArrayCreateVector(VT_VARIANT, 0, 0);
        if (none == nullptr) return E_OUTOFMEMORY;
        out->vt = VT_ARRAY | VT_VARIANT;
        out->parray = none;
        return S_OK;
    }
    HRESULT GetSelectedItemCount(long* count) noexcept override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetAllIDs(VARIANT* out) noexcept override { return CopyOut(ids_, out); }
    HRESULT ShowFilterDialog(int*, VARIANT*, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT ClearFilter() noexcept override { return S_OK; }
    // The caller frees the string. An empty sorting still gives an allocated BSTR of length 0, so
    // a null result means only that allocation failed.
    HRESULT GetCurrentSorting(BSTR* sorting) noexcept override {
        if (sorting == nullptr) return E_POINTER;
        *sorting = SysAllocStringLen(sorting_.c_str(), static_cast<UINT>(sorting_.size()));
        return *sorting != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetOriginalPathByID(VARIANT, BSTR*, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT ExportReport() noexcept override { return E_NOTIMPL; }
    HRESULT OpenLatestTaskReport2(BSTR, BSTR, long) noexcept override { return E_NOTIMPL; }

private:
    // Held from a successful Init until Deinit or destruction, keeping the caller's object alive
    // meanwhile.
    platform::com_ptr<Orvex::IQBDataRetriever> source_;
    platform::unique_variant ids_;
    platform::unique_variant filter_;
    platform::unique_variant columns_;
    std::wstring sorting_;
};

class ListFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        platform::com_ptr<ListStandIn> list;
        // The pointer takes over the new object's first reference, and QueryInterface adds the
        // caller's own. When riid is not supported, the pointer's release on return destroys the
        // object.
        list.attach(new (std::nothrow) ListStandIn());
        if (!list) return E_OUTOFMEMORY;
        return list->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL lock) noexcept override {
        // Any nonzero value counts as a lock, not just TRUE. Each lock needs its own unlock for
        // the count to return to zero.
        if (lock != FALSE) {
            ++g_locks;
        } else {
            --g_locks;
        }
        return S_OK;
    }
};

}  // namespace

extern "C" {

// COM's entry point for getting the class factory. Only CLSID_QBList2 is served, and *ppv is null
// on every failure that precedes the final QueryInterface.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                 LPVOID* ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(rclsid, Orvex::CLSID_QBList2)) return CLASS_E_CLASSNOTAVAILABLE;
    platform::com_ptr<ListFactory> factory;
    factory.attach(new (std::nothrow) ListFactory());
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() noexcept {
    // Both counts must be zero: one live list with no locks gives S_FALSE, as does one lock with
    // no lists.
    return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

}  // extern "C"
