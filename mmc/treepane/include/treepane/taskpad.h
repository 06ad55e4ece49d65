// The interfaces between the snap-in and the result-pane controls of treepane: the taskpad
// callback the controls call (IVLTaskPad) and the product dashboard (IDashboard).
#pragma once

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace Orvex {

// {5B3138DB-0B96-4071-991E-131182B60FA1}
inline constexpr IID IID_IVLTaskPad = {
    0x5B3138DB, 0x0B96, 0x4071, {0x99, 0x1E, 0x13, 0x11, 0x82, 0xB6, 0x0F, 0xA1}};
// {DC012208-199F-4E5F-9FD5-A0C04D6B2CC1}
inline constexpr IID IID_IDashboard = {
    0xDC012208, 0x199F, 0x4E5F, {0x9F, 0xD5, 0xA0, 0xC0, 0x4D, 0x6B, 0x2C, 0xC1}};
// {C5023796-1E92-4769-B0AF-64492726FC9F}: the product dashboard control.
inline constexpr CLSID CLSID_Dashboard = {
    0xC5023796, 0x1E92, 0x4769, {0xB0, 0xAF, 0x64, 0x49, 0x27, 0x26, 0xFC, 0x9F}};
// The dashboard's class id as the result view names it.
inline constexpr const wchar_t* kDashboardViewName = L"{C5023796-1E92-4769-B0AF-64492726FC9F}";

// What a control asks of the console's nodes; node kinds as the hidden window's requests
// number them.
struct IVLTaskPad : IUnknown {
    virtual HRESULT SelectNode(long nodeKind) noexcept = 0;      // 3
    virtual HRESULT ShowProperties(long nodeKind) noexcept = 0;  // 4
    virtual HRESULT ConnectToComputer() noexcept = 0;            // 5
    virtual HRESULT OpenLog(long nodeKind) noexcept = 0;         // 6
    virtual HRESULT Refresh() noexcept = 0;                      // 7
    virtual HRESULT Reserved() noexcept = 0;                     // 8
    virtual HRESULT ShowHelp(long nodeKind) noexcept = 0;        // 9
    virtual HRESULT StartTask(long nodeKind) noexcept = 0;       // 10
    virtual HRESULT StopTask(long nodeKind) noexcept = 0;        // 11
    virtual HRESULT SuspendTask(long nodeKind) noexcept = 0;     // 12
    virtual HRESULT ResumeTask(long nodeKind) noexcept = 0;      // 13
    virtual HRESULT StopProduct() noexcept = 0;                  // 14
    virtual HRESULT StartProduct() noexcept = 0;                 // 15

protected:
    ~IVLTaskPad() = default;
};

// The product dashboard of the root's result pane; dual, its names in the control library's
// type library.
struct IDashboard : IDispatch {
    // The control queries IVLTaskPad from callback and keeps it.
    virtual HRESULT Init(IUnknown* callback) noexcept = 0;
    // SetData2 without the NetApp task.
    virtual HRESULT SetData(VARIANT productStatus, VARIANT productInfo, VARIANT unused,
                            VARIANT onAccessInfo, VARIANT scriptCheckInfo,
                            long criticalScanState) noexcept = 0;
    // Shows the failure instead of the data; code 30: the service is not running.
    virtual HRESULT SetError(BSTR message, long code) noexcept = 0;
    // Shows the product's data; the third VARIANT is never read.
    virtual HRESULT SetData2(VARIANT productStatus, VARIANT productInfo, VARIANT unused,
                             VARIANT onAccessInfo, VARIANT scriptCheckInfo, VARIANT netAppInfo,
                             long criticalScanState) noexcept = 0;

protected:
    ~IDashboard() = default;
};

}  // namespace Orvex

PLATFORM_INTERFACE(Orvex::IVLTaskPad, IUnknown, Orvex::IID_IVLTaskPad);
PLATFORM_INTERFACE(Orvex::IDashboard, IDispatch, Orvex::IID_IDashboard);
