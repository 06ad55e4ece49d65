// The GDI+ start-up holder.
#include "gdiplus_user.h"

namespace Orvex::TreePane {

CGdiPlusUser::CGdiPlusUser() noexcept : CGdiPlusUser(Gdiplus::GdiplusStartupInput{}) {}

CGdiPlusUser::CGdiPlusUser(const Gdiplus::GdiplusStartupInput& input) noexcept {
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
}

CGdiPlusUser::~CGdiPlusUser() {
    if (token_ != 0) Gdiplus::GdiplusShutdown(token_);
}

}  // namespace Orvex::TreePane
