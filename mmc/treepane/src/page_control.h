// What the controls of the result pane share as the console hosts them: the page that makes
// their window in place, the module lock, and their making by interface with E_OUTOFMEMORY for a
// page that cannot be made.
#pragma once

#include "module.h"

#include "ole/in_place_window.h"

#include "com/guid.h"

#include <memory>

namespace Orvex::TreePane {

// Page has Create(HWND parent, const RECT&) returning its window or null.
template <class Interface, class Page, const CLSID& ClassId>
class PageControl : public platform::InPlaceWindowControl<Interface> {
protected:
    explicit PageControl(std::unique_ptr<Page> page) : page_(std::move(page)) {}

    Page& page() const noexcept { return *page_; }

private:
    HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept override {
        try {
            return page_->Create(parent, rect);
        } catch (...) {
            return nullptr;
        }
    }
    const CLSID& ControlClassId() const noexcept override { return ClassId; }

    ModuleLock moduleLock_;
    std::unique_ptr<Page> page_;
};

// A new Control as riid.
template <class Control>
HRESULT CreatePageControl(REFIID riid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    platform::com_ptr<Control> control;
    try {
        control.attach(new Control());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return control->QueryInterface(riid, out);
}

}  // namespace Orvex::TreePane
