// The debugger output: captured by the test hook, standard error otherwise.
#include "kernel/debug.h"
#include "testing/debug_output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using platform::testing::DebugOutputCapture;

// Each call is one text; the narrow form is read in the ANSI code page (1251 by default), so
// Russian trace text arrives intact; null sends nothing.
TEST(DebugOutput, HookReceivesEachTextOnce) {
    DebugOutputCapture capture;
    OutputDebugStringW(L"wide \x0422\n");
    OutputDebugStringA("narrow \xD2\xE5\xF1\xF2");  // "Тест" in 1251
    OutputDebugStringW(nullptr);
    OutputDebugStringA(nullptr);
    OutputDebugStringA("");
    const std::vector<std::wstring> expected = {L"wide \x0422\n",
                                                L"narrow \x0422\x0435\x0441\x0442", L""};
    EXPECT_EQ(capture.texts(), expected);
}

// Texts from many threads must all arrive, whole.
TEST(DebugOutput, ConcurrentSendersLoseNothing) {
    DebugOutputCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            const std::wstring text = L"thread " + std::to_wstring(t);
            for (int i = 0; i < 200; ++i) OutputDebugStringW(text.c_str());
        });
    }
    for (auto& thread : threads) thread.join();
    const auto texts = capture.texts();
    ASSERT_EQ(texts.size(), 1600u);
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(std::count(texts.begin(), texts.end(), L"thread " + std::to_wstring(t)), 200);
    }
}

// Without a hook the text goes to standard error as UTF-8; setting a hook returns the one
// before it, so a test can restore what was there.
TEST(DebugOutput, DefaultsToStandardErrorAndRestores) {
    const auto previous = platform::testing::SetDebugOutputHook(nullptr);
    EXPECT_FALSE(previous) << "another test left a hook";
    ::testing::internal::CaptureStderr();
    OutputDebugStringW(L"to stderr \x0422\n");
    OutputDebugStringA("\xD2\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr \xD0\xA2\n\xD0\xA2\n");

    {
        DebugOutputCapture outer;
        {
            DebugOutputCapture inner;
            OutputDebugStringW(L"inner");
            EXPECT_EQ(inner.texts().size(), 1u);
        }
        OutputDebugStringW(L"outer");
        EXPECT_EQ(outer.texts(), std::vector<std::wstring>{L"outer"});
    }
    EXPECT_FALSE(platform::testing::SetDebugOutputHook(nullptr)) << "restored to standard error";
}
