// The storages' own parts: the record scrambler on streams cut anywhere, the function table of
// the storage interface, and stored objects that outlive the stand-in while unfinished work
// does not.
#include "storage.h"

#include "service_test_support.h"

#include "blgate/qb_storage.h"
#include "blgate/storage.h"

#include "com/owners.h"
#include "kernel/backup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Orvex::Service::detail::RecordScrambler;

std::string Le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}
std::string Header(DWORD id, std::uint64_t size, const std::string& name = {}) {
    return Le(id, 4) + Le(0, 4) + Le(size, 8) + Le(name.size(), 4) + name;
}
std::string Scrambled(std::string body) {
    auto* bytes = reinterpret_cast<unsigned char*>(body.data());
    BLGate::ScrambleBuffer(bytes, bytes + body.size(), BLGate::StreamKey{});
    return body;
}
std::string Apply(std::string stream, std::size_t piece) {
    RecordScrambler scrambler{BLGate::StreamKey{}};
    auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        scrambler.Apply(bytes + at, std::min(piece, stream.size() - at));
    }
    return stream;
}

TEST(RecordScrambler, BodiesOnlyAndNotExtendedAttributesWhereverTheStreamIsCut) {
    const std::string data(5000, 'd');
    const std::string ea = "ea-bytes";
    const std::string stream(77, 's');
    const std::string name = std::string(":x\0", 3);
    struct Case {
        const char* what;
        std::string clear;
        std::string expected;
    };
    const Case cases[] = {
        {"data", Header(BACKUP_DATA, data.size()) + data,
         Header(BACKUP_DATA, data.size()) + Scrambled(data)},
        {"extended attributes stay clear", Header(BACKUP_EA_DATA, ea.size()) + ea,
         Header(BACKUP_EA_DATA, ea.size()) + ea},
        {"a named stream: its name clear",
         Header(BACKUP_ALTERNATE_DATA, stream.size(), name) + stream,
         Header(BACKUP_ALTERNATE_DATA, stream.size(), name) + Scrambled(stream)},
        {"an empty body", Header(BACKUP_DATA, 0) + Header(BACKUP_DATA, 3) + "abc",
         Header(BACKUP_DATA, 0) + Header(BACKUP_DATA, 3) + Scrambled("abc")},
        {"a stream cut short", Header(BACKUP_DATA, 100) + "abc",
         Header(BACKUP_DATA, 100) + Scrambled("abc")},
        {"a header cut short", Header(BACKUP_DATA, 3).substr(0, 11),
         Header(BACKUP_DATA, 3).substr(0, 11)},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{19},
                                        std::size_t{20}, std::size_t{4096}, c.clear.size()}) {
            if (piece == 0) continue;
            EXPECT_EQ(Apply(c.clear, piece), c.expected) << c.what << ", pieces of " << piece;
        }
        EXPECT_EQ(Apply(c.expected, 7), c.clear) << c.what << ": its own inverse";
    }
}

TEST(RecordScrambler, CountsTheDataBytesThatPassed) {
    RecordScrambler scrambler{BLGate::StreamKey{}};
    std::string stream =
        Header(BACKUP_EA_DATA, 4) + "eaea" + Header(BACKUP_DATA, 1000) + std::string(600, 'x');
    scrambler.Apply(reinterpret_cast<unsigned char*>(stream.data()), stream.size());
    EXPECT_EQ(scrambler.DataBytes(), 600u);
}

using StorageTest = service_test::ServiceTest;

platform::com_ptr<BLGate::IQBStorage> Quarantine(BLGate::IController* controller) {
    platform::com_ptr<IUnknown> unknown;
    EXPECT_EQ(controller->GetStorage(1, nullptr, unknown.put()), S_OK);
    platform::com_ptr<BLGate::IQBStorage> storage;
    if (unknown) {
        EXPECT_EQ(unknown->QueryInterface(BLGate::IID_IQBStorage, storage.put_void()), S_OK);
    }
    return storage;
}

std::size_t PageSize(BLGate::IQBStorage* storage) {
    platform::unique_variant all;
    platform::unique_variant page;
    EXPECT_EQ(storage->GetData(*all.get(), page.put()), S_OK);
    EXPECT_EQ(page->vt, VT_ARRAY | VT_VARIANT);
    return page->parray != nullptr ? page->parray->rgsabound[0].cElements : 0;
}

// One object written straight through the channel; Commit stores it, a new stand-in over the
// same folder still has it, and work a stopped stand-in left unfinished is cleared away.
TEST_F(StorageTest, CommittedObjectsOutliveTheStandIn) {
    auto storage = Quarantine(controller_.get());
    ASSERT_TRUE(storage);
    platform::unique_bstr path(SysAllocString(L"C:\\folder\\file.txt"));
    platform::com_ptr<IDispatch> object;
    ASSERT_EQ(storage->CreateUploadChannel(path.get(), object.put()), S_OK);
    platform::com_ptr<BLGate::IFileTransferChannel> channel;
    ASSERT_EQ(object->QueryInterface(BLGate::IID_IFileTransferChannel, channel.put_void()), S_OK);
    platform::com_ptr<BLGate::IPipeData> pipe;
    ASSERT_EQ(channel->GetWritePipe(pipe.put()), S_OK);
    const std::string records = Header(BACKUP_DATA, 5) + Scrambled("hello");
    ASSERT_EQ(pipe->Write(reinterpret_cast<const BYTE*>(records.data()),
                          static_cast<ULONG>(records.size())),
              S_OK);
    ASSERT_EQ(channel->PutAttributes(0x20), S_OK);
    ASSERT_EQ(channel->Commit(), S_OK);
    EXPECT_EQ(channel->Commit(), E_UNEXPECTED);
    EXPECT_EQ(PageSize(storage.get()), 1u);
    // The other kind's storage is a storage of its own.
    platform::com_ptr<IUnknown> backup;
    ASSERT_EQ(controller_->GetStorage(2, nullptr, backup.put()), S_OK);
    auto backup_storage = backup.query<BLGate::IQBStorage>();
    ASSERT_TRUE(backup_storage);
    EXPECT_EQ(PageSize(backup_storage.get()), 0u);

    object.reset();
    channel.reset();
    pipe.reset();
    storage.reset();
    backup.reset();
    backup_storage.reset();
    const auto folder = root() / "data" / "quarantine";
    std::ofstream(folder / "1-1.upload") << "left over";
    std::ofstream(folder / "1-2.cab") << "left over";
    Open();
    storage = Quarantine(controller_.get());
    ASSERT_TRUE(storage);
    EXPECT_EQ(PageSize(storage.get()), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "1-1.upload"));
    EXPECT_FALSE(std::filesystem::exists(folder / "1-2.cab"));
}

}  // namespace
