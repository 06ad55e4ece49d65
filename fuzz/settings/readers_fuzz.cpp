// Reads arbitrary bytes as each task settings record and scan-settings layout, in the service and
// the plain form. A failed read must leave its target as it was; whatever is read must write and
// read back to itself through both containers.
#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/stldt_container.h"
#include "settings/task_settings_ser.h"

#include "com/owners.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

using basalt::Serialization::IContainer;
using Orvex::Settings::SettingsForm;

void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// The record's bytes in the form: in the service form equal bytes mean equal values, policy values
// and flags; the plain form carries the values alone.
template <class Record>
std::vector<char> Bytes(const Record& record, SettingsForm form = SettingsForm::kService) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(record, *tree, form);
    std::vector<char> bytes;
    Check(tree->GetBinary(bytes, false));
    return bytes;
}

// A target away from its defaults in a policy value and a flag, so that a partial read shows.
template <class Record>
Record Before() {
    Record record;
    record.UseNubis.policyValue = true;
    record.UseNubis.locked = true;
    return record;
}
template <>
Orvex::Settings::OasScanSettings Before() {
    Orvex::Settings::OasScanSettings record;
    record.TimeLimit = 7;
    return record;
}
template <>
Orvex::Settings::NetAppScanSettings Before() {
    Orvex::Settings::NetAppScanSettings record;
    record.SizeLimit = 7;
    return record;
}
template <>
Orvex::Settings::OdsScanSettings Before() {
    Orvex::Settings::OdsScanSettings record;
    record.TimeLimit.policyValue = 7;
    record.TimeLimit.locked = true;
    return record;
}

template <class Record>
Record ThroughVariant(const Record& record, SettingsForm form) {
    const auto writer = basalt::Serialization::ComVariant::CreateContainer();
    Orvex::Settings::WriteRecord(record, *writer, form);
    platform::unique_variant v;
    Check(SUCCEEDED(writer->GetComVariant(v.get())));
    Record read = Before<Record>();
    Orvex::Settings::ReadRecord(
        read, *basalt::Serialization::ComVariant::CreateContainerFromVariant(*v.get()), form);
    return read;
}

template <class Record>
void WritesBack(const Record& record, SettingsForm form) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteRecord(record, *tree, form);
    std::vector<char> bytes;
    Check(tree->GetBinary(bytes, false));
    const auto again =
        basalt::Serialization::StlDTree::CreateContainerFromBinary(bytes.data(), bytes.size());
    Record from_tree = record;
    Orvex::Settings::ReadRecord(from_tree, *again, form);
    Check(Bytes(from_tree, form) == Bytes(record, form));

    // The VARIANT container ends texts at their first NUL, so its reading is checked to be stable.
    const Record from_variant = ThroughVariant(record, form);
    Check(Bytes(ThroughVariant(from_variant, form), form) == Bytes(from_variant, form));
}

template <class Record>
void ReadAs(const IContainer& container) {
    for (const SettingsForm form : {SettingsForm::kService, SettingsForm::kPlain}) {
        const Record before = Before<Record>();
        Record record = before;
        try {
            Orvex::Settings::ReadRecord(record, container, form);
        } catch (const std::exception&) {
            Check(Bytes(record) == Bytes(before));
            continue;
        }
        WritesBack(record, form);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boost::shared_ptr<const IContainer> tree;
    try {
        tree = basalt::Serialization::StlDTree::CreateContainerFromBinary(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    using namespace Orvex::Settings;
    ReadAs<OasSettings>(*tree);
    ReadAs<OdsSettings>(*tree);
    ReadAs<ScanQuarantineSettings>(*tree);
    ReadAs<NetAppMonitorSettings>(*tree);
    ReadAs<ICAPScannerSettings>(*tree);
    ReadAs<OasScanSettings>(*tree);
    ReadAs<OdsScanSettings>(*tree);
    ReadAs<NetAppScanSettings>(*tree);
    return 0;
}
