// The keyed form of the export and import records and their byte-array VARIANT transport (the
// in-memory tree's binary form in a VT_ARRAY|VT_UI1). Readers raise IncompatibleVersionError
// for a major version other than 1, the container's element access error for a missing or
// mistyped element and the library's error for a task id text that is no GUID; the record is
// then unchanged. Writing a list with a null element raises std::invalid_argument.
#pragma once

#include "basalt/serialization/container.h"
#include "settings_export/import_export_struct.h"

#include "com/variant.h"

namespace Orvex::Settings {

namespace TaskSettingsTemplateKeySerializer {
void Write(const TaskSettingsTemplateKey& key, basalt::Serialization::IContainer& container);
void Read(TaskSettingsTemplateKey& key, const basalt::Serialization::IContainer& container);
}  // namespace TaskSettingsTemplateKeySerializer

namespace AppSettingsResultSerializer {
void Write(const ImportExportResults::AppSettingsResult& result,
           basalt::Serialization::IContainer& container);
void Read(ImportExportResults::AppSettingsResult& result,
          const basalt::Serialization::IContainer& container);
}  // namespace AppSettingsResultSerializer

namespace TaskResultSerializer {
void Write(const ImportExportResults::TaskResult& result,
           basalt::Serialization::IContainer& container);
void Read(ImportExportResults::TaskResult& result,
          const basalt::Serialization::IContainer& container);
}  // namespace TaskResultSerializer

namespace TemplateResultSerializer {
void Write(const ImportExportResults::TemplateResult& result,
           basalt::Serialization::IContainer& container);
void Read(ImportExportResults::TemplateResult& result,
          const basalt::Serialization::IContainer& container);
}  // namespace TemplateResultSerializer

namespace ImportExportOptionsSerializer {
void Write(const ImportExportOptions& options, basalt::Serialization::IContainer& container);
void Read(ImportExportOptions& options, const basalt::Serialization::IContainer& container);
// The options as a byte-array VARIANT in *out (released first). False, *out untouched, on
// failure.
bool ToVariant(const ImportExportOptions& options, VARIANT* out) noexcept;
// The options read from a byte-array VARIANT. False, options unchanged, for any other VARIANT
// or bytes that do not hold the record.
bool FromVariant(const VARIANT& variant, ImportExportOptions& options) noexcept;
}  // namespace ImportExportOptionsSerializer

namespace ImportExportResultsSerializer {
void Write(const ImportExportResults& results, basalt::Serialization::IContainer& container);
void Read(ImportExportResults& results, const basalt::Serialization::IContainer& container);
// As for the options.
bool ToVariant(const ImportExportResults& results, VARIANT* out) noexcept;
bool FromVariant(const VARIANT& variant, ImportExportResults& results) noexcept;
}  // namespace ImportExportResultsSerializer

}  // namespace Orvex::Settings
