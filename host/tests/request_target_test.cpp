// A request target's path and query parameters, as the server splits them before any check.
#include "access.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(RequestTarget, PathAndParameters) {
    struct Case {
        const char* target;
        const char* path;
        const char* t;  // the "t" parameter
    };
    const Case cases[] = {
        {"/", "/", ""},
        {"/?t=abc", "/", "abc"},
        {"/?x=1&t=abc&t=def", "/", "abc"},
        {"/?tt=abc&t", "/", ""},
        {"/?t=", "/", ""},
        {"/?t=a=b", "/", "a=b"},
        {"/app.js?v=2?t=x", "/app.js", ""},
        {"/ws", "/ws", ""},
        {"?t=abc", "", "abc"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TargetPath(c.target), c.path) << c.target;
        EXPECT_EQ(QueryParameter(c.target, "t"), c.t) << c.target;
    }
}

}  // namespace
}  // namespace host
