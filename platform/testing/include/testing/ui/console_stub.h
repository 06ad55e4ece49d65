// A console for tests whose every IConsole method answers E_NOTIMPL until a test overrides it.
#pragma once

#include "com/ref_counted.h"
#include "mmc/mmc.h"

namespace platform::testing {

// The IConsole methods over Base, which implements IConsole or an interface built on it.
template <class Base>
class ConsoleMethodsStub : public Base {
public:
    HRESULT SetHeader(LPHEADERCTRL) noexcept override { return E_NOTIMPL; }
    HRESULT SetToolbar(LPTOOLBAR) noexcept override { return E_NOTIMPL; }
    HRESULT QueryResultView(LPUNKNOWN*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryScopeImageList(LPIMAGELIST*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryResultImageList(LPIMAGELIST*) noexcept override { return E_NOTIMPL; }
    HRESULT UpdateAllViews(LPDATAOBJECT, LPARAM, LONG_PTR) noexcept override { return E_NOTIMPL; }
    HRESULT MessageBox(LPCWSTR, LPCWSTR, UINT, int*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryConsoleVerb(LPCONSOLEVERB*) noexcept override { return E_NOTIMPL; }
    HRESULT SelectScopeItem(HSCOPEITEM) noexcept override { return E_NOTIMPL; }
    HRESULT GetMainWindow(HWND*) noexcept override { return E_NOTIMPL; }
    HRESULT NewWindow(HSCOPEITEM, unsigned long) noexcept override { return E_NOTIMPL; }
};

template <class... More>
class ConsoleStub : public ConsoleMethodsStub<platform::RefCounted<IConsole, More...>> {};

}  // namespace platform::testing
