// The virtual list control of stored objects and reports, and the row data source its host
// node implements: both sides compile these declarations.
#pragma once

#include "com/bstr.h"
#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace Orvex {

// {7C0BE920-71BB-4274-9841-A87A0948D317}
inline constexpr CLSID CLSID_QBList2 = {
    0x7C0BE920, 0x71BB, 0x4274, {0x98, 0x41, 0xA8, 0x7A, 0x09, 0x48, 0xD3, 0x17}};
inline constexpr const wchar_t* kQBList2ViewName = L"{7C0BE920-71BB-4274-9841-A87A0948D317}";
// {5B7C2A10-3E4D-4F61-9A8B-1C2D3E4F5A6B}
inline constexpr IID IID_IQBList2 = {
    0x5B7C2A10, 0x3E4D, 0x4F61, {0x9A, 0x8B, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x6B}};
// {E4CB939A-862F-42D2-AE97-5C979707690E}
inline constexpr IID IID_IQBDataRetriever = {
    0xE4CB939A, 0x862F, 0x42D2, {0xAE, 0x97, 0x5C, 0x97, 0x97, 0x07, 0x69, 0x0E}};

// The lists the control shows.
enum ListTypeEnum : long {
    LT_QUARANTINE = 0,
    LT_BACKUP = 1,
    LT_REPORT_1ST = 2,
    LT_REPORT_2ND = 3,
    LT_AUDIT = 4,
    LT_ISILON = 14,
    LT_ZEDIZADORU = 15,
    LT_APPRULEGEN = 16,
};

// What the control asks of its host node. Id lists are VT_ARRAY|VT_VARIANT of VT_R8 ids whose
// 8 bytes are the ids' bits; row sets one VT_ARRAY|VT_VARIANT row per element.
struct IQBDataRetriever : IUnknown {
    virtual HRESULT GetRows(VARIANT varIDs, VARIANT* pvarRows) noexcept = 0;     // 3
    virtual HRESULT SetSorting(BSTR strSorting) noexcept = 0;                    // 4
    virtual HRESULT SetFilter(BSTR strFilter) noexcept = 0;                      // 5
    virtual HRESULT ProcessItems(long nOperation, VARIANT varIDs) noexcept = 0;  // 6
    // The detailed report of one run: the run's id and the query of its events.
    virtual HRESULT OpenTaskReport(BSTR strRunId, BSTR strQuery, long* pnCount,
                                   VARIANT* pvarStatistics, VARIANT* pvarSettings) noexcept = 0;
    virtual HRESULT GetRowsByRange(long nFirst, long nCount, VARIANT* pvarRows) noexcept = 0;
    // The path of a cabinet holding the objects, for mailing.
    virtual HRESULT PrepareObjectForSending(VARIANT varIDs, BSTR strName,
                                            BSTR* pstrPath) noexcept = 0;           // 9
    virtual HRESULT GetProductInfo(BSTR* pstrInfo) noexcept = 0;                    // 10
    virtual HRESULT GetTaskInfo(BSTR strTaskGuid, VARIANT* pvarInfo) noexcept = 0;  // 11

protected:
    ~IQBDataRetriever() = default;
};

// The control as its host node drives it.
struct IQBList2 : IUnknown {
    // E_INVALIDARG when pCallback offers no IQBDataRetriever.
    virtual HRESULT Init(long nListType, IUnknown* pCallback, VARIANT varFilter, BSTR strSorting,
                         VARIANT varColumns) noexcept = 0;
    virtual HRESULT SetNewData(VARIANT varIDs) noexcept = 0;
    virtual HRESULT SetNewCount(long nCount) noexcept = 0;
    virtual HRESULT Deinit(VARIANT* pvarFilter, BSTR* pstrSorting,
                           VARIANT* pvarColumns) noexcept = 0;
    virtual HRESULT GetSelectedIDs(VARIANT* pvarIDs) noexcept = 0;
    virtual HRESULT GetSelectedItemCount(long* pnCount) noexcept = 0;
    virtual HRESULT GetAllIDs(VARIANT* pvarIDs) noexcept = 0;
    // Result 1 when the user accepted the dialog.
    virtual HRESULT ShowFilterDialog(int* pnResult, VARIANT* pvarFilter,
                                     BSTR* pstrFilter) noexcept = 0;
    virtual HRESULT ClearFilter() noexcept = 0;
    virtual HRESULT GetCurrentSorting(BSTR* pstrSorting) noexcept = 0;
    virtual HRESULT GetOriginalPathByID(VARIANT varID, BSTR* pstrPath, BSTR* pstrName) noexcept = 0;
    virtual HRESULT ExportReport() noexcept = 0;
    virtual HRESULT OpenLatestTaskReport2(BSTR strTaskId, BSTR strRunId,
                                          long nTaskType) noexcept = 0;

protected:
    ~IQBList2() = default;
};

}  // namespace Orvex

PLATFORM_INTERFACE(Orvex::IQBDataRetriever, IUnknown, Orvex::IID_IQBDataRetriever);
PLATFORM_INTERFACE(Orvex::IQBList2, IUnknown, Orvex::IID_IQBList2);
