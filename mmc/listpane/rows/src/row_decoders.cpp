// The decoders and builders of rows, over basalt's visitors and the records' mappings.
#include "listrows/row_decoders.h"

#include "basalt/opl/variant_rows.h"

#include "com/com_error.h"

#include <exception>

namespace Orvex::Rpt {
namespace {

// Finds the mapping of record type R as registered by schema S, which must be the schema whose
// constructor defines a table for R.
template <class S, class R>
const basalt::opl::detail::mapping_storage& Mapping() {
    // The result is dropped on purpose: the call makes sure the schema's constructor has
    // registered its tables before the mapping is fetched, even when this runs earlier than the
    // globals in report_records.cpp.
    static_cast<void>(S::Instance());
    return S::template mapping<R>::Instance(nullptr);
}

// records replaced only when the whole page decodes.
template <class R>
bool ExtractAll(const VARIANT& rows, std::vector<R>& records) noexcept {
    // The function is noexcept, so an escaping exception would end the process. _com_error does
    // not derive from std::exception and needs its own handler; the second one takes standard
    // failures such as std::bad_alloc.
    try {
        // The null pointer only selects the MappingOf overload by its type and is never
        // dereferenced.
        return basalt::opl::detail::ExtractRecords(MappingOf(static_cast<const R*>(nullptr)), rows,
                                                   records);
    } catch (const _com_error&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// This overload set ties a record type to its schema at compile time. The parameter is unnamed and
// unused, so callers may pass null or the address of a real record.
const basalt::opl::detail::mapping_storage& MappingOf(const qb::object*) {
    return Mapping<qb::schema, qb::object>();
}
const basalt::opl::detail::mapping_storage& MappingOf(const TaskRecord*) {
    return Mapping<TaskReportSchema, TaskRecord>();
}
const basalt::opl::detail::mapping_storage& MappingOf(const TaskStatistics*) {
    return Mapping<TaskReportSchema, TaskStatistics>();
}
const basalt::opl::detail::mapping_storage& MappingOf(const TaskSettings*) {
    return Mapping<TaskReportSchema, TaskSettings>();
}
const basalt::opl::detail::mapping_storage& MappingOf(const HistTaskSettings*) {
    return Mapping<TaskReportSchema, HistTaskSettings>();
}
const basalt::opl::detail::mapping_storage& MappingOf(const TaskDetailRecord*) {
    return Mapping<TaskDetailReportShema, TaskDetailRecord>();
}
const basalt::opl::detail::mapping_storage& MappingOf(const AuditRecord*) {
    return Mapping<AuditReportSchema, AuditRecord>();
}

// The single-row counterpart of ExtractAll. It fills the caller's own record instead of a fresh
// one, which is why values already in it survive where the row is short.
template <class R>
bool ExtractRecord(const VARIANT& row, R& record) noexcept {
    try {
        return basalt::opl::detail::RowToRecord(MappingOf(&record), row, record);
    } catch (const _com_error&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// The inverse of ExtractRecord over the same mapping, so a row built here has its cells in the
// order the decoder expects.
template <class R>
bool RecordToRow(const R& record, VARIANT* out) noexcept {
    try {
        return basalt::opl::detail::RecordToRow(MappingOf(&record), record, out);
    } catch (const std::exception&) {
        // Only the mapping's first construction can throw here.
        return false;
    }
}

// The page decoders are plain functions because ExtractAll is local to this file; the vector's
// element type picks R. Statistics and settings have no page form and are decoded one row at a
// time through ExtractRecord.
bool ExtractObjectRecords(const VARIANT& rows, std::vector<qb::object>& records) noexcept {
    return ExtractAll(rows, records);
}
bool ExtractTaskRecords(const VARIANT& rows, std::vector<TaskRecord>& records) noexcept {
    return ExtractAll(rows, records);
}
bool ExtractTaskDetailRecords(const VARIANT& rows,
                              std::vector<TaskDetailRecord>& records) noexcept {
    return ExtractAll(rows, records);
}
bool ExtractAuditRecords(const VARIANT& rows, std::vector<AuditRecord>& records) noexcept {
    return ExtractAll(rows, records);
}
bool ExtractHistTaskSettings(const VARIANT& rows, std::vector<HistTaskSettings>& records) noexcept {
    return ExtractAll(rows, records);
}

// The templates are defined in this file only, and the header declares their instances extern. A
// new record type needs a MappingOf overload, a line in the header's list and a line here; without
// the last, callers fail to link.
#define LISTROWS_DEFINE(R)                                       \
    template bool ExtractRecord<R>(const VARIANT&, R&) noexcept; \
    template bool RecordToRow<R>(const R&, VARIANT*) noexcept;
LISTROWS_DEFINE(qb::object)
LISTROWS_DEFINE(TaskRecord)
LISTROWS_DEFINE(TaskStatistics)
LISTROWS_DEFINE(TaskSettings)
LISTROWS_DEFINE(HistTaskSettings)
LISTROWS_DEFINE(TaskDetailRecord)
LISTROWS_DEFINE(AuditRecord)
#undef LISTROWS_DEFINE

}  // namespace Orvex::Rpt
