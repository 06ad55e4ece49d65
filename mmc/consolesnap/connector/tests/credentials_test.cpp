// The account of a connection: splitting its name, the protected password and the identity a
// proxy blanket is set with.
#include "connector/credentials.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "testing/protect_key_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Orvex::CConnectionCredentials;
using Orvex::ProtectedPassword;

// Each 16-bit unit becomes one wchar_t and the length comes from the caller, so embedded zeros
// survive. The check of a wiped password depends on that: a read that stopped at the first zero
// would return an empty string. Surrogate pairs are not joined. A length of 0 never touches the
// pointer.
std::wstring Units(const USHORT* units, ULONG length) {
    std::wstring text;
    for (ULONG i = 0; i < length; ++i) text.push_back(static_cast<wchar_t>(units[i]));
    return text;
}

// Stands in for a proxy: records the blanket it is given and keeps the identity it was handed.
class RecordingProxy final : public platform::RefCounted<IClientSecurity> {
public:
    // SetBlanket hands back this answer after it has recorded its arguments, so a proxy that
    // refuses still shows what it was offered.
    explicit RecordingProxy(HRESULT answer) : answer_(answer) {}

    HRESULT QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**,
                         DWORD*) noexcept override {
        return E_NOTIMPL;
    }
    // The strings are copied while the call runs, because the identity's password is wiped once
    // the call has returned and a later read through the pointer would find zeros.
    HRESULT SetBlanket(IUnknown*, DWORD authn, DWORD authz, OLECHAR* principal, DWORD level,
                       DWORD imp, void* info, DWORD caps) noexcept override {
        ++calls;
        authnService = authn;
        authzService = authz;
        // COLE_DEFAULT_PRINCIPAL is a marker pointer value and not a string, so it is compared as
        // a pointer and must not be read through.
        defaultPrincipal = principal == COLE_DEFAULT_PRINCIPAL;
        authnLevel = level;
        impersonation = imp;
        capabilities = caps;
        // A null pointer here means a blanket without an account; user, domain, password and flags
        // then keep their earlier values.
        identity = static_cast<COAUTHIDENTITY*>(info);
        if (identity != nullptr) {
            user = Units(identity->User, identity->UserLength);
            domain = Units(identity->Domain, identity->DomainLength);
            password = Units(identity->Password, identity->PasswordLength);
            flags = identity->Flags;
        }
        return answer_;
    }
    HRESULT CopyProxy(IUnknown*, IUnknown**) noexcept override { return E_NOTIMPL; }

    int calls = 0;
    // EOAC_NONE is 0, so capabilities starts at 7: a value of 0 after the call shows that the call
    // supplied it. The other fields can start at 0 because the values expected of them are not 0.
    DWORD authnService = 0, authzService = 0, authnLevel = 0, impersonation = 0, capabilities = 7;
    bool defaultPrincipal = false;
    // Borrowed from the caller of SetBlanket; the recorder neither owns nor frees it.
    COAUTHIDENTITY* identity = nullptr;
    std::wstring user, domain, password;
    ULONG flags = 0;

private:
    HRESULT answer_;
};

// The text is taken by value because the constructor, when its last argument is true, zeroes the
// buffer it is given; a literal at the call site becomes a writable copy here.
ProtectedPassword Protect(std::wstring clear) {
    return ProtectedPassword(clear.data(), clear.size(), true);
}

// The first backslash decides before any @ is looked at: A\b@c gives domain A and user b@c, and
// x\y\z gives x and y\z. A bare name gets the domain ".", while an empty name leaves both parts
// empty.
TEST(SplitUserName, DomainAndUserOfEachForm) {
    struct Case {
        const wchar_t* name;
        const wchar_t* domain;
        const wchar_t* user;
    } const cases[] = {{L"CORP\\alice", L"CORP", L"alice"}, {L"alice@corp", L"corp", L"alice"},
                       {L"alice", L".", L"alice"},          {L"", L"", L""},
                       {L"A\\b@c", L"A", L"b@c"},           {L"x\\y\\z", L"x", L"y\\z"}};
    for (const Case& c : cases) {
        // Both outputs start with old text, so the empty name also proves that they are
        // overwritten and not just left alone.
        std::wstring domain = L"old";
        std::wstring user = L"old";
        Orvex::SplitUserName(c.name, domain, user);
        EXPECT_EQ(domain, c.domain);
        EXPECT_EQ(user, c.user);
    }
}

TEST(ProtectedPassword, RoundTripsAndWipesTheClearBuffer) {
    platform::testing::ScopedProtectKeyFolder keys;
    // The text mixes a letter outside ASCII with a character that takes two UTF-16 units, so a
    // conversion that drops or splits a surrogate pair would fail the round trip.
    std::wstring typed = L"p\u00e4ss \U0001F511 w0rd";
    // This copy must be taken before the constructor runs, since the constructor zeroes typed in
    // place. The string keeps its length, so the comparison below is with as many zeros as there
    // were characters.
    const std::wstring expected = typed;
    const ProtectedPassword password(typed.data(), typed.size(), true);
    EXPECT_FALSE(password.Failed());
    ASSERT_FALSE(password.Empty());
    EXPECT_EQ(typed, std::wstring(expected.size(), L'\0'));
    // The protected form holds no clear UTF-16 run of the password.
    const std::vector<BYTE>& bytes = password.Bytes();
    // These are the first four characters of the password in little-endian UTF-16, eight bytes.
    // The length is explicit because the literal contains zeros and would otherwise end after its
    // first byte.
    const std::string needle("p\0\xe4\0s\0s\0", 8);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find(needle), std::string::npos);

    const Orvex::ClearPassword clear = password.Unprotect();
    EXPECT_EQ(std::wstring(clear.Data(), clear.Length()), expected);

    EXPECT_TRUE(ProtectedPassword(nullptr, 0, true).Empty());
    EXPECT_TRUE(ProtectedPassword().Unprotect().Empty());
    // Bytes that are no protected blob unprotect to nothing.
    EXPECT_TRUE(ProtectedPassword(std::vector<BYTE>{1, 2, 3}).Unprotect().Empty());
}

TEST(ProtectedPassword, FailedProtectionIsReported) {
    platform::testing::ScopedProtectKeyFolder keys;
    // A regular file stands where a parent folder is needed, so no key folder can be created below
    // it, whatever rights the test runs with.
    const std::filesystem::path blocker = keys.root() / "file";
    std::ofstream(blocker) << "x";
    // This has to follow the construction of keys, whose root it uses, and come before the
    // password is protected.
    platform::SetDataProtectionKeyFolder(blocker / "keys");
    std::wstring typed = L"secret";
    const ProtectedPassword password(typed.data(), typed.size(), true);
    EXPECT_TRUE(password.Failed());
    EXPECT_TRUE(password.Empty());
    // The clear buffer is wiped even though protection failed, so a caller cannot go back to it
    // for a second try.
    EXPECT_EQ(typed, std::wstring(6, L'\0'));
}

TEST(CConnectionCredentials, KeepsUserAndACopyOfTheBytes) {
    platform::testing::ScopedProtectKeyFolder keys;
    CConnectionCredentials credentials;
    credentials.Set(nullptr, ProtectedPassword());
    platform::unique_bstr none(credentials.GetUserName());
    // SysStringLen gives 0 for a null BSTR as well, so either a null or an empty name passes.
    EXPECT_EQ(SysStringLen(none.get()), 0u);

    const ProtectedPassword password = Protect(L"pw");
    credentials.Set(L"CORP\\alice", password);
    platform::unique_bstr user(credentials.GetUserName());
    EXPECT_EQ(std::wstring(user.get(), SysStringLen(user.get())), L"CORP\\alice");
    EXPECT_EQ(credentials.GetPassword().Bytes(), password.Bytes());
}

// With an account the identity goes to the proxy and its password is zeroed after the call;
// user and domain stay.
TEST(CConnectionCredentials, BlanketCarriesTheIdentityThenWipesItsPassword) {
    platform::testing::ScopedProtectKeyFolder keys;
    CConnectionCredentials credentials;
    credentials.Set(L"alice@corp", Protect(L"s3cret"));
    platform::com_ptr<RecordingProxy> proxy;
    proxy.attach(new RecordingProxy(S_OK));
    Orvex::enhanced_com_ptr_t<IUnknown> pointer(proxy.get());

    ASSERT_EQ(credentials.SetBlanket(pointer), S_OK);
    EXPECT_EQ(proxy->user, L"alice");
    EXPECT_EQ(proxy->domain, L"corp");
    // The recorder's own copy is compared here; the identity's buffer has been zeroed by now, as
    // the end of the test shows.
    EXPECT_EQ(proxy->password, L"s3cret");
    EXPECT_EQ(proxy->flags, SEC_WINNT_AUTH_IDENTITY_UNICODE);
    EXPECT_EQ(proxy->authnService, RPC_C_AUTHN_DEFAULT);
    EXPECT_EQ(proxy->authzService, RPC_C_AUTHZ_DEFAULT);
    EXPECT_TRUE(proxy->defaultPrincipal);
    EXPECT_EQ(proxy->authnLevel, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
    EXPECT_EQ(proxy->impersonation, RPC_C_IMP_LEVEL_IMPERSONATE);
    EXPECT_EQ(proxy->capabilities, EOAC_NONE);

    // COM does not copy the identity given to a proxy blanket, so it has to live as long as the
    // proxy may use it. The pointer object keeps it for that reason.
    ASSERT_TRUE(pointer.identity());
    COAUTHIDENTITY* identity = pointer.identity()->Identity();
    // The six characters and the terminator are zeros; the identity holds an empty password.
    EXPECT_EQ(Units(identity->Password, 7), std::wstring(7, L'\0'));
    EXPECT_EQ(identity->PasswordLength, 0u);
    EXPECT_EQ(Units(identity->User, identity->UserLength), L"alice");
    EXPECT_EQ(Units(identity->Domain, identity->DomainLength), L"corp");
}

// Without an account the blanket is still set, once, with packet privacy and a null identity. With
// an account and a proxy that answers E_ACCESSDENIED, that error reaches the caller and the
// pointer holds no identity.
TEST(CConnectionCredentials, BlanketWithoutAccountOrRefused) {
    platform::testing::ScopedProtectKeyFolder keys;
    platform::com_ptr<RecordingProxy> proxy;
    proxy.attach(new RecordingProxy(S_OK));
    Orvex::enhanced_com_ptr_t<IUnknown> pointer(proxy.get());
    CConnectionCredentials none;
    EXPECT_EQ(none.SetBlanket(pointer), S_OK);
    EXPECT_EQ(proxy->calls, 1);
    EXPECT_EQ(proxy->identity, nullptr);
    EXPECT_EQ(proxy->authnLevel, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
    EXPECT_FALSE(pointer.identity());

    // A refused identity is not kept.
    platform::com_ptr<RecordingProxy> refusing;
    refusing.attach(new RecordingProxy(E_ACCESSDENIED));
    Orvex::enhanced_com_ptr_t<IUnknown> refused(refusing.get());
    CConnectionCredentials account;
    account.Set(L"CORP\\bob", Protect(L"x"));
    EXPECT_EQ(account.SetBlanket(refused), E_ACCESSDENIED);
    // The proxy did see bob, so the missing identity below results from the refusal and not from
    // an identity that was never built.
    EXPECT_EQ(refusing->user, L"bob");
    EXPECT_FALSE(refused.identity());
}

}  // namespace
