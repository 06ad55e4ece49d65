// The records of the report tables (task runs, the events of one run, the audit journal, the
// statistics and settings of a run and the history of a task's settings) and the schemas that
// bind them to their tables.
#pragma once

#include "basalt/opl/dstypes.h"
#include "basalt/opl/schema.h"

#include <string>
#include <vector>

namespace Orvex::Rpt {

// One run of a task.
struct TaskRecord : basalt::opl::persistent {
    long status = 6;            // 6: no errors
    long long start_time = -1;  // packed local date-time; -1 none
    long long completion_time = -1;
    std::wstring ptid;  // the task's persistent id as GUID text
    std::wstring rtid;  // the run's own id, the key of its statistics and settings
    std::wstring name;
    long state = 1;
    long type = 0;
    long category = 0;
    std::wstring run_as_user;
    long severity = 0;
};

// The serialized statistics of one run.
struct TaskStatistics : basalt::opl::persistent {
    std::wstring rtid;
    std::vector<unsigned char> data;
};

// The serialized settings of one run.
struct TaskSettings : basalt::opl::persistent {
    std::wstring rtid;
    std::vector<unsigned char> data;
};

// One version of a task's settings, in their report form.
struct HistTaskSettings : basalt::opl::persistent {
    std::wstring rtid;
    long long time = -1;  // packed local date-time the settings took effect
    std::vector<unsigned char> data;
};

// One event of one task run.
struct TaskDetailRecord : basalt::opl::persistent {
    long severity = 0;
    std::wstring username;
    std::wstring hostname;
    long long evttime = -1;
    long evttype = 0;
    long objtype = 0;
    std::wstring packtype;
    std::wstring objname;
    std::wstring virname;
    long virtype = 0;
    long virdanger = 0;
    long vircertainty = 0;
    long errcode = 0;
    long reason = 0;
    std::wstring execcmd;
    long subsys = 0;
    std::wstring kbid;
    long tm_protocol = 0;
    long tm_direction = 0;
    std::wstring mail_sender;
    std::wstring mail_recipients;
    std::wstring mail_server;
    std::wstring process_name;
    long pid = 0;
};

// One record of the audit journal.
struct AuditRecord : basalt::opl::persistent {
    // evttime is the current local time packed (0 when it cannot be converted).
    AuditRecord();

    int severity = 0;
    std::wstring username;
    std::wstring host;
    long long block_till = 0;
    long long evttime;
    long evttype = 0;
    long srctype = 0;
    long section = 0;
    long reason = 0;
    std::wstring task_name;
    std::wstring objname;
    long task_state = 0;
    long task_state_prev = 0;
    unsigned long errcode = 0;
    long storage_operation = 0;
    std::string kbid;
    std::string btrace;
    std::wstring wstring;
};

// Tables "report", "statistics", "settings" and "hsettings" of the task reports.
class TaskReportSchema : public basalt::opl::schema<TaskReportSchema> {
public:
    static const TaskReportSchema& Instance();

private:
    TaskReportSchema();
};

// Table "report" of the events of one run.
class TaskDetailReportShema : public basalt::opl::schema<TaskDetailReportShema> {
public:
    static const TaskDetailReportShema& Instance();

private:
    TaskDetailReportShema();
};

// Table "report" of the audit journal.
class AuditReportSchema : public basalt::opl::schema<AuditReportSchema> {
public:
    static const AuditReportSchema& Instance();

private:
    AuditReportSchema();
};

}  // namespace Orvex::Rpt
