// The process snapshot: deep copies and equality, the entries' keys, the version lines of the
// snapshot and its entries, and the byte-array reader keeping the caller's list on failure.
#include "keyed_record_support.h"

#include "datastruct/proc_snapshot_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace {

using namespace basalt::Serialization;
using namespace Orvex;
using datastruct_testing::ExpectAccessError;
using datastruct_testing::ExpectVersionError;
using datastruct_testing::kContainerKinds;
using datastruct_testing::Key;
using datastruct_testing::ThroughTree;
using datastruct_testing::Version;
using datastruct_testing::VersionLine;
using Entry = ProcessSnapshot::ProcessEntry;

constexpr const char* kFile = "common/datastruct/proc_snapshot_ser";

ProcessSnapshot Sample() {
    ProcessSnapshot snapshot;
    snapshot.Entries = {
        boost::make_shared<Entry>(Entry{4, L"System", L"", 0}),
        boost::make_shared<Entry>(Entry{4000000000u, L"\u0441\u043a\u0430\u043d.exe",
                                        L"C:\\Program Files\\\u0441\u043a\u0430\u043d.exe",
                                        -0x7FFFFFFFFFFFFFFF})};
    return snapshot;
}

// A snapshot as the service writes it, the entry at position bad_at (if any) of version
// entry_major.
void WriteSnapshot(IContainer& c, std::size_t count, std::size_t bad_at = ~std::size_t{0},
                   std::uint16_t entry_major = 2) {
    Version(c, 1, 0);
    const auto items = c.CreateArray(Key(1), count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = items->CreateContainer(i);
        Version(*entry, i == bad_at ? entry_major : 1, 0);
        entry->Put(Key(1), ULONG(100 + i));
        entry->Put(Key(2), std::wstring(L"p") + std::to_wstring(i));
        entry->Put(Key(3), std::wstring(L"C:\\p") + std::to_wstring(i));
        entry->Put(Key(4), LONGLONG(i));
    }
}

// Catches a copy that shares its entries with the source, and an equality that compares
// pointers, skips a field or ignores the order.
TEST(ProcessSnapshot, CopiesAreDeepAndEqualityByPosition) {
    const ProcessSnapshot source = Sample();
    ProcessSnapshot assigned;
    assigned = source;
    ProcessSnapshot constructed(source);
    for (ProcessSnapshot* copy : {&assigned, &constructed}) {
        EXPECT_EQ(*copy, source);
        copy->Entries[1]->FullPath = L"changed";
        EXPECT_EQ(source.Entries[1]->FullPath, Sample().Entries[1]->FullPath);
        EXPECT_NE(*copy, source);
    }
    ProcessSnapshot swapped = source;
    std::swap(swapped.Entries[0], swapped.Entries[1]);
    EXPECT_NE(swapped, source);
    for (auto change : {+[](Entry& e) { e.ProcessId++; }, +[](Entry& e) { e.FileName += L"x"; },
                        +[](Entry& e) { e.FullPath += L"x"; }, +[](Entry& e) { e.Value4++; }}) {
        ProcessSnapshot changed = source;
        change(*changed.Entries[0]);
        EXPECT_NE(changed, source);
    }
    EXPECT_EQ(ProcessSnapshot(), ProcessSnapshot());
    EXPECT_NE(ProcessSnapshot(), source);
}

// Catches entries read out of order or into the wrong fields, an empty array not read as an empty
// list, and a failed entry that leaves part of the list read.
TEST(ProcessSnapshot, ReadsEntriesInOrder) {
    ProcessSnapshot read = Sample();
    ProcSnapshotSerializer::Read(read, *ThroughTree([](IContainer& c) { WriteSnapshot(c, 3); }));
    ASSERT_EQ(read.Entries.size(), 3u);
    EXPECT_EQ(*read.Entries[2], (Entry{102, L"p2", L"C:\\p2", 2}));

    ProcessSnapshot empty = Sample();
    ProcSnapshotSerializer::Read(empty, *ThroughTree([](IContainer& c) { WriteSnapshot(c, 0); }));
    EXPECT_TRUE(empty.Entries.empty());

    struct Case {
        const char* label;
        std::uint16_t entry_major;
        int line;
    } const cases[] = {{"second entry 2.0", 2, 67}, {"second entry 0.0", 0, 73}};
    for (const Case& c : cases) {
        const auto tree =
            ThroughTree([&](IContainer& w) { WriteSnapshot(w, 3, 1, c.entry_major); });
        ProcessSnapshot kept = Sample();
        ExpectVersionError([&] { ProcSnapshotSerializer::Read(kept, *tree); }, kFile, c.line);
        EXPECT_EQ(kept, Sample()) << c.label;
        const auto bytes = datastruct_testing::BytesOf(
            [&](IContainer& w) { WriteSnapshot(w, 3, 1, c.entry_major); });
        EXPECT_FALSE(ProcSnapshotSerializer::FromVariant(*bytes.get(), kept));
        EXPECT_EQ(kept, Sample()) << c.label;
    }
}

// Catches the snapshot's own version unchecked, its lines swapped with the entries', or a
// mistyped entry field read.
TEST(ProcessSnapshot, VersionLinesAndMistypedFields) {
    for (const VersionLine& v : {VersionLine{2, 0, 136}, VersionLine{0, 0, 142}}) {
        const auto tree = ThroughTree([&](IContainer& c) {
            WriteSnapshot(c, 1);
            Version(c, v.major, v.minor);
        });
        ProcessSnapshot read;
        ExpectVersionError([&] { ProcSnapshotSerializer::Read(read, *tree); }, kFile, v.line);
    }
    const auto mistyped = ThroughTree([](IContainer& c) {
        Version(c, 1, 0);
        c.Put(Key(1), LONG{4});
    });
    Entry entry{1, L"a", L"b", 2};
    ExpectAccessError([&] { ProcessEntrySerializer::Read(entry, *mistyped); }, 1,
                      kElementInvalidType);
    EXPECT_EQ(entry, (Entry{1, L"a", L"b", 2}));
}

// Catches a writer whose output the reader does not take back in either container or through
// the byte array, and a VARIANT of another type read.
TEST(ProcessSnapshot, RoundTripsAndByteArray) {
    for (const auto& kind : kContainerKinds) {
        ProcessSnapshot read;
        ProcSnapshotSerializer::Read(
            read, *kind.carry([](IContainer& c) { ProcSnapshotSerializer::Write(Sample(), c); }));
        EXPECT_EQ(read, Sample()) << kind.label;
    }
    const auto bytes = datastruct_testing::BytesOf(
        [](IContainer& c) { ProcSnapshotSerializer::Write(Sample(), c); });
    ProcessSnapshot read;
    EXPECT_TRUE(ProcSnapshotSerializer::FromVariant(*bytes.get(), read));
    EXPECT_EQ(read, Sample());
    EXPECT_FALSE(
        ProcSnapshotSerializer::FromVariant(*datastruct_testing::TextVariant(L"").get(), read));
    EXPECT_EQ(read, Sample());

    ProcessSnapshot with_null = Sample();
    with_null.Entries.push_back(nullptr);
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    EXPECT_THROW(ProcSnapshotSerializer::Write(with_null, *tree), std::invalid_argument);
    EXPECT_FALSE(tree->HasElement(Key(1)));
}

}  // namespace
