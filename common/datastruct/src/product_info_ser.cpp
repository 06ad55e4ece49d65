// The keyed form of the system and product information and of module updates, with the lines
// that the service's readers report for the version checks.
#include "datastruct/product_info_ser.h"

#include "datastruct/record_io.h"

namespace Orvex {

using basalt::Serialization::IContainer;

namespace SystemInfoSerializer {
namespace {
// Maps system information, patches and product information to numbered keys, each with one list
// for both directions. Product information holds two lists of patches, which go through the patch
// serializer record by record. Write and Read work on a container, while ToVariant and FromVariant
// wrap them for a VARIANT.
const auto kKeys = [](auto& r, auto& k, std::uint16_t minor) {
    k(1, r.Count);
    // A minor 0 record holds the count alone.
    if (minor < 1) return;
    k(2, r.WindowsMajorVersion);
    k(3, r.Number);
};
}  // namespace

void Write(const system_info& info, IContainer& container) {
    detail::WriteKeyed(info, container, 1, 1, kKeys);
}

void Read(system_info& info, const IContainer& container) {
    detail::ReadKeyed(info, container, 1, "common/datastruct/system_info_ser", 63, 69, kKeys);
}

// RecordToBytes here and RecordFromBytes below are a pair; changing the carrier on one side alone
// would break the exchange.
bool ToVariant(const system_info& info, VARIANT* out) noexcept {
    return detail::RecordToBytes(info, out, Write);
}

bool FromVariant(const VARIANT& variant, system_info& info) noexcept {
    return detail::RecordFromBytes(variant, info, Read);
}
}  // namespace SystemInfoSerializer

namespace PatchInfoSerializer {
namespace {
// No guard on minor is needed while this record is written as 1.0. The list serves installed and
// available patches alike, so a change here alters both.
const auto kKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.Id);
    k(2, r.Kind);
    k(3, r.Text3);
    k(4, r.DisplayName);
    k(5, r.DescriptionUrl);
    k(6, r.Value6);
};
}  // namespace

void Write(const PatchInfo& patch, IContainer& container) {
    detail::WriteKeyed(patch, container, 1, 0, kKeys);
}

void Read(PatchInfo& patch, const IContainer& container) {
    detail::ReadKeyed(patch, container, 1, "common/datastruct/PatchInfo_ser", 75, 81, kKeys);
}
}  // namespace PatchInfoSerializer

namespace ProductInfoSerializer {
namespace {
// Key 8 is not used in this list, and the numbers after it must stay as they are for stored
// records to remain readable.
const auto kKeys = [](auto& r, auto& k, std::uint16_t minor) {
    k(1, r.Version);
    k(2, r.Value2);
    k(3, r.Value3);
    k(4, r.Text4);
    k.Longs(5, r.Components);
    k.Records(6, r.InstalledPatches, PatchInfoSerializer::Write, PatchInfoSerializer::Read);
    k.Records(7, r.AvailablePatches, PatchInfoSerializer::Write, PatchInfoSerializer::Read);
    k(9, r.Text9);
    k(10, r.Value10);
    k(11, r.LastStartTime);
    k(12, r.Time12);
    k(13, r.DatabaseReleaseTime);
    k(14, r.DatabaseRecordCount);
    k(15, r.Text15);
    // The storage edition came with minor 1, so a 2.0 record ends with key 15.
    if (minor < 1) return;
    k(16, r.StorageEdition);
};
}  // namespace

void Write(const product_info& info, IContainer& container) {
    detail::WriteKeyed(info, container, 2, 1, kKeys);
}

void Read(product_info& info, const IContainer& container) {
    // The reader accepts major 2 only, unlike the other two records here, which are at major 1.
    // Both an older and a newer major raise an error, each with its own line value.
    detail::ReadKeyed(info, container, 2, "common/datastruct/product_info_ser", 115, 121, kKeys);
}

bool ToVariant(const product_info& info, VARIANT* out) noexcept {
    return detail::RecordToBytes(info, out, Write);
}

bool FromVariant(const VARIANT& variant, product_info& info) noexcept {
    return detail::RecordFromBytes(variant, info, Read);
}
}  // namespace ProductInfoSerializer

}  // namespace Orvex
