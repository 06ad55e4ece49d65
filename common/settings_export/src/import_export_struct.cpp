// Equality of the export and import records and the status of a result code.
#include "settings_export/import_export_struct.h"

#include <algorithm>

namespace Orvex::Settings {
namespace {

template <class List>
bool SameElements(const List& a, const List& b) {
    // The form of std::equal with both ends makes lists of different lengths unequal. Two pointers
    // match if they are the same, two nulls included, or if both are set and the records they
    // point to are equal. A null against a record is therefore false and is not dereferenced.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x == y || (x && y && *x == *y); });
}

}  // namespace

bool ImportExportOptions::operator==(const ImportExportOptions& other) const {
    return Kind == other.Kind && AllAppSettings == other.AllAppSettings &&
           AppSettingsSections == other.AppSettingsSections && AllTasks == other.AllTasks &&
           Tasks == other.Tasks && AllTemplates == other.AllTemplates &&
           SameElements(Templates, other.Templates) && UserPermissions == other.UserPermissions;
}

bool ImportExportResults::operator==(const ImportExportResults& other) const {
    return SameElements(AppSettings, other.AppSettings) && SameElements(Tasks, other.Tasks) &&
           SameElements(Templates, other.Templates) &&
           UserPermissionsResult == other.UserPermissionsResult;
}

HRESULT ImportExportResultStatus(short result) noexcept {
    if (result == 0) return S_OK;
    // The cast through unsigned short keeps a negative code from sign-extending into the upper
    // half: 5 gives 0x80040005 and -1 gives 0x8004FFFF.
    return static_cast<HRESULT>(0x80040000u | static_cast<unsigned short>(result));
}

}  // namespace Orvex::Settings
