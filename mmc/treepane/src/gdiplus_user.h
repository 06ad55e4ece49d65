// Keeps GDI+ started while a control object lives; start-ups nest.
#pragma once

#include "gdi/gdiplus.h"

#include <boost/noncopyable.hpp>

namespace Orvex::TreePane {

class CGdiPlusUser : private boost::noncopyable {
public:
    // Starts GDI+ version 1 with no debug callback, its background thread and external codecs.
    CGdiPlusUser() noexcept;
    // Shuts down the start-up this object made, if it succeeded.
    virtual ~CGdiPlusUser();

    // 0 when the start-up failed: pictures are then not drawn.
    ULONG_PTR GetToken() const noexcept { return token_; }

protected:
    // Starts with the given input (for a start-up that fails).
    explicit CGdiPlusUser(const Gdiplus::GdiplusStartupInput& input) noexcept;

private:
    ULONG_PTR token_ = 0;
};

}  // namespace Orvex::TreePane
