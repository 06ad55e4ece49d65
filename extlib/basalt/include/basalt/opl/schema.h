// Table mappings of the object persistence layer: the columns of one record type in definition
// order with the create, insert, update and delete statement texts of its table, and the schema
// that defines its tables once.
#pragma once

#include "basalt/opl/dsfields.h"
#include "basalt/opl/dstypes.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace basalt::opl {

using field_list = std::vector<boost::shared_ptr<field_base>>;

// A mapped table: its name, columns and statement texts.
class table_base {
public:
    // The table name.
    virtual const char* Name() const = 0;
    // The columns in definition order (the row id column is not among them).
    virtual const field_list& Fields() const = 0;
    // "create table <prefix>.<name> (...);", built on each call. Raises
    // opl_error<opl_invalid_argument_error_type> (-1) when prefix is no plain identifier.
    virtual std::string CreateStatementFor(const char* prefix) const = 0;
    // The stored create statement; empty until the table is defined.
    virtual const std::string& CreateStatement() const = 0;
    // "insert into <prefix>.<name> (...) values(...);", built on each call; refuses a prefix as
    // CreateStatementFor does.
    virtual std::string InsertStatementFor(const char* prefix) const = 0;
    virtual const std::string& InsertStatement() const = 0;
    virtual const std::string& UpdateStatement() const = 0;
    virtual const std::string& DeleteStatement() const = 0;
    virtual ~table_base() = default;
};

// The SQLite dialect of the statement texts. Texts are made only of the table's own name, its
// columns' names and type texts, and a prefix that is a plain identifier.
struct SQLiteSchemaHelper {
    // The four comma-separated lists of one pass over the columns.
    struct column_lists {
        std::string columns;      // name type[ primary key]
        std::string names;        // name
        std::string parameters;   // :name
        std::string assignments;  // name=:name
    };
    static column_lists ColumnLists(const field_list& fields);
    // The key columns' conditions joined by " and "; empty without key columns.
    static std::string WhereClause(const field_list& fields);

    static std::string Create(const std::string& table, const column_lists& lists);
    static std::string Insert(const std::string& table, const column_lists& lists);
    // Both end in the key condition, or in "rowid=:rowid;" without key columns.
    static std::string Update(const std::string& table, const column_lists& lists,
                              const std::string& where);
    static std::string Delete(const std::string& table, const std::string& where);
    // "<prefix>.<table>"; raises opl_error<opl_invalid_argument_error_type> (-1, "wrong
    // statement prefix") for a null prefix or one that is not a letter or "_" followed by
    // letters, digits and "_".
    static std::string Qualified(const char* prefix, const char* table);
};

namespace detail {

// What every mapping holds, apart from its record type.
class mapping_storage : public table_base {
public:
    const char* Name() const override { return name_; }
    const field_list& Fields() const override { return order_; }
    const std::string& CreateStatement() const override { return create_; }
    const std::string& InsertStatement() const override { return insert_; }
    const std::string& UpdateStatement() const override { return update_; }
    const std::string& DeleteStatement() const override { return delete_; }

    // Stores a clone of field under its name and appends it to the column order. Raises
    // opl_error<opl_invalid_argument_error_type> (-1) for a name the mapping already holds.
    void AddField(const field_base& field);
    // Calls field_base::Accept of every column in column order; errors pass through.
    void VisitFields(link& visitor) const;
    // The row id column.
    const field_base& RowIdField() const { return rowid_; }

protected:
    // Raises opl_error<opl_invalid_argument_error_type> (-1, "wrong mapping name") for null.
    explicit mapping_storage(const char* name);
    ~mapping_storage() override = default;

    // The statements built once, when the table is defined.
    struct statements {
        std::string create;
        std::string insert;
        std::string update;
        std::string remove;
    };
    bool HasStatements() const { return !create_.empty(); }
    void SetStatements(statements built);

private:
    rawid_field rowid_;
    std::map<std::string, boost::shared_ptr<field_base>> index_;
    field_list order_;
    std::string create_;
    std::string insert_;
    std::string update_;
    std::string delete_;
    const char* name_;
};

}  // namespace detail

// A schema S (derived from this) defines its tables once, in its constructor.
template <class S, class Helper = SQLiteSchemaHelper>
class schema {
public:
    // The table of records of type R.
    template <class R>
    class mapping : public detail::mapping_storage {
    public:
        // The one mapping of R; the first call that succeeds names it, later calls ignore name.
        // Raises "wrong mapping name" for null before the table was defined.
        static mapping& Instance(const char* name) {
            static mapping instance(name);
            return instance;
        }

        std::string CreateStatementFor(const char* prefix) const override {
            return Helper::Create(Helper::Qualified(prefix, Name()), Helper::ColumnLists(Fields()));
        }
        std::string InsertStatementFor(const char* prefix) const override {
            return Helper::Insert(Helper::Qualified(prefix, Name()), Helper::ColumnLists(Fields()));
        }

        // Builds the four stored statements; nothing when they were built already.
        void BuildStatements() {
            if (HasStatements()) return;
            const typename Helper::column_lists lists = Helper::ColumnLists(Fields());
            const std::string where = Helper::WhereClause(Fields());
            SetStatements({Helper::Create(Name(), lists), Helper::Insert(Name(), lists),
                           Helper::Update(Name(), lists, where), Helper::Delete(Name(), where)});
        }

    private:
        explicit mapping(const char* name) : mapping_storage(name) {}
    };

    // One table of the schema being built: Field per column, chained; the statements are built
    // when the definition ends.
    template <class R>
    class TableDefinition {
    public:
        TableDefinition(const char* name, schema& owner) : mapping_(mapping<R>::Instance(name)) {
            owner.tables_.push_back(&mapping_);
        }
        TableDefinition(const TableDefinition&) = delete;
        TableDefinition& operator=(const TableDefinition&) = delete;
        ~TableDefinition() { mapping_.BuildStatements(); }

        // Adds the column of member; name must be static text.
        template <class T>
        TableDefinition& Field(T R::*member, const char* name, bool primary = false) {
            mapping_.AddField(
                typed_field<R, T, SQLiteHelperDetail::SQLiteTypesFactory>(name, member, primary));
            return *this;
        }

    private:
        mapping<R>& mapping_;
    };

    // The tables in definition order.
    const std::vector<table_base*>& Tables() const { return tables_; }

protected:
    schema() = default;
    ~schema() = default;
    schema(const schema&) = delete;
    schema& operator=(const schema&) = delete;

private:
    std::vector<table_base*> tables_;
};

}  // namespace basalt::opl
