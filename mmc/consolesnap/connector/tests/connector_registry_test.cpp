// The connection registry and the connection holder: sharing by (local flag, computer name),
// use counts, id reuse and the holders' copy and release.
#include "connector/connector_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using Orvex::CBLConnectorRegistry;
using Orvex::ConnectionHolder;

class Registry : public ::testing::Test {
protected:
    void SetUp() override { registry_ = CBLConnectorRegistry::Instance(); }
    void TearDown() override { CBLConnectorRegistry::Destroy(); }
    CBLConnectorRegistry* registry_ = nullptr;
};

// Holders of one (flag, name) share one connector and count their uses; the connector goes
// with the last holder.
TEST_F(Registry, HoldersShareAndCountOneConnector) {
    std::weak_ptr<Orvex::CBLConnector> watched;
    {
        ConnectionHolder first = registry_->GetConnection(false, L"SERVER1");
        ConnectionHolder second = registry_->GetConnection(false, L"SERVER1");
        EXPECT_EQ(first.Id(), second.Id());
        EXPECT_EQ(first.Connector(), second.Connector());
        EXPECT_EQ(registry_->UseCount(first.Id()), 2);
        watched = first.Connector();
        {
            ConnectionHolder third = second;  // a copy counts a use
            EXPECT_EQ(registry_->UseCount(first.Id()), 3);
            third = third;  // self-assignment changes nothing
            EXPECT_EQ(registry_->UseCount(first.Id()), 3);
        }
        EXPECT_EQ(registry_->UseCount(first.Id()), 2);
        const int id = first.Id();
        first = ConnectionHolder();  // assigning an empty holder lets go of the use
        EXPECT_EQ(first.Id(), -1);
        EXPECT_EQ(registry_->UseCount(id), 1);
        EXPECT_FALSE(watched.expired());
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(registry_->Size(), 0u);
}

// Keys: names compared with case, the local flag part of the key, a null name as empty.
TEST_F(Registry, EntriesKeyedByFlagAndExactName) {
    struct Case {
        const char* label;
        bool local;
        const wchar_t* name;
        bool shares;  // with (false, "SERVER1")
    } const cases[] = {
        {"same name", false, L"SERVER1", true},
        {"other case", false, L"server1", false},
        {"same name as local", true, L"SERVER1", false},
        {"local without a name", true, nullptr, false},
    };
    ConnectionHolder base = registry_->GetConnection(false, L"SERVER1");
    std::vector<ConnectionHolder> held;
    for (const Case& c : cases) {
        held.push_back(registry_->GetConnection(c.local, c.name));
        EXPECT_EQ(held.back().Connector() == base.Connector(), c.shares) << c.label;
    }
    EXPECT_EQ(registry_->GetConnection(true, L"").Id(), held.back().Id()) << "null is not empty";
    EXPECT_EQ(registry_->Size(), 4u);
}

// Ids: the first free value from the counter, which stays there; so after ids 0 and 1 went the
// next entry gets 1.
TEST_F(Registry, IdsReusedFromTheCounter) {
    int a = -1;
    int b = -1;
    auto first = registry_->GetOrCreate(true, nullptr, &a);
    auto second = registry_->GetOrCreate(false, L"A", &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    registry_->Release(a);
    registry_->Release(b);
    EXPECT_EQ(registry_->Size(), 0u);
    int c = -1;
    auto third = registry_->GetOrCreate(false, L"B", &c);
    EXPECT_EQ(c, 1);
    int d = -1;
    auto fourth = registry_->GetOrCreate(false, L"C", &d);
    EXPECT_EQ(d, 2);
    registry_->Release(c);
    registry_->Release(d);
}

// An erased id: AddRef gives nothing and counts nothing; a holder assigned from a holder of it
// stays empty; Release of it is ignored.
TEST_F(Registry, ErasedIdsGiveEmptyHolders) {
    int id = -1;
    registry_->GetOrCreate(false, L"X", &id);
    ConnectionHolder stale(nullptr, id);
    registry_->Release(id);
    EXPECT_FALSE(registry_->AddRef(id));
    EXPECT_EQ(registry_->Size(), 0u);
    ConnectionHolder copy = stale;
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy.Id(), -1);
    registry_->Release(id);
    registry_->Release(12345);
    EXPECT_EQ(registry_->Size(), 0u);
}

// Holders made and dropped on several threads at once keep the counts right.
TEST_F(Registry, ConcurrentHolders) {
    ConnectionHolder kept = registry_->GetConnection(false, L"SHARED");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 50; ++i) {
                ConnectionHolder holder = registry_->GetConnection(false, L"SHARED");
                ConnectionHolder copy = holder;
                EXPECT_TRUE(copy);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(registry_->UseCount(kept.Id()), 1);
    EXPECT_EQ(registry_->Size(), 1u);
}

// Destroy removes every connector; holders outliving it release nothing and stay safe.
TEST(RegistryLifetime, DestroyEndsEveryConnector) {
    std::weak_ptr<Orvex::CBLConnector> watched;
    {
        ConnectionHolder holder = CBLConnectorRegistry::Instance()->GetConnection(true, nullptr);
        watched = holder.Connector();
        CBLConnectorRegistry::Destroy();
        EXPECT_FALSE(watched.expired()) << "the holder's reference went";
        ConnectionHolder copy = holder;
        EXPECT_FALSE(copy);
    }
    EXPECT_TRUE(watched.expired());
}

}  // namespace
