// Column descriptors and value kinds: visiting, type texts, the row id column, clones, errors.
#include "basalt/opl/dsfields.h"
#include "basalt/opl/dstypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace basalt::opl;
using Factory = SQLiteHelperDetail::SQLiteTypesFactory;

// The defaults 1, 2 and "t" differ from the 10 and 20 that a visitor writes, so a member that was
// visited can be told from one that was left alone.
struct sample {
    int count = 1;
    long code = 2;
    std::wstring text = L"t";
};

// Records which Visit received which column.
class int_long_visitor : public typed_link<sample>,
                         public typed_value<int>,
                         public typed_value<long> {
public:
    // A null record is allowed here and makes an unbound visitor.
    explicit int_long_visitor(sample* record) : typed_link<sample>(record) {}
    void Visit(const char* name, int& member) override {
        seen.push_back(std::string("int ") + name);
        member = 10;
    }
    void Visit(const char* name, long& member) override {
        seen.push_back(std::string("long ") + name);
        member = 20;
    }
    std::vector<std::string> seen;
};

// It has typed_array but no typed_value base of any kind. A scalar column accepted here is passed
// over in silence, unlike with int_long_visitor, where a kind that is lacking is an error.
class array_only_visitor : public typed_link<sample>, public typed_array {
public:
    explicit array_only_visitor(sample* record) : typed_link<sample>(record) {}
    void Visit(const char*) override { ++visits; }
    int visits = 0;
};

// It does take int, so when kCount refuses it the reason can only be the record type. Its link is
// null as well, so the record type has to be checked before a null record lets the column pass.
class other_record_visitor : public typed_link<int>, public typed_value<int> {
public:
    other_record_visitor() : typed_link<int>(nullptr) {}
    void Visit(const char*, int&) override {}
};

// The last argument is the primary flag, set for the count column alone.
const typed_field<sample, int, Factory> kCount("count", &sample::count, true);
const typed_field<sample, long, Factory> kCode("code", &sample::code, false);
const typed_field<sample, std::wstring, Factory> kText("text", &sample::text, false);

// int and long are 32 bits on the wire but stay separate kinds, each to its own Visit.
TEST(OplField, IntAndLongReachTheirOwnVisit) {
    sample record;
    int_long_visitor visitor(&record);
    kCount.Accept(visitor);
    kCode.Accept(visitor);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"int count", "long code"}));
    EXPECT_EQ(record.count, 10) << "the visitor gets the member itself";
    EXPECT_EQ(record.code, 20);
}

// A null record or a visitor that takes arrays only passes through every column untouched.
TEST(OplField, NullRecordAndArrayVisitorsPassThrough) {
    int_long_visitor unbound(nullptr);
    // The casts give both columns one pointer type, which the braced list needs. The text column
    // is in it on purpose: the visitor has no Visit for wide text, so a null record must be
    // noticed before the missing kind is.
    for (const field_base* field :
         {static_cast<const field_base*>(&kCount), static_cast<const field_base*>(&kText)}) {
        EXPECT_NO_THROW(field->Accept(unbound)) << field->Name();
    }
    EXPECT_TRUE(unbound.seen.empty());

    sample record;
    array_only_visitor arrays(&record);
    kCount.Accept(arrays);
    kText.Accept(arrays);
    EXPECT_EQ(arrays.visits, 0);
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.text, L"t");
}

// A visitor lacking the column's kind fails naming the column, code 0xFFFFFF, record unchanged.
TEST(OplField, MissingKindIsUnknownFieldType) {
    sample record;
    int_long_visitor visitor(&record);
    // The error is caught by hand because its context is examined; FAIL covers an Accept that
    // returns normally.
    try {
        kText.Accept(visitor);
        FAIL() << "no error";
    } catch (const opl_error<opl_unexpected_filed_type>& e) {
        ASSERT_TRUE(e.context());
        EXPECT_EQ(e.context()->code(), 16777215u);
        EXPECT_EQ(e.context()->description(), "unknown type for field 'text'");
        EXPECT_STREQ(e.context()->kind(), "opl_unexpected_filed_type");
        EXPECT_EQ(e.context()->subsystem(), 0);
        // The whole path is compared, and it carries no .h ending. The line number is only
        // required to be positive, so edits to the header do not disturb the test.
        EXPECT_STREQ(e.context()->file(), "extlib/basalt/include/basalt/opl/dsfields");
        EXPECT_GT(e.context()->line(), 0);
    }
    EXPECT_EQ(record.text, L"t");
}

// A visitor of another record type is refused instead of being taken for this one.
TEST(OplField, VisitorOfAnotherRecordIsRefused) {
    other_record_visitor visitor;
    EXPECT_THROW(kCount.Accept(visitor), opl_error<opl_invalid_argument_error_type>);
}

TEST(OplField, RowIdColumnIsIntRowidPrimaryAndNotVisitable) {
    const detail::rawid_field rowid;
    // Clone hands over a raw pointer that the caller owns. The loop then puts the original and the
    // clone through the same checks.
    const std::unique_ptr<field_base> clone(rowid.Clone());
    for (const field_base* field :
         {static_cast<const field_base*>(&rowid), static_cast<const field_base*>(clone.get())}) {
        EXPECT_STREQ(field->TypeName(), "int");
        EXPECT_STREQ(field->Name(), "rowid");
        EXPECT_TRUE(field->IsPrimary());
        sample record;
        int_long_visitor visitor(&record);
        // The visitor is bound and takes int, the type the column names, so neither a null record
        // nor a missing kind explains the failure. The column itself refuses, with a runtime error
        // instead of the unknown type error.
        try {
            field->Accept(visitor);
            FAIL() << "no error";
        } catch (const opl_error<opl_runtime_error_type>& e) {
            EXPECT_EQ(e.context()->code(), 0xFFFFFFFFu);
            EXPECT_EQ(e.context()->description(), "not implemented");
            EXPECT_STREQ(e.context()->kind(), "opl_runtime_error");
        }
    }
}

// A clone reports the same name, flag and type text and visits the same member.
TEST(OplField, CloneIsTheSameColumn) {
    const std::unique_ptr<field_base> clone(kCount.Clone());
    EXPECT_STREQ(clone->Name(), "count");
    EXPECT_TRUE(clone->IsPrimary());
    EXPECT_STREQ(clone->TypeName(), "int");
    // EXPECT_NE compares the two addresses here, while EXPECT_STREQ above compares the characters.
    // Separate storage keeps the clone's text valid after the original is gone.
    EXPECT_NE(clone->TypeName(), kCount.TypeName()) << "the clone holds its own type text";
    sample record;
    int_long_visitor visitor(&record);
    clone->Accept(visitor);
    EXPECT_EQ(record.count, 10);
}

TEST(OplTypes, SqlTypeTexts) {
    EXPECT_EQ(Factory::TypeName<std::string>(), "text");
    EXPECT_EQ(Factory::TypeName<std::wstring>(), "text");
    EXPECT_EQ(Factory::TypeName<std::vector<char>>(), "blob");
    EXPECT_EQ(Factory::TypeName<std::vector<unsigned char>>(), "blob");
    // Width and sign do not show in the SQL type. SQLite stores integers of up to 64 bits under a
    // declared type containing INT, so one word serves them all.
    for (const std::string& text :
         {Factory::TypeName<int>(), Factory::TypeName<unsigned int>(), Factory::TypeName<long>(),
          Factory::TypeName<unsigned long>(), Factory::TypeName<long long>()}) {
        EXPECT_EQ(text, "int");
    }
}

// Each tag names its context; the code is kept as given (-1 reads as 0xFFFFFFFF).
TEST(OplError, TagsNameTheContext) {
    const opl_error<opl_runtime_error_type> runtime(-1, "a", "f", 1);
    const opl_error<opl_invalid_argument_error_type> argument(5, "b", "g", 2);
    const opl_error<opl_unexpected_filed_type> field(7, "c", "h", 3);
    // The table refers to the three errors through their common base, so they must be declared
    // before it and outlive it.
    const struct {
        const basalt::Error& error;
        const char* kind;
        std::uint32_t code;
        const char* description;
    } cases[] = {{runtime, "opl_runtime_error", 0xFFFFFFFFu, "a"},
                 {argument, "opl_invalid_argument_error", 5, "b"},
                 {field, "opl_unexpected_filed_type", 7, "c"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(c.error.context()->kind(), c.kind);
        EXPECT_EQ(c.error.context()->code(), c.code) << c.kind;
        EXPECT_EQ(c.error.context()->description(), c.description);
        EXPECT_NE(std::string(c.error.what()).find(c.kind), std::string::npos) << c.error.what();
    }
}

}  // namespace
