// The version element of the event records and the GUID and text-list elements.
#include "record_io.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"
#include "basalt/serialization/wstring_vector.h"

namespace Orvex::Events::detail {

using basalt::Serialization::IArray;
using basalt::Serialization::kVersionInfoTag;

// Keeps the stored form of version, GUID and text-list elements in one place, each as a writer and
// a reader that must stay in step. The major is fixed at 1, the one value ReadRecordVersion
// accepts, while the minor comes from the record and decides on reading whether later fields are
// looked for.
void WriteRecordVersion(IContainer& container, std::uint16_t minor) {
    basalt::Serialization::WriteVersion(container, kVersionInfoTag, 1, minor);
}

std::uint16_t ReadRecordVersion(const IContainer& container, const char* source,
                                VersionLines lines) {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    basalt::Serialization::ReadVersion(container, kVersionInfoTag, major, minor);
    // ReadRecord gets here before it reads a field, so an unknown layout stops early. For
    // QuarantineErrorEventData, major 0 reports 506 and major 2 reports 500. The minor is returned
    // as it is, so a higher one is accepted.
    if (major == 0) throw basalt::Serialization::IncompatibleVersionError(source, lines.zero);
    if (major > 1) throw basalt::Serialization::IncompatibleVersionError(source, lines.too_new);
    return minor;
}

void PutElement(IContainer& container, const Tag& tag, const GUID& value) {
    // Three numbers plus the eight bytes of Data4, at indexes 3 to 10, make 11 items. The casts
    // fix the item types, which GetElement repeats in its variables.
    const boost::shared_ptr<IArray> array = container.CreateArray(tag, 11);
    array->Set(0, static_cast<ULONG>(value.Data1));
    array->Set(1, static_cast<unsigned short>(value.Data2));
    array->Set(2, static_cast<unsigned short>(value.Data3));
    for (std::size_t i = 0; i < 8; ++i)
        array->Set(3 + i, static_cast<unsigned char>(value.Data4[i]));
}

void GetElement(const IContainer& container, const Tag& tag, GUID& value) {
    const boost::shared_ptr<const IArray> array = container.GetArray(tag);
    // Copied out only at the end, so an exception halfway leaves the caller's value as it was.
    GUID read{};
    ULONG data1 = 0;
    unsigned short data2 = 0;
    unsigned short data3 = 0;
    array->Get(0, data1);
    array->Get(1, data2);
    array->Get(2, data3);
    read.Data1 = data1;
    read.Data2 = data2;
    read.Data3 = data3;
    for (std::size_t i = 0; i < 8; ++i) {
        unsigned char byte = 0;
        array->Get(3 + i, byte);
        read.Data4[i] = byte;
    }
    value = read;
}

void PutElement(IContainer& container, const Tag& tag, const std::vector<std::wstring>& value) {
    basalt::Serialization::PutWStringVector(container, tag, value);
}

void GetElement(const IContainer& container, const Tag& tag, std::vector<std::wstring>& value) {
    basalt::Serialization::GetWStringVector(container, tag, value);
}

}  // namespace Orvex::Events::detail
