// The fields of the quarantine and backup storage sections in stored order; the current and the
// previous version's records name them alike.
#pragma once

#include "basalt/serialization/tag.h"

namespace Orvex::Settings::detail {

inline constexpr auto kQuarantineFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"StorePath"}, r.StorePath);
    field(Tag{2, L"CheckSizeLimit"}, r.CheckSizeLimit);
    field(Tag{3, L"SizeLimit"}, r.SizeLimit);
    field(Tag{4, L"CheckFreeSpaceThreshold"}, r.CheckFreeSpaceThreshold);
    field(Tag{5, L"FreeSpaceThreshold"}, r.FreeSpaceThreshold);
    field(Tag{6, L"ScanAfterUpdate"}, r.ScanAfterUpdate);
    field(Tag{7, L"RestorePath"}, r.RestorePath);
};

// The quarantine's fields without ScanAfterUpdate; RestorePath moves up to key 6.
inline constexpr auto kBackupFields = [](auto& r, auto&& field) {
    using basalt::Serialization::Tag;
    field(Tag{1, L"StorePath"}, r.StorePath);
    field(Tag{2, L"CheckSizeLimit"}, r.CheckSizeLimit);
    field(Tag{3, L"SizeLimit"}, r.SizeLimit);
    field(Tag{4, L"CheckFreeSpaceThreshold"}, r.CheckFreeSpaceThreshold);
    field(Tag{5, L"FreeSpaceThreshold"}, r.FreeSpaceThreshold);
    field(Tag{6, L"RestorePath"}, r.RestorePath);
};

}  // namespace Orvex::Settings::detail
