// The keyed form of the process snapshot, with the lines that the service's readers report for
// the version checks.
#include "datastruct/proc_snapshot_ser.h"

#include "datastruct/record_io.h"

namespace Orvex {
namespace {
constexpr const char* kFile = "common/datastruct/proc_snapshot_ser";
}  // namespace

using basalt::Serialization::IContainer;

namespace ProcessEntrySerializer {
namespace {
const auto kKeys = [](auto& r, auto& k, std::uint16_t) {
    k(1, r.ProcessId);
    k(2, r.FileName);
    k(3, r.FullPath);
    k(4, r.Value4);
};
}  // namespace

void Write(const ProcessSnapshot::ProcessEntry& entry, IContainer& container) {
    detail::WriteKeyed(entry, container, 1, 0, kKeys);
}

void Read(ProcessSnapshot::ProcessEntry& entry, const IContainer& container) {
    detail::ReadKeyed(entry, container, 1, kFile, 67, 73, kKeys);
}
}  // namespace ProcessEntrySerializer

namespace ProcSnapshotSerializer {
namespace {
const auto kKeys = [](auto& r, auto& k, std::uint16_t) {
    k.Records(1, r.Entries, ProcessEntrySerializer::Write, ProcessEntrySerializer::Read);
};
}  // namespace

void Write(const ProcessSnapshot& snapshot, IContainer& container) {
    detail::WriteKeyed(snapshot, container, 1, 0, kKeys);
}

void Read(ProcessSnapshot& snapshot, const IContainer& container) {
    detail::ReadKeyed(snapshot, container, 1, kFile, 136, 142, kKeys);
}

bool FromVariant(const VARIANT& variant, ProcessSnapshot& snapshot) noexcept {
    return detail::RecordFromBytes(variant, snapshot, Read);
}
}  // namespace ProcSnapshotSerializer

}  // namespace Orvex
