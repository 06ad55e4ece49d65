// Chained filters.
#include "logging/filter.h"

#include "logging/log_event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Answers a fixed verdict and counts how often it was asked.
struct fixed_filter : logging::filter {
    explicit fixed_filter(int answer) : answer(answer) {}
    int decide(const logging::log_event&) override {
        ++asked;
        return answer;
    }
    int answer;
    int asked = 0;
};

}  // namespace

// The second filter answers only when the first is undecided; otherwise it is not even asked.
TEST(ChainedFilter, SecondAnswersOnlyWhenFirstIsUndecided) {
    struct Case {
        int first;
        int second;
        int verdict;
        int second_asked;
    };
    const Case cases[] = {
        {2, 1, 1, 1}, {2, 0, 0, 1}, {2, 2, 2, 1}, {0, 1, 0, 0}, {1, 0, 1, 0}, {7, 1, 7, 0},
    };
    const std::string name = "gui", message = "text";
    const logging::log_event event(name, message, 400);
    for (const Case& c : cases) {
        auto a = std::make_shared<fixed_filter>(c.first);
        auto b = std::make_shared<fixed_filter>(c.second);
        const std::shared_ptr<logging::filter> chain = logging::operator+(a, b);
        EXPECT_EQ(chain->decide(event), c.verdict) << c.first << "+" << c.second;
        EXPECT_EQ(a->asked, 1);
        EXPECT_EQ(b->asked, c.second_asked) << c.first << "+" << c.second;
    }
}

// (a + b) + c asks a, then b, then c while the answers are undecided; an empty side is skipped.
TEST(ChainedFilter, ChainsNestAndEmptySidesAreUndecided) {
    const std::string name = "gui", message = "text";
    const logging::log_event event(name, message, 400);
    using logging::operator+;
    auto a = std::make_shared<fixed_filter>(2);
    auto b = std::make_shared<fixed_filter>(2);
    auto c = std::make_shared<fixed_filter>(1);
    std::shared_ptr<logging::filter> ab = std::shared_ptr<logging::filter>(a) + b;
    EXPECT_EQ((ab + c)->decide(event), 1);
    EXPECT_EQ(a->asked + b->asked + c->asked, 3);

    b->answer = 0;
    EXPECT_EQ((ab + c)->decide(event), 0);
    EXPECT_EQ(c->asked, 1) << "c not asked once b decided";

    const std::shared_ptr<logging::filter> none;
    EXPECT_EQ((none + c)->decide(event), 1) << "empty first";
    EXPECT_EQ((std::shared_ptr<logging::filter>(a) + none)->decide(event), 2) << "empty second";
    EXPECT_EQ((none + none)->decide(event), 2);
}
