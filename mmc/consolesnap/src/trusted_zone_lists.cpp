// The trusted-zone list helpers.
#include "trusted_zone_lists.h"

#include "consolesnap/module.h"

#include "controls/common_controls.h"
#include "controls/header.h"
#include "crt/wide_compare.h"
#include "user/message.h"
#include "user/resource_loaders.h"

namespace Orvex {

// Draws sort marks in a list view's header and answers small questions about its rows: how two
// texts sort, and whether a box is ticked or has just changed. SortMarks loads and owns two
// bitmaps; Draw lends one to the header, so the object has to live as long as the header shows it.
// The free functions keep no state.
SortMarks::SortMarks(WORD ascending, WORD descending, UINT flags)
    : ascending_(static_cast<HBITMAP>(LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(ascending),
                                                 IMAGE_BITMAP, 0, 0, flags))),
      descending_(static_cast<HBITMAP>(LoadImageW(
          GetResourceInstance(), MAKEINTRESOURCEW(descending), IMAGE_BITMAP, 0, 0, flags))) {}

SortMarks::~SortMarks() {
    if (ascending_ != nullptr) DeleteObject(ascending_);
    if (descending_ != nullptr) DeleteObject(descending_);
}

void SortMarks::Draw(HWND list, int column, bool ascending) const {
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    if (header == nullptr) return;
    const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        // The current format is read first so that the text and alignment flags survive; just the
        // bitmap flags are changed.
        SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_BITMAP | HDF_BITMAP_ON_RIGHT);
        item.mask = HDI_FORMAT;
        if (i == column) {
            item.mask |= HDI_BITMAP;
            item.fmt |= HDF_BITMAP | HDF_BITMAP_ON_RIGHT;
            item.hbm = ascending ? ascending_ : descending_;
        }
        SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

int CompareTexts(const std::wstring& a, const std::wstring& b, bool ascending) {
    const int result = _wcsicmp(a.c_str(), b.c_str());
    return ascending ? result : -result;
}

bool IsCheckChange(const NMLISTVIEW& change) {
    // XOR leaves the bits that differ: a state going from 0x1000 to 0x2000 gives 0x3000, a mere
    // selection gives 0 under the mask.
    return (change.uChanged & LVIF_STATE) != 0 &&
           ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) != 0;
}

bool RowChecked(HWND list, int row) {
    const auto state = static_cast<UINT>(
        SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    // The state image index starts at bit 12, with 1 for clear and 2 for ticked: 0x2000 >> 12 is
    // 2.
    return (state >> 12) == 2;
}

}  // namespace Orvex
