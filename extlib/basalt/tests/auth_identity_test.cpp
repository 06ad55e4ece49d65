// The identity of a proxy blanket built from a protected password, its wipe, the pointer it
// travels with, and the split of account names.
#include "basalt/com/auth_identity.h"

#include "basalt/crypt/data_protection.h"

#include "com/dispatch.h"
#include "com/ref_counted.h"
#include "testing/protect_key_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using basalt::com::AuthIdentityHolder;
using basalt::com::enhanced_com_ptr_t;

// Checks how account names split into domain and user, how AuthIdentityHolder turns a protected
// password into a COAUTHIDENTITY and wipes it, and how enhanced_com_ptr_t carries such a holder
// beside an interface pointer. This helper reads the identity's fields by their explicit length,
// so a comparison does not stop at a NUL; the wipe check relies on that.
std::u16string Units(const USHORT* units, ULONG length) {
    return std::u16string(reinterpret_cast<const char16_t*>(units), length);
}

TEST(SplitUserName, BothFormsAgree) {
    // A backslash takes precedence over "@", whichever comes first: "A\b@c" gives A and b@c,
    // "a@b\c" gives a@b and c. A name with no separator gets the domain ".", but an empty name
    // gives two empty parts.
    struct Case {
        const wchar_t* name;
        const wchar_t* domain;
        const wchar_t* user;
    } const cases[] = {
        {L"CORP\\alice", L"CORP", L"alice"}, {L"alice@corp", L"corp", L"alice"},
        {L"alice", L".", L"alice"},          {L"", L"", L""},
        {L"A\\b@c", L"A", L"b@c"},           {L"a@b\\c", L"a@b", L"c"},
        {L"\\alice", L"", L"alice"},         {L"alice@", L"", L"alice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        const auto [domain, user] = basalt::com::SplitUserName(c.name);
        EXPECT_EQ(domain, c.domain);
        EXPECT_EQ(user, c.user);
        // The old contents prove that both outputs are overwritten even when a part is empty.
        std::wstring outDomain = L"old";
        std::wstring outUser = L"old";
        basalt::com::SplitUserName(c.name, outDomain, outUser);
        EXPECT_EQ(outDomain, domain);
        EXPECT_EQ(outUser, user);
    }
}

TEST(AuthIdentityHolder, FromTheProtectedPasswordThenWiped) {
    platform::testing::ScopedProtectKeyFolder keys;
    const std::u16string password = u"s3cret-пароль";
    std::vector<BYTE> blob;
    // ProtectBytes takes a byte count: the 13 UTF-16 units of the password make 26 bytes.
    ASSERT_TRUE(basalt::ProtectBytes(password.data(), password.size() * 2, blob, 0));

    std::unique_ptr<AuthIdentityHolder> holder;
    ASSERT_EQ(AuthIdentityHolder::Make(L"CORP", L"anna", blob, &holder), S_OK);
    // The holder owns this structure, so the pointer is good only until Make replaces the holder
    // further down; the checks after that fetch it anew.
    COAUTHIDENTITY* identity = holder->Identity();
    EXPECT_EQ(Units(identity->Domain, identity->DomainLength), u"CORP");
    EXPECT_EQ(Units(identity->User, identity->UserLength), u"anna");
    EXPECT_EQ(Units(identity->Password, identity->PasswordLength), password);
    EXPECT_EQ(identity->Password[identity->PasswordLength], 0);
    EXPECT_EQ(identity->Flags, SEC_WINNT_AUTH_IDENTITY_UNICODE);

    holder->WipePassword();
    EXPECT_EQ(identity->PasswordLength, 0u);
    // Reads past the reported length of 0 on purpose: all 13 former password units and the
    // terminator must be zero, not just the length reset.
    EXPECT_EQ(Units(identity->Password, password.size() + 1),
              std::u16string(password.size() + 1, 0));
    EXPECT_EQ(Units(identity->User, identity->UserLength), u"anna");

    // No password, and a blob that does not unprotect.
    ASSERT_EQ(AuthIdentityHolder::Make(L".", L"bob", {}, &holder), S_OK);
    EXPECT_EQ(holder->Identity()->PasswordLength, 0u);
    EXPECT_TRUE(FAILED(AuthIdentityHolder::Make(L".", L"bob", {1, 2, 3}, &holder)));
    // The failed call also drops the earlier identity for bob, so a caller cannot go on using a
    // stale one.
    EXPECT_FALSE(holder);
}

TEST(EnhancedComPtr, KeepsItsIdentityAndQueriesInterfaces) {
    platform::testing::ScopedProtectKeyFolder keys;
    // A stub whose methods are not called here; it exists to answer a query for IClientSecurity
    // and to lack IDispatch.
    class Object final : public platform::RefCounted<IClientSecurity> {
    public:
        HRESULT QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**,
                             DWORD*) noexcept override {
            return E_NOTIMPL;
        }
        HRESULT SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*,
                           DWORD) noexcept override {
            return E_NOTIMPL;
        }
        HRESULT CopyProxy(IUnknown*, IUnknown**) noexcept override { return E_NOTIMPL; }
    };
    auto object = platform::MakeRefCounted<Object>();
    enhanced_com_ptr_t<IUnknown> pointer(platform::com_ptr<IUnknown>(object.get()));
    std::unique_ptr<AuthIdentityHolder> holder;
    ASSERT_EQ(AuthIdentityHolder::Make(L".", L"anna", {}, &holder), S_OK);
    // Ownership of the holder moves into the pointer, so from here on the identity is reached
    // through pointer.identity().
    pointer.SetIdentity(std::move(holder));
    EXPECT_TRUE(pointer.HasIdentity());
    EXPECT_EQ(pointer.identity()->Identity()->UserLength, 4u);

    enhanced_com_ptr_t<IClientSecurity> security;
    ASSERT_EQ(pointer.Query(&security), S_OK);
    EXPECT_EQ(security.get(), static_cast<IClientSecurity*>(object.get()));
    // Query hands over the interface but not the identity, which stays with the pointer it was set
    // on.
    EXPECT_FALSE(security.HasIdentity());
    // A missing interface is an empty pointer, not an error.
    enhanced_com_ptr_t<IDispatch> none;
    EXPECT_EQ(pointer.Query(&none), S_OK);
    EXPECT_FALSE(none);

    // put() drops pointer and identity before it is filled again.
    static_cast<void>(pointer.put());
    EXPECT_FALSE(pointer);
    EXPECT_FALSE(pointer.HasIdentity());
}

}  // namespace
