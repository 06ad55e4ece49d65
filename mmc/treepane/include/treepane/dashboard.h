// The product dashboard of the root's result pane: the product's version, protection, updates
// and network storages from the data the snap-in pushes, its failure view, and command links
// that call back into the snap-in.
#pragma once

#include "com/guid.h"
#include "kernel/types.h"

namespace Orvex::TreePane {

// Controls of the dashboard's page that a reader of its window may look for.
inline constexpr int kDashboardVersionId = 310;      // the product version
inline constexpr int kDashboardErrorId = 342;        // the failure's text
inline constexpr int kDashboardProductLinkId = 314;  // stops or starts the service

// A new dashboard as riid.
HRESULT CreateDashboard(REFIID riid, void** out) noexcept;
// Registers the server's five classes with this process, in place of any other registration of
// them (done when the library loads; withdrawn when a load through LoadLibraryW ends). For a
// program that links the library and wants its classes served by it.
__attribute__((visibility("default"))) void RegisterClasses() noexcept;

}  // namespace Orvex::TreePane
