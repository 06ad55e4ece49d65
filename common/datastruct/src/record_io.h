// What every record serializer of this module shares: the version check, and records carried in
// the VARIANT container with errors turned into false.
#pragma once

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/container.h"

#include "com/com_error.h"
#include "com/variant.h"

#include <cstdint>
#include <exception>

namespace Orvex::detail {

// Reads the version element of a record whose reader accepts exactly one major version and
// returns the stored minor. Raises IncompatibleVersionError with file and too_new_line for a
// newer major, too_old_line for an older one (0 included).
std::uint16_t CheckRecordVersion(const basalt::Serialization::IContainer& container,
                                 std::uint16_t major, const char* file, std::int32_t too_new_line,
                                 std::int32_t too_old_line);

// Writes the record into a new VARIANT container and hands its VARIANT to *out. False, *out
// untouched, when writing or building fails.
template <class Record, class Write>
bool RecordToVariant(const Record& record, VARIANT* out, Write write) noexcept {
    try {
        const auto container = basalt::Serialization::ComVariant::CreateContainer();
        write(record, *container);
        return SUCCEEDED(container->GetComVariant(out));
    } catch (const std::exception&) {
        return false;
    } catch (const _com_error&) {
        return false;
    }
}

// Reads a copy of the record from a received VARIANT container and replaces the record with it.
// False, record unchanged, when the VARIANT is no container or the record cannot be read.
template <class Record, class Read>
bool RecordFromVariant(const VARIANT& variant, Record& record, Read read) noexcept {
    try {
        const auto container =
            basalt::Serialization::ComVariant::CreateContainerFromVariant(variant);
        Record copy = record;
        read(copy, *container);
        record = std::move(copy);
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (const _com_error&) {
        return false;
    }
}

}  // namespace Orvex::detail
