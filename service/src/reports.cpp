/*
 * Keeps task runs, run events and audit entries in three SQLite databases attached to the
 * service's connection and shows them through COM report objects. The write functions store
 * records by way of the schema mappings; ReportManager parses a query and makes a Report, which
 * reads the rows back as VARIANT arrays and remembers where its reads ended. These objects share
 * the connection and mutex given in ReportAccess and lock before using the database, while the
 * free functions take no lock themselves. AttachReports has to run first, since the SQL names the
 * attached databases.
 */
#include "reports.h"

#include "records.h"
#include "storage_query.h"
#include "with_blanket.h"

#include "basalt/opl/variant_rows.h"
#include "blgate/qb_storage.h"
#include "listrows/report_records.h"
#include "listrows/row_decoders.h"

#include "com/bstr_text.h"
#include "com/dispatch.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/safearray.h"
#include "com/security.h"
#include "kernel/text_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

namespace Orvex::Service::detail {

namespace {

using basalt::opl::detail::persistent_accessor;

// The most rows one range request returns.
constexpr LONG kMaxRange = 10'000;

// The null pointer only carries the type, by which overload resolution picks the mapping.
template <class R>
const auto& MappingFor() {
    return Rpt::MappingOf(static_cast<const R*>(nullptr));
}

// Text that does not convert becomes an empty string rather than an error.
std::string Utf8(const std::wstring& text) { return platform::WideToUtf8(text).value_or(""); }
bool IsAscii(std::string_view text) {
    // The cast is needed where char is signed: a byte such as 0xD0 would be negative there and
    // pass as smaller than 0x80.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
std::wstring Wide(const std::string& text) {
    // Most stored texts are empty or plain ASCII, which widen byte by byte.
    if (IsAscii(text)) return std::wstring(text.begin(), text.end());
    // Stored bytes that are not valid UTF-8 read as an empty text, so one bad value does not cost
    // the whole row.
    return platform::Utf8ToWide(text).value_or(L"");
}

// Binds each visited member to the next parameter, in column order.
template <class V, class T>
class BindValue : public basalt::opl::typed_value<T> {
public:
    // V derives from BindValue<V, T>, so the downcast reaches the one Put template that serves
    // every member type. The column name is ignored: position alone ties a member to its parameter
    // or column.
    void Visit(const char*, T& member) override { static_cast<V&>(*this).Put(member); }
};

// Has one BindValue base for each member type it handles. SQLite numbers parameters from 1, and
// each Put moves on by one, so a field's place in the mapping is its parameter number.
template <class R>
class Binder : public basalt::opl::typed_link<R>,
               public BindValue<Binder<R>, int>,
               public BindValue<Binder<R>, long>,
               public BindValue<Binder<R>, unsigned long>,
               public BindValue<Binder<R>, long long>,
               public BindValue<Binder<R>, std::string>,
               public BindValue<Binder<R>, std::wstring>,
               public BindValue<Binder<R>, std::vector<unsigned char>> {
public:
    Binder(R& record, Statement& statement)
        : basalt::opl::typed_link<R>(&record), statement_(statement) {}
    template <class T>
    void Put(const T& member) {
        if constexpr (std::is_same_v<T, std::wstring>) {
            statement_.Bind(index_++, std::string_view(Utf8(member)));
        } else if constexpr (std::is_same_v<T, std::string>) {
            statement_.Bind(index_++, std::string_view(member));
        } else if constexpr (std::is_same_v<T, std::vector<unsigned char>>) {
            statement_.Bind(index_++, member);
        } else {
            statement_.Bind(index_++, static_cast<std::int64_t>(member));
        }
    }

private:
    Statement& statement_;
    int index_ = 1;
};

// Reads each visited member from the next column, after the row id in column 0.
template <class R>
class Reader : public basalt::opl::typed_link<R>,
               public BindValue<Reader<R>, int>,
               public BindValue<Reader<R>, long>,
               public BindValue<Reader<R>, unsigned long>,
               public BindValue<Reader<R>, long long>,
               public BindValue<Reader<R>, std::string>,
               public BindValue<Reader<R>, std::wstring>,
               public BindValue<Reader<R>, std::vector<unsigned char>> {
public:
    Reader(R& record, const Statement& statement)
        : basalt::opl::typed_link<R>(&record), statement_(statement) {}
    template <class T>
    void Put(T& member) {
        const int column = column_++;
        if constexpr (std::is_same_v<T, std::wstring>) {
            member = Wide(statement_.Text(column));
        } else if constexpr (std::is_same_v<T, std::string>) {
            member = statement_.Text(column);
        } else if constexpr (std::is_same_v<T, std::vector<unsigned char>>) {
            member = statement_.Blob(column);
        } else {
            member = static_cast<T>(statement_.Int(column));
        }
    }

private:
    const Statement& statement_;
    int column_ = 1;
};

// Parameters are bound in the order of mapping.Fields(), which must be the order in which
// InsertStatementFor lists them. The record is not const because visitors take mutable references;
// Binder only reads it.
template <class R>
void Insert(Database& db, const char* prefix, R& record) {
    const auto& mapping = MappingFor<R>();
    auto s = db.Prepare(mapping.InsertStatementFor(prefix).c_str());
    Binder<R> binder(record, s);
    for (const auto& field : mapping.Fields()) field->Accept(binder);
    s.Run();
}

// For a mapping named report with fields a and b and prefix audit this gives "select rowid,a,b
// from audit.report". The extra text goes behind the record's columns, so the positions Reader
// counts on do not move; it has to bring its own leading comma.
template <class R>
std::string SelectText(const char* prefix, const std::string& extra = {}) {
    const auto& mapping = MappingFor<R>();
    std::string text = "select rowid";
    for (const auto& field : mapping.Fields()) text.append(",").append(field->Name());
    return text + extra + " from " + prefix + "." + mapping.Name();
}

template <class R>
R ReadRecord(const Statement& s) {
    R record;
    Reader<R> reader(record, s);
    for (const auto& field : MappingFor<R>().Fields()) field->Accept(reader);
    // The row id is not one of the mapped fields, so no visitor sets it.
    persistent_accessor::SetRowId(record, s.Int(0));
    return record;
}

// Built once per record type, in the order SelectText lists the columns; KeyColumn depends on
// that. The views point at the names the mapping holds, not at copies.
template <class R>
const std::vector<std::string_view>& ColumnsOf() {
    static const std::vector<std::string_view> columns = [] {
        std::vector<std::string_view> names;
        for (const auto& field : MappingFor<R>().Fields()) names.emplace_back(field->Name());
        return names;
    }();
    return columns;
}

// Asks the attached database's own catalogue. A schema name cannot be a parameter and is pasted
// into the text, so prefix must be one of the fixed names used here.
bool HasTable(Database& db, const char* prefix) {
    return db
        .Prepare((std::string("select 1 from ") + prefix +
                  ".sqlite_master where type='table' and name='report'")
                     .c_str())
        .Step();
}

// Binds the filter's values from index on, in the order the query lists them; each is either a
// whole number or text.
void BindParams(Statement& s, const StorageQuery& query, int index) {
    for (const auto& param : query.params) {
        if (const auto* number = std::get_if<std::int64_t>(&param)) {
            s.Bind(index++, *number);
        } else {
            s.Bind(index++, std::string_view(std::get<std::string>(param)));
        }
    }
}

HRESULT RowsToVariant(std::vector<platform::unique_variant>& rows, VARIANT* out) {
    platform::safearray_builder builder;
    if (FAILED(builder.create(VT_VARIANT, rows.size()))) return E_OUTOFMEMORY;
    auto* const slots = builder.data<VARIANT>();
    // release() hands the content to the array's slot and leaves the row empty, so it is not freed
    // twice.
    for (std::size_t i = 0; i < rows.size(); ++i) slots[i] = rows[i].release();
    return builder.move_into(out);
}

template <class R>
HRESULT AppendRow(const R& record, std::vector<platform::unique_variant>& rows) {
    platform::unique_variant row;
    if (!Rpt::RecordToRow(record, row.get())) return E_FAIL;
    rows.push_back(std::move(row));
    return S_OK;
}

// The member kinds of a record's columns in column order, taken once through the visitors.
template <class R>
class ColumnKinds : public basalt::opl::typed_link<R>,
                    public basalt::opl::detail::value_extractor<ColumnKinds<R>> {
public:
    // Visits the fields of a sample record just to learn their types; Apply ignores the values.
    // The kinds end up in the order of the mapping's fields.
    ColumnKinds() : basalt::opl::typed_link<R>(&sample_) { MappingFor<R>().VisitFields(*this); }
    template <class T>
    void Apply(const char*, T&) {
        kinds.push_back(basalt::opl::detail::KindOf<T>());
    }
    std::vector<basalt::opl::detail::member_kind> kinds;

private:
    R sample_;
};

// Element forms of the row converter's scalar kinds.
template <class T>
void PutScalar(VARIANT& slot, VARTYPE vt, T value) {
    // Copies the value's bytes to the start of the VARIANT's union, where its scalar members
    // begin. Nothing is converted: a 64-bit integer stored as VT_R8 keeps its integer bits, so row
    // id 5 is not the double 5.0, and a reader has to take it back as an integer.
    slot.vt = vt;
    std::memcpy(&slot.llVal, &value, sizeof value);
}
template <class Wide, class T>
void PutNarrowed(VARIANT& slot, VARTYPE vt, T value) {
    // 3,000,000,000 fits a ULONG but not a LONG and would throw as VT_I4. AppendStatementRow
    // catches the _com_error and returns E_FAIL instead of a cut-off number.
    if (value < std::numeric_limits<Wide>::min() || value > std::numeric_limits<Wide>::max()) {
        _com_issue_error(DISP_E_OVERFLOW);
    }
    PutScalar(slot, vt, static_cast<Wide>(value));
}
void PutText(VARIANT& slot, std::wstring_view text) {
    // The slot is marked as VT_BSTR only once the copy exists, so a failure leaves no slot that
    // claims a string it does not have.
    BSTR copy = platform::CopyToBstr(text);
    if (copy == nullptr) _com_issue_error(E_OUTOFMEMORY);
    slot.vt = VT_BSTR;
    slot.bstrVal = copy;
}
// Any other form, through the converter itself.
template <class T>
void PutConverted(VARIANT& slot, const T& value) {
    // Makes a row of one element with the converter and moves that element out, so the form is the
    // converter's own.
    basalt::opl::variant_row one;
    basalt::opl::detail::PutValue(one, value);
    slot = one.front().release();
}

// The row RecordToRow makes of the record ReadRecord reads from the statement's row, made
// straight from the columns into the row's array.
template <class R>
HRESULT AppendStatementRow(const Statement& s, std::vector<platform::unique_variant>& rows) {
    using basalt::opl::detail::member_kind;
    // Taken on the first row of each record type and shared by later calls.
    static const ColumnKinds<R> columns;
    try {
        platform::safearray_builder builder;
        // One slot more than the record has columns, for the row id in front.
        if (FAILED(builder.create(VT_VARIANT, columns.kinds.size() + 1))) return E_OUTOFMEMORY;
        VARIANT* slot = builder.data<VARIANT>();
        PutScalar(*slot++, VT_R8, static_cast<long long>(s.Int(0)));
        int column = 1;
        for (const member_kind kind : columns.kinds) {
            // Column and slot numbers run together: row id at 0, the first field at 1.
            const int at = column++;
            VARIANT& to = *slot++;
            switch (kind) {
                case member_kind::kChar:
                    PutScalar(to, VT_I1, static_cast<char>(s.Int(at)));
                    break;
                case member_kind::kUChar:
                    PutScalar(to, VT_UI1, static_cast<unsigned char>(s.Int(at)));
                    break;
                case member_kind::kShort:
                    PutScalar(to, VT_I2, static_cast<short>(s.Int(at)));
                    break;
                case member_kind::kUShort:
                    PutScalar(to, VT_UI2, static_cast<unsigned short>(s.Int(at)));
                    break;
                case member_kind::kInt:
                // Booleans travel as VT_INT, like whole numbers, not as VT_BOOL.
                case member_kind::kBool:
                    PutScalar(to, VT_INT, static_cast<int>(s.Int(at)));
                    break;
                case member_kind::kUInt:
                    PutScalar(to, VT_UINT, static_cast<unsigned int>(s.Int(at)));
                    break;
                case member_kind::kLong:
                    // long is 64 bits wide here but travels as VT_I4.
                    PutNarrowed<LONG>(to, VT_I4, static_cast<long>(s.Int(at)));
                    break;
                case member_kind::kULong:
                    // A negative stored number turns into a huge unsigned one in the cast and is
                    // then refused by the range check.
                    PutNarrowed<ULONG>(to, VT_UI4, static_cast<unsigned long>(s.Int(at)));
                    break;
                case member_kind::kLongLong:
                    PutScalar(to, VT_R8, static_cast<long long>(s.Int(at)));
                    break;
                case member_kind::kULongLong:
                    PutScalar(to, VT_R8, static_cast<unsigned long long>(s.Int(at)));
                    break;
                case member_kind::kString: {
                    // The text up to its first NUL in the ANSI code page, which keeps ASCII.
                    const std::string text = s.Text(at);
                    const std::string_view shown(text.c_str());
                    if (IsAscii(shown)) {
                        PutText(to, std::wstring(shown.begin(), shown.end()));
                    } else {
                        PutConverted(to, text);
                    }
                    break;
                }
                case member_kind::kWString:
                    PutText(to, Wide(s.Text(at)));
                    break;
                case member_kind::kChars: {
                    const std::vector<unsigned char> bytes = s.Blob(at);
                    PutConverted(to, std::vector<char>(bytes.begin(), bytes.end()));
                    break;
                }
                case member_kind::kBytes:
                    PutConverted(to, s.Blob(at));
                    break;
            }
        }
        // The row joins rows only when it is complete, so a failure on the way leaves the earlier
        // rows as they were.
        platform::unique_variant made;
        if (FAILED(builder.move_into(made.get()))) return E_FAIL;
        rows.push_back(std::move(made));
        return S_OK;
    } catch (const _com_error&) {
        // Only COM errors end here; std::bad_alloc and DatabaseError go on to Guarded, which has
        // its own results for them.
        return E_FAIL;
    }
}

template <class I>
using StoreObject =
    WithBlanket<platform::TableOnlyDispatch<platform::RefCounted<I, IClientSecurity>>>;

// The lists one report object shows.
enum class ReportKind { TaskRuns, RunEvents, Audit };

// One list with one query. The kind picks the database and the record type, and run matters only
// for RunEvents. Task runs are read by ids, through GetSummary and GetData; run events and audit
// entries by position, through GetRecords. The methods check their arguments first and do their
// database work inside Guarded.
class Report final : public StoreObject<BLGate::IReport> {
public:
    Report(ReportAccess access, ReportKind kind, StorageQuery query, std::string run)
        : access_(std::move(access)), kind_(kind), query_(std::move(query)), run_(std::move(run)) {}

    HRESULT GetCount(LONG* count) noexcept override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return Guarded([&] {
            std::string sql = std::string("select count(*) from ") + Prefix() + ".report";
            auto s = access_.db->Prepare((sql + Where()).c_str());
            Bind(s);
            // A count query always has exactly one row, so the result of Step is not tested. The
            // number is then capped at 0x7FFFFFFF, the largest LONG.
            s.Step();
            *count = static_cast<LONG>(std::min<std::int64_t>(s.Int(0), 0x7FFFFFFF));
            return S_OK;
        });
    }
    // Rows from first in the query's order. A read that starts where an earlier one ended
    // goes on from that one's last row by its key, while the databases are unchanged since;
    // any other read skips rows up to first.
    HRESULT GetRecords(LONG first, LONG count, VARIANT* records) noexcept override {
        if (records == nullptr) return E_POINTER;
        VariantInit(records);
        if (first < 0 || count < 0 || kind_ == ReportKind::TaskRuns) return E_INVALIDARG;
        return Guarded([&] {
            // A request for 50,000 rows gets at most 10,000; the caller goes on at first plus the
            // number of rows it received.
            Page page(std::min(count, kMaxRange));
            const auto stamp = Stamp();
            // An added or deleted row shifts the positions behind it, so a mark for position 100
            // may no longer follow 100 rows. A change anywhere on this connection drops the marks
            // too, which costs no more than one read by offset.
            if (stamp != stamp_) {
                marks_.clear();
                stamp_ = stamp;
            }
            const auto mark = std::find_if(marks_.begin(), marks_.end(),
                                           [&](const Mark& m) { return m.next == first; });
            if (first > 0 && mark != marks_.end()) {
                // Copied, so that the position being read from does not depend on what happens to
                // marks_.
                const Mark from = *mark;
                RETURN_IF_FAILED(ReadAfter(from, page));
            } else {
                auto s = access_.db->Prepare(
                    (Select() + Where() + Order() + " limit ? offset ?").c_str());
                // Bind returns the first free index: with a run and two filter values these take 1
                // to 3, the limit becomes 4 and the offset 5.
                const int next = Bind(s);
                s.Bind(next, static_cast<std::int64_t>(page.wanted));
                s.Bind(next + 1, static_cast<std::int64_t>(first));
                RETURN_IF_FAILED(ReadRows(s, page));
            }
            // After rows 0 to 99 the mark says 100, so a read from 100 finds it. No mark is kept
            // when no row came back or the last one had no usable key.
            const std::int64_t next = static_cast<std::int64_t>(first) + page.rows.size();
            if (page.last && next <= 0x7FFFFFFF)
                Remember(Mark{static_cast<LONG>(next), *page.last});
            return RowsToVariant(page.rows, records);
        });
    }
    HRESULT Clear() noexcept override {
        if (kind_ == ReportKind::RunEvents) return E_INVALIDARG;
        return Guarded([&] {
            Transaction transaction(*access_.db);
            if (kind_ == ReportKind::Audit) {
                // The entry about the clearing is written after the delete and in the same
                // transaction. In the other order it would be deleted with the rest; this way the
                // cleared journal holds that one row.
                access_.db->Execute("delete from audit.report");
                AuditEntry cleared;
                cleared.type = kAuditJournalCleared;
                WriteAudit(*access_.db, cleared);
            } else {
                // The ids are collected before anything is deleted, so the select is not still
                // stepping through a table that changes under it. DeleteRuns keeps the runs in
                // progress, so the list may not be empty afterwards.
                std::vector<long long> ids;
                auto s = access_.db->Prepare("select rowid from taskruns.report");
                while (s.Step()) ids.push_back(s.Int(0));
                DeleteRuns(ids);
            }
            transaction.Commit();
            return S_OK;
        });
    }
    HRESULT DeleteRecords(VARIANT request) noexcept override {
        std::vector<long long> ids;
        long long single = 0;
        // A request is either one row id or an array of them, tried in that order. An empty array
        // is refused as an invalid argument.
        if (basalt::opl::VariantToRowId(request, single)) {
            ids.push_back(single);
        } else if (!basalt::opl::VariantToRowIds(request, ids) || ids.empty()) {
            return E_INVALIDARG;
        }
        return Guarded([&] {
            Transaction transaction(*access_.db);
            // A run has rows in several tables and goes through DeleteRuns; events and audit
            // entries are single rows. An id without a row is no error, as its delete simply
            // matches nothing.
            if (kind_ == ReportKind::TaskRuns) {
                DeleteRuns(ids);
            } else {
                for (const long long id : ids) {
                    access_.db
                        ->Prepare(kind_ == ReportKind::Audit
                                      ? "delete from audit.report where rowid=?"
                                      : "delete from runevents.report where rowid=?")
                        .Bind(1, static_cast<std::int64_t>(id))
                        .Run();
                }
            }
            transaction.Commit();
            return S_OK;
        });
    }
    // The task runs' rows of the ids, in the request's order; ids without a row are left out.
    HRESULT GetData(VARIANT request, VARIANT* data) noexcept override {
        if (data == nullptr) return E_POINTER;
        VariantInit(data);
        if (kind_ != ReportKind::TaskRuns) return E_INVALIDARG;
        std::vector<long long> ids;
        if (!basalt::opl::VariantToRowIds(request, ids) || ids.empty()) return E_INVALIDARG;
        return Guarded([&] {
            std::unordered_map<long long, Rpt::TaskRecord> found;
            const std::string sql = SelectText<Rpt::TaskRecord>("taskruns") + " where rowid=?";
            for (const long long id : ids) {
                auto s = access_.db->Prepare(sql.c_str());
                s.Bind(1, static_cast<std::int64_t>(id));
                if (s.Step()) found.emplace(id, ReadRecord<Rpt::TaskRecord>(s));
            }
            std::vector<platform::unique_variant> rows;
            // Goes by the request rather than by the map, which keeps the caller's order; an id
            // asked for twice gives two rows.
            for (const long long id : ids) {
                const auto at = found.find(id);
                if (at == found.end()) continue;
                RETURN_IF_FAILED(AppendRow(at->second, rows));
            }
            return RowsToVariant(rows, data);
        });
    }
    // The task runs' row ids in the query's order.
    HRESULT GetSummary(VARIANT* summary) noexcept override {
        if (summary == nullptr) return E_POINTER;
        VariantInit(summary);
        if (kind_ != ReportKind::TaskRuns) return E_INVALIDARG;
        return Guarded([&] {
            std::vector<long long> ids;
            // Only the ids are read here; a caller passes the ones it wants to show to GetData.
            auto s = access_.db->Prepare(
                (std::string("select rowid from taskruns.report") + Where() + Order()).c_str());
            Bind(s);
            while (s.Step()) ids.push_back(s.Int(0));
            platform::safearray_builder builder;
            if (FAILED(builder.create(VT_VARIANT, ids.size()))) return E_OUTOFMEMORY;
            auto* const slots = builder.data<VARIANT>();
            for (std::size_t i = 0; i < ids.size(); ++i)
                basalt::opl::RowIdToVariant(ids[i], &slots[i]);
            return builder.move_into(summary);
        });
    }

    const std::string& Run() const noexcept { return run_; }

private:
    const char* Prefix() const {
        switch (kind_) {
            case ReportKind::TaskRuns:
                return "taskruns";
            case ReportKind::RunEvents:
                return "runevents";
            default:
                return "audit";
        }
    }
    // The where clause of the run, the filter and then the condition.
    std::string Where(const std::string& condition = {}) const {
        // With a run, the filter severity=? and the condition rowid>? this gives " where rtid=?
        // and (severity=?) and rowid>?". The parentheses keep an "or" in the filter from reaching
        // past the run. Values must be bound in the same order: run, filter, condition.
        std::string where;
        if (kind_ == ReportKind::RunEvents) where = "rtid=?";
        if (!query_.where.empty()) {
            where += (where.empty() ? "(" : " and (") + query_.where + ")";
        }
        if (!condition.empty()) where += (where.empty() ? "" : " and ") + condition;
        return where.empty() ? where : " where " + where;
    }
    // ReadAfter builds its own orders from the key and the direction; they must agree with this
    // one, or a read that continues would skip or repeat rows.
    std::string Order() const {
        return " order by " + (query_.order.empty() ? std::string("rowid") : query_.order);
    }
    // Binds the where clause's parameters; the next free index.
    int Bind(Statement& s) const {
        int index = 1;
        if (kind_ == ReportKind::RunEvents) s.Bind(index++, std::string_view(run_));
        BindParams(s, query_, index);
        return index + static_cast<int>(query_.params.size());
    }
    // A value of the sorting's key column as stored.
    using KeyValue =
        std::variant<std::monostate, std::int64_t, std::string, std::vector<unsigned char>>;
    // A row in the query's order: its key value (none without sorting) and rowid.
    struct Position {
        // std::monostate stands both for a report without sorting and for a row whose key is NULL;
        // ReadAfter tells them apart by whether the query has a key.
        KeyValue key;
        long long rowid = 0;
    };
    // Where a read ended: the position of the next row and the last row read.
    struct Mark {
        LONG next = 0;
        Position last;
    };
    // The rows one read returns, and the position of its last row when it has a usable one.
    struct Page {
        explicit Page(LONG count) : wanted(count) {}
        LONG wanted;
        std::vector<platform::unique_variant> rows;
        std::optional<Position> last;
    };
    // The most marks a report keeps.
    static constexpr std::size_t kMaxMarks = 16;

    // Changes to the databases: rows this connection changed, and commits of other connections
    // to the report's database.
    std::pair<std::int64_t, std::int64_t> Stamp() {
        // SQLite's data_version changes when another connection commits but not for this
        // connection's own changes, so the total of changed rows is needed beside it.
        auto s = access_.db->Prepare((std::string("pragma ") + Prefix() + ".data_version").c_str());
        s.Step();
        return {sqlite3_total_changes64(access_.db->handle()), s.Int(0)};
    }
    void Remember(const Mark& mark) {
        // A mark for the same position is replaced, and the new one goes to the end. The vector is
        // thus ordered by age, and with 16 marks kept the first is the one to drop.
        std::erase_if(marks_, [&](const Mark& m) { return m.next == mark.next; });
        if (marks_.size() == kMaxMarks) marks_.erase(marks_.begin());
        marks_.push_back(mark);
    }
    // The select list: rowid, the record's columns, then the type of the key column.
    std::string Select() const {
        return kind_ == ReportKind::Audit ? SelectText<Rpt::AuditRecord>(Prefix(), Extra())
                                          : SelectText<Rpt::TaskDetailRecord>(Prefix(), Extra());
    }
    std::string Extra() const {
        // SQLite stores a type with each value, not just with the column, so the type has to be
        // asked for row by row.
        return query_.key.empty() ? std::string() : ",typeof(" + query_.key + ")";
    }
    // The column of the key's value in Select; -1 without sorting.
    int KeyColumn() const {
        if (query_.key.empty()) return -1;
        const auto& columns = kind_ == ReportKind::Audit ? ColumnsOf<Rpt::AuditRecord>()
                                                         : ColumnsOf<Rpt::TaskDetailRecord>();
        const auto at = std::find(columns.begin(), columns.end(), query_.key);
        // Column 0 is the row id, so a key that is the second of the record's columns is column 2.
        // The key has to be one of the names in the list; the end of the list would give the type
        // column's number.
        return 1 + static_cast<int>(at - columns.begin());
    }
    int TypeColumn() const {
        const auto& columns = kind_ == ReportKind::Audit ? ColumnsOf<Rpt::AuditRecord>()
                                                         : ColumnsOf<Rpt::TaskDetailRecord>();
        // Directly behind the record's columns: with nine of them, column 10. Select has this
        // column only when the query has a key.
        return 1 + static_cast<int>(columns.size());
    }
    // Appends the statement's rows to page, up to the rows it wants, noting the last one's
    // position; a key of a type the store does not seek by leaves no position.
    HRESULT ReadRows(Statement& s, Page& page) const {
        const int key = KeyColumn();
        // The count is tested before Step, so a full page does not step onto one more row.
        while (static_cast<LONG>(page.rows.size()) < page.wanted && s.Step()) {
            const HRESULT hr = kind_ == ReportKind::Audit
                                   ? AppendStatementRow<Rpt::AuditRecord>(s, page.rows)
                                   : AppendStatementRow<Rpt::TaskDetailRecord>(s, page.rows);
            if (FAILED(hr)) return hr;
            // Cleared for each row, so a last row without a usable key does not leave the position
            // of the row before it. A read continuing from there would return the last row again.
            page.last.reset();
            Position at;
            at.rowid = s.Int(0);
            if (key >= 0) {
                const std::string type = s.Text(TypeColumn());
                if (type == "integer") {
                    at.key = s.Int(key);
                } else if (type == "text") {
                    at.key = s.Text(key);
                } else if (type == "blob") {
                    at.key = s.Blob(key);
                } else if (type != "null") {
                    // What is left is a floating-point key. The row is returned, but no position
                    // is kept, so the next read goes by offset.
                    continue;
                }
            }
            page.last = std::move(at);
        }
        return S_OK;
    }
    // Binds nothing for std::monostate; ReadAfter asks for a key only in ranges made from a key
    // that is not NULL.
    static void BindKey(Statement& s, int index, const KeyValue& key) {
        if (const auto* number = std::get_if<std::int64_t>(&key)) {
            s.Bind(index, *number);
        } else if (const auto* text = std::get_if<std::string>(&key)) {
            s.Bind(index, std::string_view(*text));
        } else if (const auto* blob = std::get_if<std::vector<unsigned char>>(&key)) {
            s.Bind(index, *blob);
        }
    }
    // The rows after the mark's last row, read as the ranges of the order that follow it: rows
    // of the same key with later rowids, rows of later keys, and the rows without a key when
    // they sort last.
    HRESULT ReadAfter(const Mark& mark, Page& page) {
        const std::string& key = query_.key;
        const bool down = query_.descending;
        const char* beyond = down ? "<?" : ">?";
        const std::string way = down ? " desc" : " asc";
        const bool null = std::holds_alternative<std::monostate>(mark.last.key);
        struct Range {
            std::string where;
            std::string order;
            bool rowid = false;
            bool key = false;
        };
        std::vector<Range> ranges;
        // Without sorting, the row id alone is the order and one range covers the rest.
        if (key.empty()) {
            ranges.push_back({std::string("rowid") + beyond, "rowid", true, false});
        } else {
            // Sorting upwards by severity, with the last row at severity 2 and row id 40, reads
            // "severity=? and rowid>?" with 2 and 40, then "severity>?" with 2. After a row
            // without a key the first range is "severity is null and rowid>?". The comparison with
            // NULL needs its own wording, as "=?" does not match NULL in SQL.
            ranges.push_back({key + (null ? " is null" : "=?") + " and rowid" + beyond,
                              "rowid" + way, true, !null});
            if (!null) ranges.push_back({key + beyond, key + way + ",rowid" + way, false, true});
            // SQLite sorts NULL before every value. Downwards the rows without a key therefore
            // come last and still have to be read; upwards they came first and are already done.
            if (!null && down) ranges.push_back({key + " is null", "rowid desc", false, false});
            // The step from the rows without a key to those with one. None of the latter has been
            // read yet, so this range starts at its beginning and needs no value from the mark.
            if (null && !down) ranges.push_back({key + " is not null", query_.order, false, false});
        }
        for (const Range& range : ranges) {
            const LONG before = static_cast<LONG>(page.rows.size());
            // Later ranges are not queried once the page is full. If 100 rows are wanted and the
            // first range gives 30, the next one gets a limit of 70.
            if (before >= page.wanted) break;
            auto s = access_.db->Prepare(
                (Select() + Where(range.where) + " order by " + range.order + " limit ?").c_str());
            int index = Bind(s);
            // Bound in the order the placeholders stand in the text: key, row id, then the limit.
            // The flags of the range say which of the first two it has.
            if (range.key) BindKey(s, index++, mark.last.key);
            if (range.rowid) s.Bind(index++, static_cast<std::int64_t>(mark.last.rowid));
            s.Bind(index, static_cast<std::int64_t>(page.wanted - before));
            RETURN_IF_FAILED(ReadRows(s, page));
        }
        return S_OK;
    }
    // The runs of the ids with their statistics, settings and events, except the runs in
    // progress; one audit row for the deletion.
    void DeleteRuns(const std::vector<long long>& ids) {
        bool deleted = false;
        for (const long long id : ids) {
            auto s = access_.db->Prepare("select rtid from taskruns.report where rowid=?");
            s.Bind(1, static_cast<std::int64_t>(id));
            if (!s.Step()) continue;
            const std::string run = Utf8(Wide(s.Text(0)));
            // Without a callback no run counts as running, so all the runs of the request are
            // deleted.
            if (access_.running != nullptr && access_.running(access_.context, run)) continue;
            // The run's own row goes last, after the rows that refer to it by rtid. The callers
            // hold the transaction that keeps the four deletes together.
            for (const char* sql : {"delete from taskruns.statistics where rtid=?",
                                    "delete from taskruns.settings where rtid=?",
                                    "delete from runevents.report where rtid=?",
                                    "delete from taskruns.report where rtid=?"}) {
                access_.db->Prepare(sql).Bind(1, std::string_view(run)).Run();
            }
            deleted = true;
        }
        // One entry however many runs went, and none when every id was unknown or still running.
        if (deleted) {
            AuditEntry entry;
            entry.type = kAuditReportDeleted;
            WriteAudit(*access_.db, entry);
        }
    }
    // Runs the work under the shared mutex and turns exceptions into HRESULTs. Nothing may escape:
    // the COM methods are noexcept, and an exception leaving one would end the process. The work
    // must not call another guarded method of a report, because it would lock the same mutex
    // again.
    template <class Work>
    HRESULT Guarded(Work&& work) noexcept {
        try {
            std::scoped_lock lock(*access_.mutex);
            return work();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const DatabaseError& error) {
            return access_.db->Failed(error);
        } catch (...) {
            return E_FAIL;
        }
    }

    ReportAccess access_;
    ReportKind kind_;
    StorageQuery query_;
    std::string run_;
    // Under the mutex: the ends of earlier reads while the databases' stamp is unchanged.
    std::vector<Mark> marks_;
    // Neither number can be negative in a real stamp, so the first read always takes a new one.
    std::pair<std::int64_t, std::int64_t> stamp_{-1, -1};
};

// A null BSTR counts as empty text, as is usual in COM. The length comes from SysStringLen, so
// NULs inside the text are kept.
std::wstring_view TextOf(BSTR text) {
    return text != nullptr ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

// The run id text as stored: lower case GUID text without braces; nothing for other text.
std::optional<std::string> RunIdOf(BSTR text) {
    const std::wstring_view view = TextOf(text);
    if (view.size() != 36) return std::nullopt;
    std::string id;
    for (std::size_t i = 0; i < view.size(); ++i) {
        const wchar_t c = view[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != L'-' : !std::iswxdigit(c)) return std::nullopt;
        // The check above lets through only hex digits and dashes, so the narrowing loses nothing.
        // Lower case is what the rtid column is compared with.
        id.push_back(static_cast<char>(std::towlower(c)));
    }
    return id;
}

// Hands its ReportAccess on to each report it opens, so they all work on one connection under one
// mutex.
class ReportManager final : public StoreObject<BLGate::IReportManager> {
public:
    explicit ReportManager(ReportAccess access) : access_(std::move(access)) {}

    // Opens the list of task runs, whatever the name suggests; the events of one run come from
    // OpenTaskReport and the audit entries from OpenDetectReport.
    HRESULT OpenEventReport(BSTR query, BLGate::IReport** report) noexcept override {
        return Open<Rpt::TaskRecord>(ReportKind::TaskRuns, query, {}, report);
    }
    HRESULT OpenTaskReport(BSTR query, BSTR runId, BLGate::IReport** report) noexcept override {
        // Cleared here because a bad run id returns before Open, which would otherwise do it.
        if (report != nullptr) *report = nullptr;
        const auto run = RunIdOf(runId);
        if (!run) return E_INVALIDARG;
        return Open<Rpt::TaskDetailRecord>(ReportKind::RunEvents, query, *run, report);
    }
    HRESULT OpenDetectReport(BSTR query, BLGate::IReport** report) noexcept override {
        return Open<Rpt::AuditRecord>(ReportKind::Audit, query, {}, report);
    }
    HRESULT Reserved10() noexcept override { return E_NOTIMPL; }
    HRESULT GetRunSettings(BSTR runId, VARIANT* settings) noexcept override {
        return RunBlob("select data from taskruns.settings where rtid=?", runId, settings);
    }
    HRESULT GetRunParams(BSTR runId, VARIANT* params) noexcept override {
        return RunBlob("select data from taskruns.statistics where rtid=?", runId, params);
    }

private:
    // R only supplies the column names the query is parsed with. Report picks its record type
    // again from the kind, so the two have to match.
    template <class R>
    HRESULT Open(ReportKind kind, BSTR text, std::string run, BLGate::IReport** report) noexcept {
        if (report == nullptr) return E_POINTER;
        *report = nullptr;
        try {
            auto query = ParseStorageQuery(TextOf(text), ColumnsOf<R>());
            if (!query) return E_INVALIDARG;
            auto made =
                platform::MakeRefCounted<Report>(access_, kind, std::move(*query), std::move(run));
            if (kind == ReportKind::RunEvents) {
                // A run the store does not know has no report.
                std::scoped_lock lock(*access_.mutex);
                auto s = access_.db->Prepare("select 1 from taskruns.report where rtid=?");
                // The id is taken from the report because run has been moved into it.
                s.Bind(1, std::string_view(made->Run()));
                // Returning here drops made, which holds the only reference, so the unused report
                // goes away.
                if (!s.Step()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
            }
            *report = made.detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const DatabaseError& error) {
            return access_.db->Failed(error);
        } catch (...) {
            return E_FAIL;
        }
    }
    // The statement must select one blob and take the run id as its only parameter.
    HRESULT RunBlob(const char* sql, BSTR runId, VARIANT* out) noexcept {
        if (out == nullptr) return E_POINTER;
        VariantInit(out);
        const auto run = RunIdOf(runId);
        if (!run) return E_INVALIDARG;
        try {
            // The blob is copied out under the mutex, and the VARIANT is built after the lock is
            // gone, so a large one does not hold up other calls.
            std::vector<unsigned char> bytes;
            {
                std::scoped_lock lock(*access_.mutex);
                auto s = access_.db->Prepare(sql);
                s.Bind(1, std::string_view(*run));
                if (!s.Step()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
                bytes = s.Blob(0);
            }
            return BytesToVariant(bytes, out);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const DatabaseError& error) {
            return access_.db->Failed(error);
        } catch (...) {
            return E_FAIL;
        }
    }

    ReportAccess access_;
};

}  // namespace

void AttachReports(Database& db, const std::filesystem::path& folder) {
    // SQLite creates a missing database file but not its folder.
    std::filesystem::create_directories(folder);
    const struct {
        const char* prefix;
        const char* file;
    } kinds[] = {{"taskruns", "taskruns.db"}, {"runevents", "runevents.db"}, {"audit", "audit.db"}};
    for (const auto& kind : kinds) {
        // The path can be a parameter, the schema name cannot; it comes from the fixed list above.
        db.Prepare((std::string("attach database ? as ") + kind.prefix).c_str())
            .Bind(1, std::string_view((folder / kind.file).string()))
            .Run();
        // Logged as the service's own database: a commit syncs one log instead of a journal
        // and the file.
        for (const char* pragma : {".journal_mode=WAL", ".synchronous=FULL"}) {
            // Must run outside a transaction, in which SQLite does not change the journal mode.
            db.Prepare((std::string("pragma ") + kind.prefix + pragma).c_str()).Step();
        }
    }
    if (!HasTable(db, "taskruns")) {
        for (const auto* table : Rpt::TaskReportSchema::Instance().Tables()) {
            db.Execute(table->CreateStatementFor("taskruns").c_str());
        }
        db.Execute(
            "create index if not exists taskruns.report_completion on report(completion_time)");
    }
    // The report table stands for the whole set, including the added column. "alter table" must
    // stay in this branch: on a file that already has rtid it would fail with a duplicate column.
    if (!HasTable(db, "runevents")) {
        for (const auto* table : Rpt::TaskDetailReportShema::Instance().Tables()) {
            db.Execute(table->CreateStatementFor("runevents").c_str());
        }
        // The run an event belongs to: the store's own column beside the schema's.
        db.Execute("alter table runevents.report add column rtid text");
        db.Execute("create index if not exists runevents.report_run on report(rtid)");
    }
    if (!HasTable(db, "audit")) {
        for (const auto* table : Rpt::AuditReportSchema::Instance().Tables()) {
            db.Execute(table->CreateStatementFor("audit").c_str());
        }
        db.Execute("create index if not exists audit.report_time on report(evttime)");
    }
}

// Opens no transaction of its own, so a caller such as Clear can commit the entry together with
// the change it records.
void WriteAudit(Database& db, const AuditEntry& entry) {
    Rpt::AuditRecord record;
    record.severity = entry.severity;
    record.evttype = entry.type;
    record.srctype = entry.source;
    record.section = entry.section;
    record.task_name = entry.task_name;
    record.task_state = entry.task_state;
    record.task_state_prev = entry.task_state_prev;
    record.storage_operation = entry.storage_operation;
    record.objname = entry.object;
    Insert(db, "audit", record);
}

void WriteRun(Database& db, const RunEntry& run) {
    // Tries the update first and inserts only when no row has the run id, which keeps one row per
    // run. The update leaves name, type and start time as first written; a later entry cannot
    // change them.
    auto update =
        db.Prepare("update taskruns.report set state=?, completion_time=?, status=? where rtid=?");
    update.Bind(1, static_cast<std::int64_t>(run.state))
        .Bind(2, static_cast<std::int64_t>(run.completion_time))
        .Bind(3, static_cast<std::int64_t>(6))
        .Bind(4, std::string_view(run.run_id))
        .Run();
    // The count belongs to the last completed change on the connection, so no other write may come
    // between the update and this test.
    if (sqlite3_changes(db.handle()) > 0) return;
    Rpt::TaskRecord record;
    record.rtid = Wide(run.run_id);
    record.ptid = Wide(run.task_id);
    record.name = run.name;
    record.type = run.type;
    record.category = run.category;
    record.state = run.state;
    record.start_time = run.start_time;
    record.completion_time = run.completion_time;
    Insert(db, "taskruns", record);
}

void WriteRunData(Database& db, const std::string& run_id, const std::vector<unsigned char>& stats,
                  const std::vector<unsigned char>& settings) {
    // Deleting before inserting makes the call repeatable: afterwards the run has one statistics
    // row and one settings row.
    for (const char* sql : {"delete from taskruns.statistics where rtid=?",
                            "delete from taskruns.settings where rtid=?"}) {
        db.Prepare(sql).Bind(1, std::string_view(run_id)).Run();
    }
    Rpt::TaskStatistics statistics;
    statistics.rtid = Wide(run_id);
    statistics.data = stats;
    Insert(db, "taskruns", statistics);
    Rpt::TaskSettings kept;
    kept.rtid = statistics.rtid;
    kept.data = settings;
    Insert(db, "taskruns", kept);
    // The history is not cleared first, so each call adds another row with its time, even for the
    // same run.
    Rpt::HistTaskSettings history;
    history.rtid = statistics.rtid;
    history.time = basalt::opl::PackedLocalTimeNow();
    history.data = settings;
    Insert(db, "taskruns", history);
}

void WriteRunEvent(Database& db, const std::string& run_id, long type, long severity,
                   const std::wstring& object) {
    Rpt::TaskDetailRecord record;
    record.evttype = type;
    record.severity = severity;
    record.objname = object;
    record.evttime = basalt::opl::PackedLocalTimeNow();
    Insert(db, "runevents", record);
    // The mapping does not know the rtid column, so the insert cannot fill it and a second
    // statement does. The last row id is the connection's, so no other insert may come in between,
    // and the caller has to keep the connection to itself.
    db.Prepare("update runevents.report set rtid=? where rowid=?")
        .Bind(1, std::string_view(run_id))
        .Bind(2, static_cast<std::int64_t>(sqlite3_last_insert_rowid(db.handle())))
        .Run();
}

void SeedReports(Database& db, std::uint64_t audit, std::uint64_t tasks, std::uint64_t events) {
    const long long now = basalt::opl::PackedLocalTimeNow();
    {
        // One transaction for the whole group, so the log is synced once and not for each row.
        Transaction transaction(db);
        for (std::uint64_t i = 0; i < audit; ++i) {
            AuditEntry entry;
            entry.type = kAuditSettingsChanged;
            // Runs through the sections 1 to 9 and starts again: i = 8 gives 9, i = 9 gives 1.
            entry.section = static_cast<long>(1 + i % 9);
            WriteAudit(db, entry);
        }
        transaction.Commit();
    }
    char run[64];
    {
        Transaction transaction(db);
        for (std::uint64_t i = 0; i < tasks; ++i) {
            // The number fills the last twelve hex digits, so i = 9 gives an id ending in
            // 00000000000a. The ids have to differ, because WriteRun updates the row of a known id
            // instead of adding one.
            std::snprintf(run, sizeof run, "00000000-0000-4000-8000-%012llx",
                          static_cast<unsigned long long>(i) + 1);
            RunEntry entry;
            entry.run_id = run;
            entry.task_id = "00000000-0000-4000-8000-000000000000";
            entry.name = L"Seeded task " + std::to_wstring(i + 1);
            entry.type = 4;
            entry.state = 12;
            entry.start_time = now;
            entry.completion_time = now;
            WriteRun(db, entry);
        }
        transaction.Commit();
    }
    if (events == 0) return;
    Transaction transaction(db);
    // The last group is all f, which the counted ids above reach only at 2^48 - 1 tasks.
    const std::string events_run = "00000000-0000-4000-8000-ffffffffffff";
    RunEntry entry;
    entry.run_id = events_run;
    entry.task_id = "00000000-0000-4000-8000-000000000000";
    entry.name = L"Seeded events";
    entry.type = 4;
    entry.state = 12;
    entry.start_time = now;
    entry.completion_time = now;
    WriteRun(db, entry);
    for (std::uint64_t i = 0; i < events; ++i) {
        // Writes rtid in the same insert, which saves the second statement WriteRunEvent needs for
        // each event. Severity cycles through 0, 1 and 2, and the file names differ by their
        // number.
        db.Prepare(
              "insert into runevents.report (severity, evttime, evttype, objname, rtid) values "
              "(?,?,?,?,?)")
            .Bind(1, static_cast<std::int64_t>(i % 3))
            .Bind(2, now)
            .Bind(3, static_cast<std::int64_t>(0x2003))
            .Bind(4, std::string_view("C:\\seeded\\file" + std::to_string(i) + ".exe"))
            .Bind(5, std::string_view(events_run))
            .Run();
    }
    transaction.Commit();
}

HRESULT MakeReportManager(ReportAccess access, IUnknown** manager) noexcept {
    if (manager == nullptr) return E_POINTER;
    *manager = nullptr;
    // Only the mutex and the database are required; the running callback may be missing, and
    // DeleteRuns tests for that.
    if (access.mutex == nullptr || access.db == nullptr) return E_UNEXPECTED;
    try {
        auto made = platform::MakeRefCounted<ReportManager>(std::move(access));
        // QueryInterface adds the caller's reference, and made gives up its own on return, so the
        // caller ends up as the only owner.
        return made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(manager));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace Orvex::Service::detail
