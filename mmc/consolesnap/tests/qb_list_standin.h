// A stand-in of the list control under IQBList2: it records what its node calls, keeps the
// node's data source and id list, and answers selection and sorting as a test sets them.
#pragma once

#include "basalt/opl/variant_rows.h"
#include "listpane/qb_list.h"

#include "com/bstr_text.h"
#include "com/owners.h"
#include "com/ref_counted.h"

#include <string>
#include <vector>

namespace snapcore_test {

// Init takes the data source, SetNewData the ids, and Deinit lets the source go while ids and
// selection stay. Tests read calls to check the order, and call the node back through source as
// the control would.
class QBListStandIn final : public platform::RefCounted<Orvex::IQBList2> {
public:
    // A callback that is null or has no IQBDataRetriever is refused before anything is logged. The
    // log line joins type and sorting, for example "Init 0 time,d", or "Init 0 " with an empty
    // sorting.
    HRESULT Init(long type, IUnknown* callback, VARIANT, BSTR sorting, VARIANT) noexcept override {
        if (callback == nullptr ||
            FAILED(callback->QueryInterface(Orvex::IID_IQBDataRetriever, source.put_void()))) {
            return E_INVALIDARG;
        }
        currentSorting.assign(platform::BstrView(sorting));
        calls.push_back(L"Init " + std::to_wstring(type) + L" " + currentSorting);
        return S_OK;
    }
    // The parameter hides the member, hence this->. The logged number counts the ids read from the
    // variant.
    HRESULT SetNewData(VARIANT ids) noexcept override {
        this->ids.clear();
        basalt::opl::VariantToRowIds(ids, this->ids);
        calls.push_back(L"SetNewData " + std::to_wstring(this->ids.size()));
        return S_OK;
    }
    // Not logged, so exact comparisons of calls do not see it.
    HRESULT SetNewCount(long) noexcept override { return S_OK; }
    // Lets the data source go, as the control does.
    HRESULT Deinit(VARIANT*, BSTR* sorting, VARIANT*) noexcept override {
        calls.push_back(L"Deinit");
        source.reset();
        // The caller owns the returned string; the two variants are left untouched.
        if (sorting != nullptr) *sorting = SysAllocString(currentSorting.c_str());
        return S_OK;
    }
    // An empty selection gives an empty array and S_OK, not a failure.
    HRESULT GetSelectedIDs(VARIANT* out) noexcept override { return MakeIds(selected, out); }
    HRESULT GetSelectedItemCount(long* count) noexcept override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<long>(selected.size());
        return S_OK;
    }
    HRESULT GetAllIDs(VARIANT* out) noexcept override { return MakeIds(ids, out); }
    HRESULT ShowFilterDialog(int*, VARIANT*, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT ClearFilter() noexcept override {
        calls.push_back(L"ClearFilter");
        return S_OK;
    }
    HRESULT GetCurrentSorting(BSTR* sorting) noexcept override {
        if (sorting == nullptr) return E_POINTER;
        *sorting = SysAllocString(currentSorting.c_str());
        return S_OK;
    }
    // The id is ignored: whatever the test set last answers for every object.
    HRESULT GetOriginalPathByID(VARIANT, BSTR* path, BSTR* name) noexcept override {
        if (path != nullptr) *path = SysAllocString(originalPath.c_str());
        if (name != nullptr) *name = SysAllocString(objectName.c_str());
        return S_OK;
    }
    HRESULT ExportReport() noexcept override { return E_NOTIMPL; }
    HRESULT OpenLatestTaskReport2(BSTR, BSTR, long) noexcept override { return E_NOTIMPL; }

    // Tests also build their own id lists with this. {3, 1} becomes a zero-based array of two
    // variants in that order. The caller must pass an empty variant, since out is overwritten
    // without being cleared, and has to clear it afterwards.
    static HRESULT MakeIds(const std::vector<long long>& from, VARIANT* out) {
        if (out == nullptr) return E_POINTER;
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(from.size()));
        if (array == nullptr) return E_OUTOFMEMORY;
        VARIANT* slots = nullptr;
        if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&slots)))) {
            // Not yet handed to out, so nobody else could free it.
            static_cast<void>(SafeArrayDestroy(array));
            return E_FAIL;
        }
        for (std::size_t i = 0; i < from.size(); ++i)
            basalt::opl::RowIdToVariant(from[i], &slots[i]);
        // Ends the lock taken above; a locked array cannot be destroyed, and the caller's clear
        // would fail.
        static_cast<void>(SafeArrayUnaccessData(array));
        out->vt = VT_ARRAY | VT_VARIANT;
        out->parray = array;
        return S_OK;
    }

    std::vector<std::wstring> calls;
    // Null before Init and after Deinit, so tests take it from the newest list.
    platform::com_ptr<Orvex::IQBDataRetriever> source;
    std::vector<long long> ids;
    std::vector<long long> selected;
    // Written by Init, and by tests that play a click on a column header before they tell the
    // node.
    std::wstring currentSorting;
    std::wstring originalPath;
    std::wstring objectName;
};

}  // namespace snapcore_test
