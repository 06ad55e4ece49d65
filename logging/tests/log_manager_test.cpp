// The log manager: creation of loggers by name and their enumeration.
#include "logging/log_manager.h"

#include "test_sinks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using logging::logger;
using logging::testing::local_manager;

std::vector<std::string> Names(logging::log_enum& enumerator) {
    std::vector<std::string> names;
    while (!enumerator.at_end()) names.push_back(enumerator.next().name());
    return names;
}

}  // namespace

// One name, one logger: handles from two calls share level and sinks; names are
// case-sensitive.
TEST(LogManager, SameNameSameLogger) {
    local_manager manager;
    logger first = manager.get_logger("gui");
    logger second = manager.get_logger(std::string("gui"));
    logger other_case = manager.get_logger("GUI");
    first.level(300);
    EXPECT_EQ(second.level(), 300);
    EXPECT_EQ(other_case.level(), logging::priority::notset);
    auto sink = std::make_shared<logging::testing::recording_sink>();
    first.add_sink(sink);
    second.info("through the second handle");
    EXPECT_EQ(sink->messages().size(), 1u);
    EXPECT_EQ(manager.get_logger(static_cast<const char*>(nullptr)).name(), "");
}

// The enumerator walks in name order, ends correctly when created before any logger exists,
// and visits a logger added behind its position.
TEST(LogManager, EnumeratesInNameOrder) {
    local_manager manager;
    const auto early = manager.enumerate();
    for (const char* name : {"trustee", "gui", "Gui", "a"}) manager.get_logger(name);
    EXPECT_EQ(Names(*manager.enumerate()),
              (std::vector<std::string>{"Gui", "a", "gui", "trustee"}));

    const auto walking = manager.enumerate();
    EXPECT_EQ(walking->next().name(), "Gui");
    EXPECT_EQ(walking->next().name(), "a");
    manager.get_logger("b");  // behind the position: visited
    manager.get_logger("A");  // before it: not visited
    EXPECT_EQ(Names(*walking), (std::vector<std::string>{"b", "gui", "trustee"}));
    EXPECT_THROW(walking->next(), std::out_of_range);

    EXPECT_EQ(Names(*early).size(), 6u) << "an early enumerator sees what was added since";
    EXPECT_TRUE(early->at_end());
}

// An enumerator keeps the manager's loggers alive after the manager is gone.
TEST(LogManager, EnumeratorOutlivesManager) {
    std::shared_ptr<logging::log_enum> enumerator;
    {
        local_manager manager;
        manager.get_logger("kept");
        enumerator = manager.enumerate();
    }
    ASSERT_FALSE(enumerator->at_end());
    EXPECT_EQ(enumerator->next().name(), "kept");
}

// Concurrent first requests for one name must all get the same logger.
TEST(LogManager, ConcurrentGetLoggerCreatesOne) {
    local_manager manager;
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            manager.get_logger("shared").level(t);
            manager.get_logger("own" + std::to_string(t));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(Names(*manager.enumerate()).size(), kThreads + 1u);
}

// The default manager is one object for every caller and thread; the process-wide switch
// starts off.
TEST(LogManager, DefaultManagerIsSingle) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<const logging::log_manager*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = &logging::log_manager::default_manager();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<const logging::log_manager*>(seen.begin(), seen.end()).size(), 1u);
    logging::logger first =
        logging::log_manager::default_manager().get_logger("default manager test");
    logging::logger second =
        logging::log_manager::default_manager().get_logger("default manager test");
    first.level(400);
    EXPECT_EQ(second.level(), 400);
    EXPECT_EQ(logging::log_manager::enabled_, 0);
}
