// The report tables' statement texts, exactly as the service's tables are made and changed.
#include "listrows/report_records.h"
#include "listrows/row_decoders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Orvex::Rpt;

// Pins the statements character by character, so a changed field name, order, key flag or type
// mapping fails here. Integer members appear as int whatever their width, wide and narrow strings
// both as text, and byte vectors as blob.
TEST(ReportSchema, StatementTexts) {
    // Tables() lists the tables in the order the schema's constructor defined them, so the indexes
    // below depend on that order.
    const auto& report = TaskReportSchema::Instance().Tables();
    const auto& detail = TaskDetailReportShema::Instance().Tables();
    const auto& audit = AuditReportSchema::Instance().Tables();
    // Assertions that stop the test, because the table below indexes up to report[3] and a shorter
    // list would be read past its end.
    ASSERT_EQ(report.size(), 4u);
    ASSERT_EQ(detail.size(), 1u);
    ASSERT_EQ(audit.size(), 1u);
    // One entry per table. The four texts share one type, so a swapped pair would still compile;
    // keep them in the order create, insert, update, remove. Two patterns occur: a table with a
    // primary key ends its update and delete in "where rtid=:rtid", a table without one in "where
    // rowid=:rowid".
    const struct {
        const basalt::opl::table_base* table;
        const char* create;
        const char* insert;
        const char* update;
        const char* remove;
    } cases[] = {
        {report[0],
         "create table report (rtid text primary key,ptid text,status int,start_time int,"
         "completion_time int,name text,type int,state int,category int,run_as_user text,"
         "severity int);",
         "insert into report (rtid,ptid,status,start_time,completion_time,name,type,state,"
         "category,run_as_user,severity) values(:rtid,:ptid,:status,:start_time,:completion_time,"
         ":name,:type,:state,:category,:run_as_user,:severity);",
         "update report set rtid=:rtid,ptid=:ptid,status=:status,start_time=:start_time,"
         "completion_time=:completion_time,name=:name,type=:type,state=:state,category=:category,"
         "run_as_user=:run_as_user,severity=:severity where rtid=:rtid;",
         "delete from report where rtid=:rtid;"},
        {report[1], "create table statistics (rtid text primary key,data blob);",
         "insert into statistics (rtid,data) values(:rtid,:data);",
         "update statistics set rtid=:rtid,data=:data where rtid=:rtid;",
         "delete from statistics where rtid=:rtid;"},
        {report[2], "create table settings (rtid text primary key,data blob);",
         "insert into settings (rtid,data) values(:rtid,:data);",
         "update settings set rtid=:rtid,data=:data where rtid=:rtid;",
         "delete from settings where rtid=:rtid;"},
        {report[3], "create table hsettings (rtid text,time int,data blob);",
         "insert into hsettings (rtid,time,data) values(:rtid,:time,:data);",
         "update hsettings set rtid=:rtid,time=:time,data=:data where rowid=:rowid;",
         "delete from hsettings where rowid=:rowid;"},
        {detail[0],
         "create table report (severity int,username text,hostname text,evttime int,evttype int,"
         "objtype int,packtype text,objname text,virname text,virtype int,virdanger int,"
         "vircertainty int,errcode int,reason int,execcmd text,subsys int,kbid text,"
         "tm_protocol int,tm_direction int,mail_sender text,mail_recipients text,mail_server "
         "text,process_name text,pid int);",
         "insert into report (severity,username,hostname,evttime,evttype,objtype,packtype,"
         "objname,virname,virtype,virdanger,vircertainty,errcode,reason,execcmd,subsys,kbid,"
         "tm_protocol,tm_direction,mail_sender,mail_recipients,mail_server,process_name,pid) "
         "values(:severity,:username,:hostname,:evttime,:evttype,:objtype,:packtype,:objname,"
         ":virname,:virtype,:virdanger,:vircertainty,:errcode,:reason,:execcmd,:subsys,:kbid,"
         ":tm_protocol,:tm_direction,:mail_sender,:mail_recipients,:mail_server,:process_name,"
         ":pid);",
         "update report set severity=:severity,username=:username,hostname=:hostname,"
         "evttime=:evttime,evttype=:evttype,objtype=:objtype,packtype=:packtype,objname=:objname,"
         "virname=:virname,virtype=:virtype,virdanger=:virdanger,vircertainty=:vircertainty,"
         "errcode=:errcode,reason=:reason,execcmd=:execcmd,subsys=:subsys,kbid=:kbid,"
         "tm_protocol=:tm_protocol,tm_direction=:tm_direction,mail_sender=:mail_sender,"
         "mail_recipients=:mail_recipients,mail_server=:mail_server,process_name=:process_name,"
         "pid=:pid where rowid=:rowid;",
         "delete from report where rowid=:rowid;"},
        {audit[0],
         "create table report (severity int,username text,host text,block_till int,evttime int,"
         "evttype int,section int,srctype int,objname text,task_state int,task_name text,"
         "task_state_prev int,storage_operation int,errcode int,reason int,kbid text,btrace "
         "text,wstring text);",
         "insert into report (severity,username,host,block_till,evttime,evttype,section,srctype,"
         "objname,task_state,task_name,task_state_prev,storage_operation,errcode,reason,kbid,"
         "btrace,wstring) values(:severity,:username,:host,:block_till,:evttime,:evttype,"
         ":section,:srctype,:objname,:task_state,:task_name,:task_state_prev,:storage_operation,"
         ":errcode,:reason,:kbid,:btrace,:wstring);",
         "update report set severity=:severity,username=:username,host=:host,"
         "block_till=:block_till,evttime=:evttime,evttype=:evttype,section=:section,"
         "srctype=:srctype,objname=:objname,task_state=:task_state,task_name=:task_name,"
         "task_state_prev=:task_state_prev,storage_operation=:storage_operation,"
         "errcode=:errcode,reason=:reason,kbid=:kbid,btrace=:btrace,wstring=:wstring where "
         "rowid=:rowid;",
         "delete from report where rowid=:rowid;"},
    };
    for (const auto& c : cases) {
        // Adds the table name to a failure message. Three of the six tables are called report, so
        // the columns in the printed statement tell which one failed.
        SCOPED_TRACE(c.table->Name());
        EXPECT_EQ(c.table->CreateStatement(), c.create);
        EXPECT_EQ(c.table->InsertStatement(), c.insert);
        // In keyed tables :rtid appears both in the set list and in the condition and is one
        // parameter. An update therefore cannot rename a run: a record changed from run-1 to run-2
        // would look for a row already named run-2.
        EXPECT_EQ(c.table->UpdateStatement(), c.update);
        EXPECT_EQ(c.table->DeleteStatement(), c.remove);
    }
    // The decoders walk the schemas' own mappings.
    EXPECT_EQ(&MappingOf(static_cast<const TaskRecord*>(nullptr)), report[0]);
    // Addresses are compared, not contents: the decoder must use the very object the schema
    // registered, since an equal copy could drift from it. hsettings is the fourth table defined,
    // hence index 3.
    EXPECT_EQ(&MappingOf(static_cast<const HistTaskSettings*>(nullptr)), report[3]);
    EXPECT_EQ(&MappingOf(static_cast<const TaskDetailRecord*>(nullptr)), detail[0]);
    EXPECT_EQ(&MappingOf(static_cast<const AuditRecord*>(nullptr)), audit[0]);
}

// Defaults matter beyond construction: page decoding starts from a fresh record, so a row that
// ends early leaves these values in the remaining members.
TEST(ReportSchema, RecordDefaults) {
    const TaskRecord task;
    // -1 marks a record that has no stored row yet. It comes from the shared base class, so
    // checking it on one record type is enough.
    EXPECT_EQ(task.rowid(), -1);
    EXPECT_EQ(task.status, 6);
    EXPECT_EQ(task.start_time, -1);
    // Both times use -1 for none, because 0 is what a failed conversion of the clock yields.
    EXPECT_EQ(task.completion_time, -1);
    EXPECT_EQ(task.state, 1);
    // The history time follows the same -1 convention as the run times.
    const HistTaskSettings hist;
    EXPECT_EQ(hist.time, -1);
    const TaskDetailRecord detail;
    EXPECT_EQ(detail.evttime, -1);
    EXPECT_EQ(detail.pid, 0);
    const AuditRecord audit;
    // Unlike the other time members, block_till starts at 0 and not at -1.
    EXPECT_EQ(audit.block_till, 0);
    // The current local time packed: a plausible year, byte 0 zero.
    EXPECT_EQ(audit.evttime & 0xFF, 0);
    // Shifting by 48 bits leaves the two year bytes: 0x07EA0C16100F0E00 becomes 0x07EA, which is
    // 2026. This check also catches the value 0 of a failed conversion, which would pass the
    // zero-byte check above. A machine whose clock is set before 2020 fails here.
    EXPECT_GE(audit.evttime >> 48, 2020);
}

}  // namespace
