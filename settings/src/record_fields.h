// Records written as their version and a list of fields: one visitor per record names each field
// with its key and the minor version from which readers read it.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "datastruct/record_io.h"
#include "settings/field_ser.h"

#include <cstdint>
#include <utility>

namespace Orvex::Settings::detail {

// The source that the version errors of the task settings readers name.
inline constexpr const char* kTaskSettingsFile = "settings/task_settings_ser";

// Writes the version, then every field that visit names, in its order.
template <class Record, class Visit>
void WriteFields(const Record& record, basalt::Serialization::IContainer& container,
                 SettingsForm form, basalt::Serialization::VersionInfo version, Visit visit) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag,
                                        version.major, version.minor);
    visit(record,
          [&](const basalt::Serialization::Tag& tag, const auto& field,
              std::uint16_t /*since_minor*/ = 0) { PutField(container, tag, field, form); });
}

// The lines a reader's version error names: for a newer major, and for an older one (0 included).
struct VersionLines {
    std::int32_t too_new;
    std::int32_t too_old;
};

// Checks the major version (the error names file and the line of the case), then reads into a
// copy of the record every field that the stored minor has, and replaces the record with it.
template <class Record, class Visit>
void ReadFieldsOf(const char* file, Record& record,
                  const basalt::Serialization::IContainer& container, SettingsForm form,
                  std::uint16_t major, VersionLines lines, Visit visit) {
    const std::uint16_t minor =
        Orvex::detail::CheckRecordVersion(container, major, file, lines.too_new, lines.too_old);
    Record read = record;
    visit(read,
          [&](const basalt::Serialization::Tag& tag, auto&& field, std::uint16_t since_minor = 0) {
              if (minor >= since_minor) GetField(container, tag, field, form);
          });
    record = std::move(read);
}

// ReadFieldsOf with one line for both cases.
template <class Record, class Visit>
void ReadFieldsOf(const char* file, Record& record,
                  const basalt::Serialization::IContainer& container, SettingsForm form,
                  std::uint16_t major, std::int32_t line, Visit visit) {
    ReadFieldsOf(file, record, container, form, major, VersionLines{line, line}, visit);
}

// ReadFieldsOf for the task settings readers.
template <class Record, class Visit>
void ReadFields(Record& record, const basalt::Serialization::IContainer& container,
                SettingsForm form, std::uint16_t major, std::int32_t line, Visit visit) {
    ReadFieldsOf(kTaskSettingsFile, record, container, form, major, line, visit);
}

}  // namespace Orvex::Settings::detail
