// The allocator registries: the first pair wins, the same pair is accepted again, another is
// refused until a release; the two registries are independent; concurrent registrations agree.
#include "basalt/util/allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace basalt::mem;

// Tests the allocator registries with two pairs: malloc and free, and these wrappers, which behave
// alike but have different addresses. Registrations outlive a single call, so the fixture releases
// both registries after each test to let the next start empty.
void* other_allocate(std::size_t size) { return std::malloc(size); }
void other_release(void* block) { std::free(block); }

class AllocatorRegistry : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseAllocator(allocator_registry::primary);
        ReleaseAllocator(allocator_registry::secondary);
    }
};

}  // namespace

TEST_F(AllocatorRegistry, FirstPairWins) {
    struct Step {
        const char* label;
        allocate_function allocate;
        release_function release;
        bool accepted;
    };
    // The steps share one registry and depend on their order: the first fills it, the others meet
    // it filled. "half another" shows that both functions must match, not just the allocating one.
    const Step steps[] = {
        {"first", &std::malloc, &std::free, true},
        {"same again", &std::malloc, &std::free, true},
        {"another", &other_allocate, &other_release, false},
        {"half another", &std::malloc, &other_release, false},
        {"null", nullptr, &std::free, false},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(SetAllocator(s.allocate, s.release), s.accepted) << s.label;
        EXPECT_EQ(GetAllocator(), (allocator_pair{&std::malloc, &std::free})) << s.label;
    }
    EXPECT_EQ(GetAllocator(allocator_registry::secondary), allocator_pair{}) << "independent";
    EXPECT_TRUE(SetAllocator(&other_allocate, &other_release, allocator_registry::secondary));
    // Without an argument this clears the primary registry only; the last check finds the
    // secondary pair still in place.
    ReleaseAllocator();
    EXPECT_EQ(GetAllocator(), allocator_pair{});
    EXPECT_TRUE(SetAllocator(&other_allocate, &other_release)) << "free again after release";
    EXPECT_EQ(GetAllocator(allocator_registry::secondary),
              (allocator_pair{&other_allocate, &other_release}));
}

// Of two pairs registered at once, exactly one wins.
TEST_F(AllocatorRegistry, ConcurrentRegistrations) {
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&accepted, i] {
            const bool ok = i % 2 == 0 ? SetAllocator(&std::malloc, &std::free)
                                       : SetAllocator(&other_allocate, &other_release);
            if (ok) ++accepted;
        });
    }
    for (std::thread& t : threads) t.join();
    const allocator_pair winner = GetAllocator();
    EXPECT_TRUE(winner == (allocator_pair{&std::malloc, &std::free}) ||
                winner == (allocator_pair{&other_allocate, &other_release}));
    // Even and odd i give four threads per pair. Whichever pair wins, its four calls are accepted,
    // the first as new and three as repeats, and the other four are refused.
    EXPECT_EQ(accepted.load(), 4);
}
