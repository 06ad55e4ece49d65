// The report records and the definitions of their tables.
#include "listrows/report_records.h"

namespace Orvex::Rpt {
namespace {

// The tables exist once the library is loaded, in this order.
[[maybe_unused]] const TaskReportSchema& kTaskReports = TaskReportSchema::Instance();
// Binding these references calls Instance() while this source file's globals are initialized.
// Globals within one source file are initialized from top to bottom, so moving a line changes the
// order in which the schemas are built.
[[maybe_unused]] const TaskDetailReportShema& kTaskDetails = TaskDetailReportShema::Instance();
[[maybe_unused]] const AuditReportSchema& kAudit = AuditReportSchema::Instance();

}  // namespace

// evttime is the one plain member without an initializer in the class, so it must be set here. The
// clock is read on each construction: two default records can differ, and a row too short to reach
// evttime leaves the construction time in place.
AuditRecord::AuditRecord() : evttime(basalt::opl::PackedLocalTimeNow()) {}

// The local static is built on the first call and C++ makes that initialization thread-safe, so a
// caller running during another file's static initialization still gets a finished schema.
const TaskReportSchema& TaskReportSchema::Instance() {
    static const TaskReportSchema instance;
    return instance;
}

// Registration order is the order of Tables(): report at index 0, statistics 1, settings 2,
// hsettings 3. Field order is the column order of the generated statements and differs from the
// struct, which declares state before type. The third argument true makes rtid the primary key, so
// update and delete look a run up by rtid instead of rowid.
TaskReportSchema::TaskReportSchema() {
    TableDefinition<TaskRecord>("report", *this)
        .Field(&TaskRecord::rtid, "rtid", true)
        .Field(&TaskRecord::ptid, "ptid")
        .Field(&TaskRecord::status, "status")
        .Field(&TaskRecord::start_time, "start_time")
        .Field(&TaskRecord::completion_time, "completion_time")
        .Field(&TaskRecord::name, "name")
        .Field(&TaskRecord::type, "type")
        .Field(&TaskRecord::state, "state")
        .Field(&TaskRecord::category, "category")
        .Field(&TaskRecord::run_as_user, "run_as_user")
        .Field(&TaskRecord::severity, "severity");
    // Keyed by rtid, so a run has at most one statistics row.
    TableDefinition<TaskStatistics>("statistics", *this)
        .Field(&TaskStatistics::rtid, "rtid", true)
        .Field(&TaskStatistics::data, "data");
    // Same shape as TaskStatistics but a type of its own, because mappings are looked up by record
    // type and one shared type could not name two tables.
    TableDefinition<TaskSettings>("settings", *this)
        .Field(&TaskSettings::rtid, "rtid", true)
        .Field(&TaskSettings::data, "data");
    // No key here: one rtid may appear many times, once per settings version. Update and delete
    // therefore go by rowid and need a record that carries its stored row id.
    TableDefinition<HistTaskSettings>("hsettings", *this)
        .Field(&HistTaskSettings::rtid, "rtid")
        .Field(&HistTaskSettings::time, "time")
        .Field(&HistTaskSettings::data, "data");
}

const TaskDetailReportShema& TaskDetailReportShema::Instance() {
    static const TaskDetailReportShema instance;
    return instance;
}

// Events have no natural key, so no field is marked and rows are addressed by rowid.
TaskDetailReportShema::TaskDetailReportShema() {
    using R = TaskDetailRecord;
    // The name "report" is also used by the other two schemas with different columns, so these
    // tables cannot be created side by side in one database.
    TableDefinition<R>("report", *this)
        .Field(&R::severity, "severity")
        .Field(&R::username, "username")
        .Field(&R::hostname, "hostname")
        .Field(&R::evttime, "evttime")
        .Field(&R::evttype, "evttype")
        .Field(&R::objtype, "objtype")
        .Field(&R::packtype, "packtype")
        .Field(&R::objname, "objname")
        .Field(&R::virname, "virname")
        .Field(&R::virtype, "virtype")
        .Field(&R::virdanger, "virdanger")
        .Field(&R::vircertainty, "vircertainty")
        .Field(&R::errcode, "errcode")
        .Field(&R::reason, "reason")
        .Field(&R::execcmd, "execcmd")
        .Field(&R::subsys, "subsys")
        .Field(&R::kbid, "kbid")
        .Field(&R::tm_protocol, "tm_protocol")
        .Field(&R::tm_direction, "tm_direction")
        .Field(&R::mail_sender, "mail_sender")
        .Field(&R::mail_recipients, "mail_recipients")
        .Field(&R::mail_server, "mail_server")
        .Field(&R::process_name, "process_name")
        .Field(&R::pid, "pid");
}

const AuditReportSchema& AuditReportSchema::Instance() {
    static const AuditReportSchema instance;
    return instance;
}

AuditReportSchema::AuditReportSchema() {
    using R = AuditRecord;
    // Each name string serves as the column name and as the bind parameter, for example section
    // and :section. Renaming one changes the statements, and a table made earlier would no longer
    // match. The order again differs from the struct: section comes before srctype, and task_state
    // before task_name.
    TableDefinition<R>("report", *this)
        .Field(&R::severity, "severity")
        .Field(&R::username, "username")
        .Field(&R::host, "host")
        .Field(&R::block_till, "block_till")
        .Field(&R::evttime, "evttime")
        .Field(&R::evttype, "evttype")
        .Field(&R::section, "section")
        .Field(&R::srctype, "srctype")
        .Field(&R::objname, "objname")
        .Field(&R::task_state, "task_state")
        .Field(&R::task_name, "task_name")
        .Field(&R::task_state_prev, "task_state_prev")
        .Field(&R::storage_operation, "storage_operation")
        .Field(&R::errcode, "errcode")
        .Field(&R::reason, "reason")
        .Field(&R::kbid, "kbid")
        .Field(&R::btrace, "btrace")
        .Field(&R::wstring, "wstring");
}

}  // namespace Orvex::Rpt
