// Tokens per thread: ImpersonateSelf and RevertToSelf on one thread leave the others as they
// were, a thread's token can be opened from another thread through its handle, and copies keep
// the user and the logon of what they copy.
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sid.h"
#include "kernel/sync.h"
#include "kernel/system_info.h"
#include "kernel/thread.h"
#include "kernel/token.h"
#include "kernel/user_name.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

// The token's user as SID text, or "<error N>".
std::wstring UserOf(HANDLE token) {
    alignas(TOKEN_USER) BYTE buffer[128] = {};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
        return L"<error " + std::to_wstring(GetLastError()) + L">";
    }
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        return L"<bad sid>";
    }
    std::wstring result = text;
    LocalFree(text);
    return result;
}

LUID OriginOf(HANDLE token) {
    TOKEN_ORIGIN origin{};
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenOrigin, &origin, sizeof origin, &size));
    return origin.OriginatingLogonSession;
}

std::wstring ProcessUser() { return L"S-1-22-1-" + std::to_wstring(geteuid()); }

TEST(ThreadToken, ImpersonateSelfHoldsForTheCallingThreadUntilReverted) {
    HANDLE token = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
    EXPECT_EQ(token, nullptr);

    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token));
    EXPECT_EQ(UserOf(token), ProcessUser());
    TOKEN_TYPE type{};
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenType, &type, sizeof type, &size));
    EXPECT_EQ(type, TokenImpersonation);
    SECURITY_IMPERSONATION_LEVEL level{};
    ASSERT_TRUE(GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size));
    EXPECT_EQ(level, SecurityImpersonation);

    // The thread's token comes from the process's logon.
    HANDLE process = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
    EXPECT_EQ(OriginOf(token).LowPart, OriginOf(process).LowPart);
    ASSERT_TRUE(GetTokenInformation(process, TokenType, &type, sizeof type, &size));
    EXPECT_EQ(type, TokenPrimary);
    EXPECT_FALSE(
        GetTokenInformation(process, TokenImpersonationLevel, &level, sizeof level, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The handle opened stays good after the thread reverts.
    ASSERT_TRUE(RevertToSelf());
    HANDLE none = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &none));
    EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
    EXPECT_EQ(UserOf(token), ProcessUser());
    EXPECT_TRUE(RevertToSelf());  // nothing to end

    EXPECT_FALSE(ImpersonateSelf(static_cast<SECURITY_IMPERSONATION_LEVEL>(4)));
    EXPECT_EQ(GetLastError(), ERROR_BAD_IMPERSONATION_LEVEL);
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_TRUE(CloseHandle(process));
}

TEST(ThreadToken, CopiesKeepTheUserAndLogonAndAskForTheirRights) {
    ASSERT_TRUE(ImpersonateSelf(SecurityIdentification));
    HANDLE query_only = nullptr;
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &query_only));
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_QUERY, FALSE, &token));
    ASSERT_TRUE(RevertToSelf());

    HANDLE copy = nullptr;
    EXPECT_FALSE(DuplicateToken(query_only, SecurityIdentification, &copy));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // An impersonation token is not copied to a higher level than its own.
    EXPECT_FALSE(DuplicateToken(token, SecurityImpersonation, &copy));
    EXPECT_EQ(GetLastError(), ERROR_BAD_IMPERSONATION_LEVEL);
    EXPECT_EQ(copy, nullptr);
    ASSERT_TRUE(DuplicateToken(token, SecurityAnonymous, &copy));
    EXPECT_EQ(UserOf(copy), UserOf(token));
    EXPECT_EQ(OriginOf(copy).LowPart, OriginOf(token).LowPart);
    // The copy is opened for impersonation and query only.
    HANDLE again = nullptr;
    EXPECT_FALSE(DuplicateToken(copy, SecurityAnonymous, &again));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The process token (primary) may be copied at any level.
    HANDLE process = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &process));
    HANDLE delegated = nullptr;
    ASSERT_TRUE(DuplicateToken(process, SecurityDelegation, &delegated));
    // A handle without query rights reads nothing.
    EXPECT_EQ(UserOf(process), L"<error " + std::to_wstring(ERROR_ACCESS_DENIED) + L">");
    EXPECT_EQ(UserOf(delegated), ProcessUser());

    // Too small a buffer gives the size needed.
    DWORD size = 0;
    BYTE small[4];
    EXPECT_FALSE(GetTokenInformation(delegated, TokenUser, small, sizeof small, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, sizeof(TOKEN_USER) + 16);

    for (HANDLE h : {query_only, token, copy, process, delegated}) EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(DuplicateToken(token, SecurityAnonymous, &copy));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Each of several threads impersonates and reverts on its own; what one does is never seen by
// another, and a thread's token is read from another thread through the thread's handle.
TEST(ThreadToken, EachThreadHasItsOwn) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    std::barrier sync(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const bool impersonating = t % 2 == 0;
            for (int round = 0; round < kRounds; ++round) {
                if (impersonating && !ImpersonateSelf(SecurityImpersonation)) ++failures;
                sync.arrive_and_wait();
                HANDLE token = nullptr;
                const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
                if (opened != (impersonating ? TRUE : FALSE)) ++failures;
                if (opened) CloseHandle(token);
                sync.arrive_and_wait();
                if (impersonating && !RevertToSelf()) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);

    // Another thread's token through its handle, until that thread reverts and ends.
    HANDLE impersonating = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Events {
        HANDLE impersonating;
        HANDLE finish;
    } events{impersonating, finish};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* e = static_cast<Events*>(parameter);
            ImpersonateSelf(SecurityDelegation);
            SetEvent(e->impersonating);
            WaitForSingleObject(e->finish, INFINITE);
            return 0;
        },
        &events, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(impersonating, 10000), WAIT_OBJECT_0);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenThreadToken(thread, TOKEN_QUERY, TRUE, &token));
    SECURITY_IMPERSONATION_LEVEL level{};
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size));
    EXPECT_EQ(level, SecurityDelegation);
    // This thread has none of its own.
    HANDLE mine = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &mine));
    SetEvent(finish);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_FALSE(OpenThreadToken(impersonating, TOKEN_QUERY, TRUE, &mine));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    for (HANDLE h : {thread, impersonating, finish}) CloseHandle(h);
}

// The thread's own token names the process's user.
TEST(ThreadToken, ImpersonatingSelfKeepsTheUserName) {
    wchar_t before[256] = {};
    DWORD size = 256;
    ASSERT_TRUE(GetUserNameW(before, &size));
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    wchar_t during[256] = {};
    size = 256;
    ASSERT_TRUE(GetUserNameW(during, &size));
    EXPECT_STREQ(before, during);
    ASSERT_TRUE(RevertToSelf());
}

}  // namespace
