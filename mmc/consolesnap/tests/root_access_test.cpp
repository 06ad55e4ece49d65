// The access-rights editing of the root: the logon name table, a logon refused by the system,
// and the read failure without a service.
#include "snapcore_test_support.h"
#include "static_node.h"

#include "connector/connector.h"
#include "connector_testing/reply_window.h"

#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/logon.h"
#include "kernel/sddl.h"
#include "kernel/thread.h"
#include "kernel/token.h"
#include "testing/ui/ui_script.h"
#include "user/access_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::testing::ui::UiScript;
namespace ui_host = platform::ui_host;

TEST(LogonName, SplitsAsTheAccountIsWritten) {
    struct Case {
        const wchar_t* text;
        std::optional<std::wstring> domain;
        std::optional<std::wstring> user;
    };
    const Case cases[] = {
        {L"admin", L".", L"admin"},
        {L"SRV1\\admin", L"SRV1", L"admin"},
        {L"SRV1\\dom\\admin", L"SRV1", L"dom\\admin"},
        {L"admin@srv1", std::nullopt, L"admin@srv1"},
        {L"SRV1\\admin@x", L"SRV1", L"admin@x"},
        {L"\\admin", std::nullopt, L"admin"},
        {L"SRV1\\", L"SRV1", std::nullopt},
        {L"", L".", std::nullopt},
    };
    for (const Case& c : cases) {
        const Orvex::detail::LogonName name = Orvex::detail::SplitLogonName(c.text);
        EXPECT_EQ(name.domain, c.domain) << static_cast<int>(c.text[0]);
        EXPECT_EQ(name.user, c.user) << static_cast<int>(c.text[0]);
    }
}

// A refused logon keeps the caller's token and leaves the system's code; the password gets the
// end of the wide string.
TEST(LogonName, RefusedLogonKeepsTheToken) {
    const wchar_t chars[] = L"wrong";
    basalt::SecureBuffer password(chars, 5 * sizeof(wchar_t));
    HANDLE token = reinterpret_cast<HANDLE>(0x1);
    EXPECT_FALSE(Orvex::detail::LogonWithCredentials(
        L"no-such-user-7", password, LOGON32_LOGON_NETWORK, LOGON32_PROVIDER_DEFAULT, true, token));
    EXPECT_EQ(GetLastError(), ERROR_LOGON_FAILURE);
    EXPECT_EQ(token, reinterpret_cast<HANDLE>(0x1));
    ASSERT_EQ(password.Size(), 6 * sizeof(wchar_t));
    EXPECT_EQ(reinterpret_cast<const wchar_t*>(password.Data())[5], L'\0');

    basalt::SecureBuffer other(chars, 5 * sizeof(wchar_t));
    EXPECT_FALSE(Orvex::detail::LogonWithCredentials(L"OTHERDOMAIN\\admin", other,
                                                     LOGON32_LOGON_NETWORK,
                                                     LOGON32_PROVIDER_DEFAULT, true, token));
    EXPECT_EQ(GetLastError(), ERROR_LOGON_FAILURE);
}

// Without a service the read fails: text 165 with the error, E_FAIL, and the thread is left
// without an impersonation token.
TEST(RootAccessRights, ReadFailureShowsTheLoadText) {
    connector_test::ReplyWindow window;
    Orvex::ConnectionHolder connection = snapcore_test::OwnConnection(L"root-host");
    connection->GetImpl()->SetNotifyWindow(window.get());
    Orvex::CStaticNode root(nullptr);
    root.BindConnection(connection, false, L"root-host", false, L"", window.get());
    UiScript script;
    script.AnswerMessageBox(IDOK);
    EXPECT_EQ(root.EditAccessRights(nullptr), E_FAIL);
    ASSERT_EQ(script.asked().size(), 1U);
    EXPECT_NE(script.asked()[0].find(L"Не удалось загрузить параметры. ("), std::wstring::npos);
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
}

}  // namespace
