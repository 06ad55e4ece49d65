// The interfaces between a task node and the scan-scope editor of its result pane: the editor
// (IZELKTree, and IUpdStatePage on the same object) and the node's callbacks it calls
// (ITemplatesProvider, INodeSelector).
#pragma once

#include "treepane/class_ids.h"

#include "com/bstr.h"
#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace Orvex {

// {A8B56877-4F5C-4005-8A78-C99C9645A81A}
inline constexpr IID IID_IZELKTree = {
    0xA8B56877, 0x4F5C, 0x4005, {0x8A, 0x78, 0xC9, 0x9C, 0x96, 0x45, 0xA8, 0x1A}};
// {6E968765-8F5E-4B87-A1E6-8C928CA52A29}
inline constexpr IID IID_IUpdStatePage = {
    0x6E968765, 0x8F5E, 0x4B87, {0xA1, 0xE6, 0x8C, 0x92, 0x8C, 0xA5, 0x2A, 0x29}};
// {3D61F0B2-7C19-4E8A-9B5D-2E4F6A8C1D07}
inline constexpr IID IID_ITemplatesProvider = {
    0x3D61F0B2, 0x7C19, 0x4E8A, {0x9B, 0x5D, 0x2E, 0x4F, 0x6A, 0x8C, 0x1D, 0x07}};
// {8A2C4E61-0B3D-4F7A-A1C9-5D6E7F809A12}
inline constexpr IID IID_INodeSelector = {
    0x8A2C4E61, 0x0B3D, 0x4F7A, {0xA1, 0xC9, 0x5D, 0x6E, 0x7F, 0x80, 0x9A, 0x12}};
// The editor's class id as the result view names it.
inline constexpr const wchar_t* kZELKTreeViewName = L"{C7166FF1-8EE6-4FF5-A68B-A7C43930FBBC}";

// The editor: loads one task, gives back its edited settings, switches its layout.
struct IZELKTree : IUnknown {
    // Loads the task; E_INVALIDARG when password is not a byte array, E_FAIL when the task
    // descriptor does not read or the control has no window yet.
    virtual HRESULT Init(long bIsConnectionLocal, VARIANT taskinfo, VARIANT settings,
                         long nDisplayMode, BSTR strServerName, IUnknown* pCallbackInterface,
                         VARIANT templates, VARIANT drives, BSTR username, VARIANT password,
                         IUnknown* pNodeSelector, VARIANT policy) noexcept = 0;
    // The settings as edited (or the error text it was given in their place); S_OK.
    virtual HRESULT GetSettings(VARIANT* pSettings) noexcept = 0;
    // Layout 1 to 4; S_OK.
    virtual HRESULT SetDisplayMode(long nDisplayMode) noexcept = 0;
    // 1 while the settings view is shown, else 0; E_INVALIDARG for null.
    virtual HRESULT IsInEditMode(long* pMode) noexcept = 0;

protected:
    ~IZELKTree() = default;
};

// The task state page a host refreshes.
struct IUpdStatePage : IUnknown {
    virtual HRESULT Init(int task_type, long* pFullStatFlag,
                         IUnknown* pCallbackInterface) noexcept = 0;
    virtual HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                            VARIANT varTaskRunAsInfo, VARIANT varPredefinedTaskSettings,
                            BSTR strScheduling, BSTR strNextStart,
                            long bSettingsWereChanged) noexcept = 0;
    virtual HRESULT SetHSMData(VARIANT varSettings) noexcept = 0;

protected:
    ~IUpdStatePage() = default;
};

// What the editor asks of its node: to keep a new settings template, and to save the edited
// settings when the user leaves the settings view (E_ABORT: declined, reload the last ones).
struct ITemplatesProvider : IUnknown {
    virtual HRESULT AddTemplate(VARIANT varTemplate) noexcept = 0;
    virtual HRESULT SaveSettings() noexcept = 0;

protected:
    ~ITemplatesProvider() = default;
};

// Requests to other nodes, by node kind.
struct INodeSelector : IUnknown {
    virtual HRESULT SelectNode(long nodeKind) noexcept = 0;
    virtual HRESULT ActivateNode(long nodeKind) noexcept = 0;
    virtual HRESULT ShowNodeProperties(long nodeKind) noexcept = 0;

protected:
    ~INodeSelector() = default;
};

}  // namespace Orvex

PLATFORM_INTERFACE(Orvex::IZELKTree, IUnknown, Orvex::IID_IZELKTree);
PLATFORM_INTERFACE(Orvex::IUpdStatePage, IUnknown, Orvex::IID_IUpdStatePage);
PLATFORM_INTERFACE(Orvex::ITemplatesProvider, IUnknown, Orvex::IID_ITemplatesProvider);
PLATFORM_INTERFACE(Orvex::INodeSelector, IUnknown, Orvex::IID_INodeSelector);
