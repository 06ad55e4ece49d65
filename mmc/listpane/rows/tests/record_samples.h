// Filled records of every report kind and member-wise equality, shared by the tests.
#pragma once

#include "basalt/opl/qb_objects.h"
#include "listrows/report_records.h"

#include <cstdint>
#include <tuple>

namespace listrows_test {

using namespace Orvex::Rpt;

// std::tie yields references, not copies, so the tuple is valid only while the record lives. A
// member missing from its list is ignored by Same, so a new record member has to be added here
// too.
inline auto Fields(const TaskRecord& r) {
    return std::tie(r.status, r.start_time, r.completion_time, r.ptid, r.rtid, r.name, r.state,
                    r.type, r.category, r.run_as_user, r.severity);
}
inline auto Fields(const TaskStatistics& r) { return std::tie(r.rtid, r.data); }
inline auto Fields(const TaskSettings& r) { return std::tie(r.rtid, r.data); }
inline auto Fields(const HistTaskSettings& r) { return std::tie(r.rtid, r.time, r.data); }
inline auto Fields(const TaskDetailRecord& r) {
    return std::tie(r.severity, r.username, r.hostname, r.evttime, r.evttype, r.objtype, r.packtype,
                    r.objname, r.virname, r.virtype, r.virdanger, r.vircertainty, r.errcode,
                    r.reason, r.execcmd, r.subsys, r.kbid, r.tm_protocol, r.tm_direction,
                    r.mail_sender, r.mail_recipients, r.mail_server, r.process_name, r.pid);
}
inline auto Fields(const AuditRecord& r) {
    return std::tie(r.severity, r.username, r.host, r.block_till, r.evttime, r.evttype, r.srctype,
                    r.section, r.reason, r.task_name, r.objname, r.task_state, r.task_state_prev,
                    r.errcode, r.storage_operation, r.kbid, r.btrace, r.wstring);
}
inline auto Fields(const qb::object& o) {
    return std::tie(o.uuid, o.path, o.name, o.virname, o.virtype, o.level, o.time, o.size, o.status,
                    o.sent, o.user);
}

// The row id belongs to the base class and is not part of Fields, so it is compared separately.
// Strings and byte vectors compare by content.
template <class R>
bool Same(const R& a, const R& b) {
    return a.rowid() == b.rowid() && Fields(a) == Fields(b);
}

// The bytes from the top are year (two bytes), month, day, hour, minute, second and a zero: 07EA
// is 2026, 0C is 12, 16 is 22, 10 is 16, 0F is 15, 0E is 14. Later times are larger numbers.
// Adding a small n touches the lowest byte only, so the second stays 14.
constexpr long long kPacked = 0x07EA0C16100F0E00;  // 2026-12-22 16:15:14

// A record of each kind with every member away from its default; n varies the values.
template <class R>
R Sample(int n);

template <>
inline TaskRecord Sample<TaskRecord>(int n) {
    TaskRecord r;
    // Row ids start at 10 here and at 20, 30 and so on up to 70 for the other kinds, so they stay
    // distinct between kinds for n from 0 to 9.
    r.set_rowid(10 + n);
    r.status = 3 + n;
    r.start_time = kPacked + n;
    // n == 0 gives a run without a completion time, so the -1 marker is covered as well as a real
    // time.
    r.completion_time = n == 0 ? -1 : kPacked + 100;
    // The last GUID group has eleven zeros plus n, so n must be a single digit for the text to
    // keep its twelve digits.
    r.ptid = L"{6f1e0a52-3c1b-4d0e-9b8f-00000000000" + std::to_wstring(n) + L"}";
    // The statistics and settings samples build the same text, so samples of equal n belong to one
    // run.
    r.rtid = L"run-" + std::to_wstring(n);
    r.name = L"Проверка по требованию";
    r.state = 12;
    r.type = 8193;
    r.category = 2;
    r.run_as_user = L"DOMAIN\\Администратор";
    // Cycles through 1 to 4: n = 3 gives 4 and n = 4 gives 1 again.
    r.severity = 1 + n % 4;
    return r;
}
template <>
inline TaskStatistics Sample<TaskStatistics>(int n) {
    TaskStatistics r;
    r.set_rowid(20 + n);
    r.rtid = L"run-" + std::to_wstring(n);
    // A leading zero byte and values above 0x7F show up any handling of the blob as text or as
    // signed characters. The cast is required because braces reject narrowing from int.
    r.data = {0x00, 0xFF, static_cast<unsigned char>(n), 0x80};
    return r;
}
template <>
inline TaskSettings Sample<TaskSettings>(int n) {
    TaskSettings r;
    r.set_rowid(30 + n);
    r.rtid = L"run-" + std::to_wstring(n);
    r.data = {0x7F, static_cast<unsigned char>(n)};
    return r;
}
template <>
inline HistTaskSettings Sample<HistTaskSettings>(int n) {
    HistTaskSettings r;
    r.set_rowid(40 + n);
    // Fixed on purpose of the table's shape: several versions may share one run id, and time and
    // row id tell them apart.
    r.rtid = L"run-1";
    r.time = n == 0 ? -1 : kPacked + n;
    // The length follows n: 0 gives an empty blob and 2 gives six bytes. Parentheses matter, since
    // braces would make a list of two elements.
    r.data = std::vector<unsigned char>(static_cast<std::size_t>(n) * 3, 0xA5);
    return r;
}
template <>
inline TaskDetailRecord Sample<TaskDetailRecord>(int n) {
    TaskDetailRecord r;
    r.set_rowid(50 + n);
    r.severity = 2;
    r.username = L"user" + std::to_wstring(n);
    r.hostname = L"СЕРВЕР-1";
    r.evttime = n == 0 ? -1 : kPacked;
    r.evttype = 0x2001 + n;
    r.objtype = 4;
    r.packtype = L"zip";
    r.objname = L"C:\\temp\\eicar.com";
    r.virname = L"EICAR-Test-File";
    r.virtype = 1;
    r.virdanger = 2;
    r.vircertainty = 3;
    // Going through a signed 32-bit type gives -2147024891 whether long has 32 or 64 bits;
    // assigning the unsigned constant directly would give a positive number with a 64-bit long.
    r.errcode = static_cast<std::int32_t>(0x80070005u);  // an HRESULT as a 32-bit long
    r.reason = 7;
    r.execcmd = L"cmd /c echo";
    r.subsys = 0x11;
    r.kbid = L"KB123";
    r.tm_protocol = 257;
    r.tm_direction = 2;
    r.mail_sender = L"a@example.test";
    r.mail_recipients = L"b@example.test;c@example.test";
    r.mail_server = L"mail.example.test";
    r.process_name = L"svchost.exe";
    r.pid = 4242 + n;
    return r;
}
template <>
inline AuditRecord Sample<AuditRecord>(int n) {
    AuditRecord r;
    r.set_rowid(60 + n);
    r.severity = 4;
    r.username = L"Оператор";
    r.host = L"host-" + std::to_wstring(n);
    r.block_till = n == 0 ? -1 : kPacked + 1;
    // Replaces the clock reading taken by the constructor; otherwise two samples of the same n
    // could compare unequal.
    r.evttime = kPacked;
    r.evttype = 12 + n;
    r.srctype = 3;
    r.section = 5;
    r.reason = 9;
    r.task_name = L"Обновление баз";
    r.objname = L"object";
    r.task_state = 3;
    r.task_state_prev = 1;
    // All 32 bits set: a path that carries the value as signed 32-bit would see -1, so this checks
    // the unsigned member comes back whole.
    r.errcode = 0xFFFFFFFFu;
    r.storage_operation = 2;
    r.kbid = "KB" + std::to_string(n);
    // kbid and btrace are narrow strings, unlike the other text members, and this one carries a
    // control character inside the text.
    r.btrace = "trace\x01 line";
    r.wstring = L"C:\\journal";
    return r;
}
template <>
inline qb::object Sample<qb::object>(int n) {
    qb::object o;
    o.set_rowid(70 + n);
    o.path = L"C:\\Карантин\\" + std::to_wstring(n);
    o.name = L"a.exe";
    o.virname = L"EICAR-Test-File";
    o.time = kPacked;
    // Above 2147483647, the largest signed 32-bit value, yet within the unsigned range.
    o.size = 4000000000u;
    o.user = L"Пользователь";
    return o;
}

}  // namespace listrows_test
