// A console of no view that records into a journal what the snap-in asks of it: selections,
// expansions and item updates; its main window, which it has none of, is only counted.
#pragma once

#include "com/ref_counted.h"
#include "mmc/mmc.h"

#include <string>
#include <vector>

namespace snapcore_test {

class RecordingConsole final : public platform::RefCounted<IConsole, IConsoleNameSpace2> {
public:
    explicit RecordingConsole(std::vector<std::string>* journal) : journal_(journal) {}

    HRESULT SetHeader(LPHEADERCTRL) noexcept override { return E_NOTIMPL; }
    HRESULT SetToolbar(LPTOOLBAR) noexcept override { return E_NOTIMPL; }
    HRESULT QueryResultView(LPUNKNOWN*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryScopeImageList(LPIMAGELIST*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryResultImageList(LPIMAGELIST*) noexcept override { return E_NOTIMPL; }
    HRESULT UpdateAllViews(LPDATAOBJECT, LPARAM, LONG_PTR) noexcept override { return E_NOTIMPL; }
    HRESULT MessageBox(LPCWSTR, LPCWSTR, UINT, int*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryConsoleVerb(LPCONSOLEVERB*) noexcept override { return E_NOTIMPL; }
    HRESULT SelectScopeItem(HSCOPEITEM item) noexcept override {
        return Note("select " + std::to_string(item));
    }
    HRESULT GetMainWindow(HWND* window) noexcept override {
        ++mainWindowAsked;
        *window = nullptr;
        return E_FAIL;
    }
    HRESULT NewWindow(HSCOPEITEM, unsigned long) noexcept override { return E_NOTIMPL; }
    HRESULT InsertItem(LPSCOPEDATAITEM) noexcept override { return E_NOTIMPL; }
    HRESULT DeleteItem(HSCOPEITEM, long) noexcept override { return S_OK; }
    HRESULT SetItem(LPSCOPEDATAITEM) noexcept override { return Note("set item"); }
    HRESULT GetItem(LPSCOPEDATAITEM) noexcept override { return E_NOTIMPL; }
    HRESULT GetChildItem(HSCOPEITEM, HSCOPEITEM*, MMC_COOKIE*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT GetNextItem(HSCOPEITEM, HSCOPEITEM*, MMC_COOKIE*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT GetParentItem(HSCOPEITEM, HSCOPEITEM*, MMC_COOKIE*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT Expand(HSCOPEITEM item) noexcept override {
        return Note("expand " + std::to_string(item));
    }
    HRESULT AddExtension(HSCOPEITEM, LPCLSID) noexcept override { return E_NOTIMPL; }

    // How often the main window was asked for (the view's refresh starts there).
    int mainWindowAsked = 0;

private:
    HRESULT Note(std::string text) {
        journal_->push_back(std::move(text));
        return S_OK;
    }

    std::vector<std::string>* journal_;
};

}  // namespace snapcore_test
