// The export and import records: defaults, their keyed form in the in-memory tree, the version
// rule and the byte-array VARIANT transport.
#include "settings_export/import_export_struct_ser.h"

#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"
#include "com/safearray.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using Orvex::AppSettingsSection;
using Orvex::TaskType;
using namespace Orvex::Settings;
using Results = ImportExportResults;

// The small bytes need a leading zero in the text form, so a missing pad shows up as a shorter
// text.
constexpr GUID kTaskA = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
// Data1 and the last eight bytes all have the top bit set, which would expose a sign extension on
// the way through.
constexpr GUID kTaskB = {
    0xFEDCBA98, 0x7654, 0x3210, {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87}};

// Every call allocates a new key, so two records built by the same helper hold different pointers
// to equal contents.
boost::shared_ptr<TaskSettingsTemplateKey> Key(TaskType type, std::wstring name) {
    return boost::make_shared<TaskSettingsTemplateKey>(
        TaskSettingsTemplateKey{type, std::move(name)});
}

// An options record as the export of one task kind fills it.
ImportExportOptions TaskKindOptions() {
    // The four flags are the opposite of their defaults and the lists hold two elements, so a lost
    // field or a swapped order shows. The template names cover non-ASCII text and an empty name.
    // Kind stays at its default.
    ImportExportOptions options;
    options.AllAppSettings = false;
    options.AppSettingsSections = {AppSettingsSection::Quarantine, AppSettingsSection::TrustedZone};
    options.AllTasks = false;
    options.Tasks = {kTaskA, kTaskB};
    options.AllTemplates = false;
    options.Templates = {Key(TaskType::OnDemand, L"\u041f\u043e\u043b\u043d\u0430\u044f"),
                         Key(TaskType::OnAccess, L"")};
    options.UserPermissions = false;
    return options;
}

// Holds a zero, a positive and a negative code, and a permissions result of 0 that differs from
// the default of -1.
Results SomeResults() {
    Results results;
    results.AppSettings = {boost::make_shared<Results::AppSettingsResult>(
                               Results::AppSettingsResult{AppSettingsSection::Backup, 0}),
                           boost::make_shared<Results::AppSettingsResult>(
                               Results::AppSettingsResult{AppSettingsSection::TieredStorage, 5})};
    results.Tasks = {boost::make_shared<Results::TaskResult>(Results::TaskResult{kTaskB, -2})};
    results.Templates = {boost::make_shared<Results::TemplateResult>(
        Results::TemplateResult{{TaskType::OnDemand, L"Full"}, 0})};
    results.UserPermissionsResult = 0;
    return results;
}

// The in-memory tree read back from the binary form of what fill writes.
boost::shared_ptr<const IContainer> ThroughTree(const std::function<void(IContainer&)>& fill) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    fill(*tree);
    std::vector<char> bytes;
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    return basalt::Serialization::StlDTree::CreateContainerFromRange(bytes.data(),
                                                                     bytes.data() + bytes.size());
}

// The byte-array VARIANT of the in-memory tree that fill writes.
platform::unique_variant TreeVariant(const std::function<void(IContainer&)>& fill) {
    // Lets a test shape the tree by hand before packing it, which ToVariant does not allow since
    // it starts from a record.
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    fill(*tree);
    std::vector<char> bytes;
    EXPECT_TRUE(tree->GetBinary(bytes, false));
    platform::unique_variant v;
    EXPECT_TRUE(BinaryToVariant(bytes, v.get()));
    return v;
}

// Catches a default that differs from what the service assumes for an unset field.
TEST(ImportExportRecords, Defaults) {
    const ImportExportOptions options;
    EXPECT_EQ(options.Kind, 0);
    EXPECT_TRUE(options.AllAppSettings && options.AllTasks && options.AllTemplates &&
                options.UserPermissions);
    EXPECT_TRUE(options.AppSettingsSections.empty() && options.Tasks.empty() &&
                options.Templates.empty());
    const Results results;
    EXPECT_TRUE(results.AppSettings.empty() && results.Tasks.empty() && results.Templates.empty());
    // The unset code is -1 and not 0, because 0 is success: a result nobody filled in must not
    // look like a completed step.
    EXPECT_EQ(results.UserPermissionsResult, -1);
    EXPECT_EQ(Results::AppSettingsResult().Section, AppSettingsSection{0});
    EXPECT_EQ(Results::AppSettingsResult().Result, -1);
    EXPECT_EQ(Results::TaskResult().TaskId, GUID_NULL);
    EXPECT_EQ(Results::TaskResult().Result, -1);
    EXPECT_EQ(Results::TemplateResult().Key, TaskSettingsTemplateKey{});
    EXPECT_EQ(Results::TemplateResult().Result, -1);
}

// Catches empty lists omitted, or keys other than (n, decimal text of n).
TEST(ImportExportOptionsSerializer, DefaultOptionsWriteEveryKeyAndEmptyArrays) {
    const auto tree = ThroughTree(
        [](IContainer& c) { ImportExportOptionsSerializer::Write(ImportExportOptions(), c); });
    // The arrays must exist even when they have no elements; a size of zero alone is not enough if
    // the key was left out.
    for (const std::uint32_t list_key : {3u, 5u, 7u}) {
        EXPECT_EQ(tree->GetArray(Tag{list_key, L""})->Size(), 0u) << "key " << list_key;
    }
    // The VARIANT container keys by name alone: the names must be the decimal ids.
    const auto by_name = basalt::Serialization::ComVariant::CreateContainer();
    ImportExportOptionsSerializer::Write(ImportExportOptions(), *by_name);
    const wchar_t* const names[] = {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"};
    for (const wchar_t* name : names) {
        EXPECT_TRUE(by_name->HasElement(Tag{0, name})) << "name " << std::wstring(name).size();
    }
    // Starts from the filled record, so Read has to clear the lists and set the flags back. A Read
    // that skipped empty arrays would leave two tasks behind and fail the comparison.
    ImportExportOptions read = TaskKindOptions();
    ImportExportOptionsSerializer::Read(read, *tree);
    EXPECT_EQ(read, ImportExportOptions());
}

// Catches task ids written in braces, upper case or out of order.
TEST(ImportExportOptionsSerializer, TasksTravelAsGuidTextsInOrder) {
    const auto tree = ThroughTree(
        [](IContainer& c) { ImportExportOptionsSerializer::Write(TaskKindOptions(), c); });
    const auto tasks = tree->GetArray(Tag{5, L"5"});
    ASSERT_EQ(tasks->Size(), 2u);
    std::wstring first;
    std::wstring second;
    tasks->Get(0, first);
    tasks->Get(1, second);
    // The first two bytes of Data4 form the fourth group and the other six the last one, so 1, 2
    // gives 0102 and 3 to 8 give 030405060708.
    EXPECT_EQ(first, L"01234567-89ab-cdef-0102-030405060708");
    EXPECT_EQ(second, L"fedcba98-7654-3210-f0e1-d2c3b4a59687");
    const auto sections = tree->GetArray(Tag{3, L"3"});
    ASSERT_EQ(sections->Size(), 2u);
    LONG section = 0;
    // Sections travel as numbers, not as names. Element 1 is TrustedZone, the second one set,
    // which also proves the order.
    sections->Get(1, section);
    EXPECT_EQ(section, 6);
}

// Catches a field lost or reordered on the way to the service and back.
TEST(ImportExportSerializers, RecordsRoundTripThroughByteArrays) {
    platform::unique_variant v;
    ASSERT_TRUE(ImportExportOptionsSerializer::ToVariant(TaskKindOptions(), v.get()));
    EXPECT_EQ(v->vt, VT_ARRAY | VT_UI1);
    ImportExportOptions options;
    ASSERT_TRUE(ImportExportOptionsSerializer::FromVariant(*v.get(), options));
    // The lists hold pointers from separate allocations, so this can succeed only if the records
    // compare what the pointers refer to.
    EXPECT_EQ(options, TaskKindOptions());

    for (const Results& sent : {Results(), SomeResults()}) {
        platform::unique_variant r;
        ASSERT_TRUE(ImportExportResultsSerializer::ToVariant(sent, r.get()));
        // The target differs from both sent records. For the default one its lists must be
        // emptied; for the filled one its lists must be replaced and not extended, and the 3 must
        // give way to 0.
        Results read = SomeResults();
        read.UserPermissionsResult = 3;
        ASSERT_TRUE(ImportExportResultsSerializer::FromVariant(*r.get(), read));
        EXPECT_EQ(read, sent);
    }
}

// Catches the GUID of a task result wrapped in a container, or its items mistyped.
TEST(TaskResultSerializer, TaskIdIsElevenItemsUnderTheKey) {
    const auto tree = ThroughTree([](IContainer& c) {
        TaskResultSerializer::Write(Results::TaskResult{kTaskB, 4}, c);
    });
    const auto items = tree->GetArray(Tag{1, L"1"});
    // Three numbers and eight bytes: Data1, Data2 and Data3 at 0 to 2, then Data4 at 3 to 10.
    ASSERT_EQ(items->Size(), 11u);
    // Each variable has the width of the GUID member it receives, since the items are stored by
    // type.
    ULONG data1 = 0;
    unsigned short data3 = 0;
    unsigned char last = 0;
    items->Get(0, data1);
    items->Get(2, data3);
    items->Get(10, last);
    EXPECT_EQ(data1, kTaskB.Data1);
    EXPECT_EQ(data3, kTaskB.Data3);
    EXPECT_EQ(last, kTaskB.Data4[7]);
}

// Hides the record type behind two functions, so that one loop can put every serializer through
// the same version checks.
struct VersionCase {
    const char* label;
    std::function<void(IContainer&)> write;
    // Reads into a target that holds non-default values; true when the target is unchanged.
    std::function<bool(const IContainer&)> read_keeps_target;
    // The source line the serializer puts into its error for a too new and a too old major. Moving
    // those places in the serializer means updating the numbers in the table.
    std::int32_t too_new_line;
    std::int32_t too_old_line;
};

template <class Record, class Write, class Read>
VersionCase Case(const char* label, const Record& sample, Write write, Read read,
                 std::int32_t too_new_line, std::int32_t too_old_line) {
    // Both functions capture by value and keep their own copy of the sample, which the table needs
    // because its arguments are gone by the time a test runs.
    return {label, [=](IContainer& c) { write(sample, c); },
            [=](const IContainer& c) {
                // Starts equal to what was written, so a successful read must end with the same
                // contents.
                Record target = sample;
                try {
                    read(target, c);
                } catch (...) {
                    // A refused read is checked here, where the target is still in reach, and then
                    // passed on so that the test can inspect the error.
                    EXPECT_TRUE(target == sample);
                    throw;
                }
                return target == sample;
            },
            too_new_line, too_old_line};
}

// The two line numbers of an entry are six apart. An entry that breaks this pattern after an edit
// of the serializer is worth a second look.
const VersionCase kVersionCases[] = {
    Case("template key", TaskSettingsTemplateKey{TaskType::OnAccess, L"k"},
         TaskSettingsTemplateKeySerializer::Write, TaskSettingsTemplateKeySerializer::Read, 60, 66),
    Case("options", TaskKindOptions(), ImportExportOptionsSerializer::Write,
         ImportExportOptionsSerializer::Read, 149, 155),
    Case("section result", Results::AppSettingsResult{AppSettingsSection::Common, 2},
         AppSettingsResultSerializer::Write, AppSettingsResultSerializer::Read, 238, 244),
    Case("task result", Results::TaskResult{kTaskA, 1}, TaskResultSerializer::Write,
         TaskResultSerializer::Read, 303, 309),
    Case("template result", Results::TemplateResult{{TaskType::OnDemand, L"t"}, 7},
         TemplateResultSerializer::Write, TemplateResultSerializer::Read, 368, 374),
    Case("results", SomeResults(), ImportExportResultsSerializer::Write,
         ImportExportResultsSerializer::Read, 441, 447),
};

// Catches a newer or older major read, the wrong line reported, a target changed by a refused
// read, or a newer minor with a further key refused.
TEST(ImportExportSerializers, VersionRule) {
    // The accepted major is 1, so these are its two neighbours.
    const struct {
        std::uint16_t major;
        bool too_new;
    } majors[] = {{2, true}, {0, false}};
    for (const VersionCase& c : kVersionCases) {
        for (const auto& m : majors) {
            const auto tree = ThroughTree([&](IContainer& container) {
                c.write(container);
                // Has to follow the record's own write, which has already stored a version under
                // this tag. Nested records keep theirs, so the refusal must come from the
                // outermost one.
                basalt::Serialization::WriteVersion(
                    container, basalt::Serialization::kVersionInfoTag, m.major, 0);
            });
            try {
                // The result is not needed, since the call is expected to throw; reaching the next
                // line is the failure.
                c.read_keeps_target(*tree);
                ADD_FAILURE() << c.label << " major " << m.major << ": read";
            } catch (const basalt::Serialization::IncompatibleVersionError& e) {
                EXPECT_STREQ(e.context()->file(),
                             "common/settings_export/import_export_struct_ser");
                EXPECT_EQ(e.context()->line(), m.too_new ? c.too_new_line : c.too_old_line)
                    << c.label << " major " << m.major;
            }
        }
        const auto newer_minor = ThroughTree([&](IContainer& container) {
            c.write(container);
            // The same major with a higher minor and a key 40 must still be read, with the
            // additional key ignored.
            basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag,
                                                1, 9);
            container.Put(Tag{40, L"40"}, LONG{1});
        });
        EXPECT_NO_THROW(EXPECT_TRUE(c.read_keeps_target(*newer_minor)) << c.label) << c.label;
    }
}

// Catches a record read from bytes that do not hold it, or a target changed by a refused read.
TEST(ImportExportSerializers, FromVariantRefusesAndKeepsTarget) {
    // Replaces the empty task list with two entries, the first well formed and the second the
    // given text. The refusal therefore comes after one id was readable, and that id must not
    // reach the target.
    const auto bad_task = [](const std::wstring& text) {
        return TreeVariant([text](IContainer& c) {
            ImportExportOptionsSerializer::Write(ImportExportOptions(), c);
            c.CreateArray(Tag{5, L"5"}, 2)
                ->Set(0, std::wstring(L"01234567-89ab-cdef-0102-030405060708"));
            c.GetArray(Tag{5, L"5"})->Set(1, text);
        });
    };
    platform::unique_variant options_bytes;
    ASSERT_TRUE(ImportExportOptionsSerializer::ToVariant(TaskKindOptions(), options_bytes.get()));
    platform::unique_variant results_bytes;
    ASSERT_TRUE(ImportExportResultsSerializer::ToVariant(SomeResults(), results_bytes.get()));
    // A VARIANT with VT_BYREF points to the array pointer inside target and does not own the
    // array, so target has to outlive it.
    const auto by_reference = [](platform::unique_variant& target) {
        platform::unique_variant ref;
        ref->vt = VT_ARRAY | VT_UI1 | VT_BYREF;
        ref->pparray = &target->parray;
        return ref;
    };
    platform::unique_variant empty_task = bad_task(L"");
    // One digit short: the last group has 11 digits instead of 12.
    platform::unique_variant malformed_task = bad_task(L"01234567-89ab-cdef-0102-03040506070");
    platform::unique_variant options_ref = by_reference(options_bytes);
    platform::unique_variant results_ref = by_reference(results_bytes);
    platform::unique_variant garbage;
    ASSERT_TRUE(BinaryToVariant(std::vector<unsigned char>{1, 2, 3}, garbage.get()));
    platform::unique_variant text;
    text->vt = VT_BSTR;
    platform::unique_variant nothing;
    platform::unique_variant longs;
    ASSERT_TRUE(LongListToVariant({1, 2}, longs.get()));
    // Rebuilds the template list with a single entry that has a version and a result. Its inner
    // key has both fields but no version, and that has to be enough to refuse the whole record.
    platform::unique_variant missing_key_version = TreeVariant([](IContainer& c) {
        ImportExportResultsSerializer::Write(Results(), c);
        const auto entry = c.CreateArray(Tag{3, L"3"}, 1)->CreateContainer(0);
        basalt::Serialization::WriteVersion(*entry, basalt::Serialization::kVersionInfoTag, 1, 0);
        const auto key = entry->CreateContainer(Tag{1, L"1"});
        key->Put(Tag{1, L"1"}, LONG{0x2001});
        key->Put(Tag{2, L"2"}, std::wstring(L"Full"));
        entry->Put(Tag{2, L"2"}, short{0});
    });
    // Starts from a valid task result and replaces its id by ten items. The first three keep the
    // right types and seven bytes follow instead of eight, so the count is what is wrong.
    platform::unique_variant short_guid = TreeVariant([](IContainer& c) {
        ImportExportResultsSerializer::Write(SomeResults(), c);
        const auto entry = c.CreateArray(Tag{2, L"2"}, 1)->CreateContainer(0);
        TaskResultSerializer::Write(Results::TaskResult{kTaskA, 0}, *entry);
        const auto items = entry->CreateArray(Tag{1, L"1"}, 10);
        items->Set(0, ULONG{1});
        items->Set(1, static_cast<unsigned short>(2));
        items->Set(2, static_cast<unsigned short>(3));
        for (std::size_t i = 3; i < 10; ++i) items->Set(i, static_cast<unsigned char>(i));
    });
    // The entries refer to the VARIANTs above and do not own them. The bytes of the other record
    // are among the cases, because a readable tree of the wrong kind must be refused as well.
    const struct {
        const char* label;
        const VARIANT& variant;
    } options_cases[] = {
        {"empty task id", *empty_task.get()},
        {"malformed task id", *malformed_task.get()},
        {"results bytes", *results_bytes.get()},
        {"byte array by reference", *options_ref.get()},
        {"malformed bytes", *garbage.get()},
        {"null text", *text.get()},
        {"empty", *nothing.get()},
        {"array of VARIANTs", *longs.get()},
    };
    for (const auto& c : options_cases) {
        // A fresh filled target per case, so a reader that resets its output before failing is
        // noticed.
        ImportExportOptions target = TaskKindOptions();
        EXPECT_FALSE(ImportExportOptionsSerializer::FromVariant(c.variant, target)) << c.label;
        EXPECT_EQ(target, TaskKindOptions()) << c.label;
    }
    const struct {
        const char* label;
        const VARIANT& variant;
    } results_cases[] = {
        {"template key without version", *missing_key_version.get()},
        {"task id of ten items", *short_guid.get()},
        {"options bytes", *options_bytes.get()},
        {"byte array by reference", *results_ref.get()},
        {"malformed bytes", *garbage.get()},
        {"empty", *nothing.get()},
    };
    // The same rule for the results, where two of the refusals arise deep inside a list entry.
    for (const auto& c : results_cases) {
        Results target = SomeResults();
        EXPECT_FALSE(ImportExportResultsSerializer::FromVariant(c.variant, target)) << c.label;
        EXPECT_EQ(target, SomeResults()) << c.label;
    }
}

// Catches a null list element written as an empty record, or *out changed by a failed write.
TEST(ImportExportSerializers, NullElementFailsTheWrite) {
    // The null comes last, after valid elements, so the failure happens in the middle of writing
    // the list.
    ImportExportOptions options = TaskKindOptions();
    options.Templates.push_back(nullptr);
    Results results = SomeResults();
    results.Tasks.push_back(nullptr);
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    // Write reports a null by throwing, while ToVariant below turns the same condition into a
    // false return.
    EXPECT_THROW(ImportExportOptionsSerializer::Write(options, *tree), std::invalid_argument);
    EXPECT_THROW(ImportExportResultsSerializer::Write(results, *tree), std::invalid_argument);
    // A plain number serves as a marker: both its type and its value must survive the two failed
    // calls.
    platform::unique_variant out;
    out->vt = VT_I4;
    out->lVal = 5;
    EXPECT_FALSE(ImportExportOptionsSerializer::ToVariant(options, out.get()));
    EXPECT_FALSE(ImportExportResultsSerializer::ToVariant(results, out.get()));
    EXPECT_EQ(out->vt, VT_I4);
    EXPECT_EQ(out->lVal, 5);
}

// Catches a failure code shown without its 16 bits, or success shown as a failure.
TEST(ImportExportResultStatus, CodesAsStatuses) {
    // A nonzero code becomes the low 16 bits below 0x80040000: 5 gives 0x80040005, and -2 is
    // 0xFFFE in 16 bits and gives 0x8004FFFE. Extending the sign to 32 bits would give 0xFFFFFFFE
    // instead. Zero is S_OK and not 0x80040000.
    const struct {
        short code;
        HRESULT status;
    } cases[] = {
        {0, S_OK},
        {5, static_cast<HRESULT>(0x80040005u)},
        {-2, static_cast<HRESULT>(0x8004FFFEu)},
        {-1, static_cast<HRESULT>(0x8004FFFFu)},
        {0x7FFF, static_cast<HRESULT>(0x80047FFFu)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImportExportResultStatus(c.code), c.status) << "code " << c.code;
    }
}

}  // namespace
