// Rows VARIANTs of the lists into records and records into rows. A rows VARIANT is a
// one-dimensional VT_ARRAY|VT_VARIANT of rows; a row is a one-dimensional VT_ARRAY|VT_VARIANT
// of cells, the row id first (a VT_R8 carrying the id's bits), then one cell per column.
#pragma once

#include "basalt/opl/qb_objects.h"
#include "listrows/report_records.h"

#include "com/variant.h"

#include <vector>

namespace Orvex::Rpt {

// The mapping of each record type that a list decodes or builds.
const basalt::opl::detail::mapping_storage& MappingOf(const qb::object*);
const basalt::opl::detail::mapping_storage& MappingOf(const TaskRecord*);
const basalt::opl::detail::mapping_storage& MappingOf(const TaskStatistics*);
const basalt::opl::detail::mapping_storage& MappingOf(const TaskSettings*);
const basalt::opl::detail::mapping_storage& MappingOf(const HistTaskSettings*);
const basalt::opl::detail::mapping_storage& MappingOf(const TaskDetailRecord*);
const basalt::opl::detail::mapping_storage& MappingOf(const AuditRecord*);

// Decodes one row into record. False, record unchanged, when row is no one-dimensional array of
// VARIANT, its cells cannot be reached, or a cell does not convert to its member. Cells past the
// end of a short row leave their members as they were; without a row id cell the row id is kept.
template <class R>
bool ExtractRecord(const VARIANT& row, R& record) noexcept;

// Decodes a rows VARIANT, each row into a fresh default record; rows that are no rows are
// skipped. False, records unchanged, when rows is no one-dimensional array of VARIANT, cannot be
// reached, or a cell of any row does not convert.
bool ExtractObjectRecords(const VARIANT& rows, std::vector<qb::object>& records) noexcept;
bool ExtractTaskRecords(const VARIANT& rows, std::vector<TaskRecord>& records) noexcept;
bool ExtractTaskDetailRecords(const VARIANT& rows, std::vector<TaskDetailRecord>& records) noexcept;
bool ExtractAuditRecords(const VARIANT& rows, std::vector<AuditRecord>& records) noexcept;
bool ExtractHistTaskSettings(const VARIANT& rows, std::vector<HistTaskSettings>& records) noexcept;

// Builds record's row into *out (written over, not cleared). False, out untouched, for a null
// out or when the row or any of its cells cannot be made.
template <class R>
bool RecordToRow(const R& record, VARIANT* out) noexcept;

#define LISTROWS_DECLARE(R)                                             \
    extern template bool ExtractRecord<R>(const VARIANT&, R&) noexcept; \
    extern template bool RecordToRow<R>(const R&, VARIANT*) noexcept;
LISTROWS_DECLARE(qb::object)
LISTROWS_DECLARE(TaskRecord)
LISTROWS_DECLARE(TaskStatistics)
LISTROWS_DECLARE(TaskSettings)
LISTROWS_DECLARE(HistTaskSettings)
LISTROWS_DECLARE(TaskDetailRecord)
LISTROWS_DECLARE(AuditRecord)
#undef LISTROWS_DECLARE

}  // namespace Orvex::Rpt
