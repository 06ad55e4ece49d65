// The service's stored objects and reports as the controller hands them out: one storage
// (quarantine or backup), the report store and one report, in function table order (0 to 2
// IUnknown, 3 to 6 IDispatch). Requests and results travel as VARIANTs.
#pragma once

#include "com/dispatch.h"
#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace BLGate {

// {1D603C3C-849A-40C7-8A06-ABEDE7996CCA}
inline constexpr IID IID_IQBStorage = {
    0x1D603C3C, 0x849A, 0x40C7, {0x8A, 0x06, 0xAB, 0xED, 0xE7, 0x99, 0x6C, 0xCA}};
// {4FA31F3B-3B7B-4728-A646-5D36A7205A65}
inline constexpr IID IID_IReportManager = {
    0x4FA31F3B, 0x3B7B, 0x4728, {0xA6, 0x46, 0x5D, 0x36, 0xA7, 0x20, 0x5A, 0x65}};
// {9B9C4655-8390-4E2A-8065-E0ECD0A69DB2}
inline constexpr IID IID_IReport = {
    0x9B9C4655, 0x8390, 0x4E2A, {0x80, 0x65, 0xE0, 0xEC, 0xD0, 0xA6, 0x9D, 0xB2}};

// One storage. Object requests name the stored objects their rows give.
struct IQBStorage : IDispatch {
    // Puts a file of the service's computer into the storage.
    virtual HRESULT AddFile(BSTR path) noexcept = 0;              // 7
    virtual HRESULT DeleteObjects(VARIANT request) noexcept = 0;  // 8
    virtual HRESULT Reserved9() noexcept = 0;                     // 9
    virtual HRESULT Clear() noexcept = 0;                         // 10
    // Restores the requested objects to target in the mode with the flags; the restored
    // objects' report text.
    virtual HRESULT RestoreObjects(VARIANT request, BSTR target, LONG mode, LONG flags,
                                   BSTR* report) noexcept = 0;                              // 11
    virtual HRESULT Reserved12() noexcept = 0;                                              // 12
    virtual HRESULT GetData(VARIANT request, VARIANT* data) noexcept = 0;                   // 13
    virtual HRESULT Open(VARIANT* summary) noexcept = 0;                                    // 14
    virtual HRESULT CreateUploadChannel(BSTR localName, IDispatch** channel) noexcept = 0;  // 15
    virtual HRESULT OpenObjectChannel(VARIANT request, IDispatch** channel) noexcept = 0;   // 16
    virtual HRESULT Reserved17() noexcept = 0;                                              // 17
    virtual HRESULT OpenPackedChannel(VARIANT request, IDispatch** channel) noexcept = 0;   // 18
};

struct IReport;

// The report store.
struct IReportManager : IDispatch {
    // The task runs, the events of one run and the audit journal, each opened with a query
    // "(" filter "){" sorting "}".
    virtual HRESULT OpenEventReport(BSTR query, IReport** report) noexcept = 0;  // 7
    virtual HRESULT OpenTaskReport(BSTR query, BSTR runId,
                                   IReport** report) noexcept = 0;                // 8
    virtual HRESULT OpenDetectReport(BSTR query, IReport** report) noexcept = 0;  // 9
    virtual HRESULT Reserved10() noexcept = 0;                                    // 10
    // The settings a task run was made with.
    virtual HRESULT GetRunSettings(BSTR runId, VARIANT* settings) noexcept = 0;  // 11
    virtual HRESULT GetRunParams(BSTR runId, VARIANT* params) noexcept = 0;      // 12
};

// One open report.
struct IReport : IDispatch {
    virtual HRESULT GetCount(LONG* count) noexcept = 0;                                 // 7
    virtual HRESULT GetRecords(LONG first, LONG count, VARIANT* records) noexcept = 0;  // 8
    virtual HRESULT Clear() noexcept = 0;                                               // 9
    virtual HRESULT DeleteRecords(VARIANT request) noexcept = 0;                        // 10
    virtual HRESULT GetData(VARIANT request, VARIANT* data) noexcept = 0;               // 11
    virtual HRESULT GetSummary(VARIANT* summary) noexcept = 0;                          // 12
};

}  // namespace BLGate

PLATFORM_INTERFACE(BLGate::IQBStorage, IDispatch, BLGate::IID_IQBStorage);
PLATFORM_INTERFACE(BLGate::IReportManager, IDispatch, BLGate::IID_IReportManager);
PLATFORM_INTERFACE(BLGate::IReport, IDispatch, BLGate::IID_IReport);
