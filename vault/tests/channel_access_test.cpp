// User names, the pipe reader, the VARIANT converters, the blankets with their identities, and
// the counted privilege switch under concurrent users.
#include "vault/channel_access.h"

#include "basalt/crypt/data_protection.h"
#include "vault/privileges.h"
#include "vault_testing/fake_channel.h"

#include "com/safearray.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/system_info.h"
#include "kernel/token.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

using vault_test::FakeChannel;
using vault_test::FakePipe;

TEST(SplitUserName, TakesTheFirstSeparator) {
    struct Case {
        std::wstring name, domain, user;
    };
    // The separator that comes first decides. A backslash puts the domain before it and an @ puts
    // it after, so CORP\anna@x splits at the backslash and keeps anna@x as the user. A name
    // without a separator gets the domain ".", while an empty name or a leading backslash gives an
    // empty domain.
    const Case cases[] = {
        {L"", L"", L""},
        {L"CORP\\anna", L"CORP", L"anna"},
        {L"anna@corp.example", L"corp.example", L"anna"},
        {L"anna", L".", L"anna"},
        {L"CORP\\anna@x", L"CORP", L"anna@x"},
        {L"anna@x\\y", L"anna@x", L"y"},
        {L"\\anna", L"", L"anna"},
    };
    for (const Case& c : cases) {
        const auto [domain, user] = Vault::SplitUserName(c.name);
        EXPECT_EQ(domain, c.domain) << c.name;
        EXPECT_EQ(user, c.user) << c.name;
    }
}

TEST(ReadAll, StopsAtTheEndOfDataAndRefusesOverlongReads) {
    SCOPED_TRACE("short pipe");
    vault_test::SecurityLog log;
    auto pipe = platform::MakeRefCounted<FakePipe>(&log);
    pipe->input = std::string(3000, 'a');
    // The pipe gives less than asked, so ReadAll must go on asking until a read delivers nothing.
    pipe->max_read = 1000;
    BYTE buffer[4096];
    ULONG total = 0;
    EXPECT_EQ(Vault::ReadAll(pipe.get(), buffer, 4096, &total), S_OK);
    EXPECT_EQ(total, 3000u);
    EXPECT_EQ(pipe->reads, 4);  // three of 1000 and one of nothing

    // Position and counter go back together, as fail_at_read is compared with the number of reads
    // since the reset.
    pipe->at = 0;
    pipe->reads = 0;
    pipe->fail_at_read = 2;
    EXPECT_EQ(Vault::ReadAll(pipe.get(), buffer, 4096, &total), E_ACCESSDENIED);
    // The total still tells what arrived before the refused second read: one delivery of 1000.
    EXPECT_EQ(total, 1000u);

    pipe->at = 0;
    pipe->reads = 0;
    pipe->fail_at_read = 0;
    // For 10 bytes asked, the pipe delivers 10 and claims 11. A reader that trusted the claim
    // would count past the end of its buffer.
    pipe->extra_claimed = 1;
    EXPECT_EQ(Vault::ReadAll(pipe.get(), buffer, 10, &total),
              HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA));
}

// Makes a one-dimensional byte array with the given lower bound. The caller owns the array inside
// the result and must clear the VARIANT; the tests hand it to unique_variant.
VARIANT ByteArray(LONG lower, const std::vector<BYTE>& bytes) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(bytes.size()), lower};
    VARIANT v{};
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreate(VT_UI1, 1, &bound);
    void* data = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(SafeArrayAccessData(v.parray, &data), S_OK);
    // An empty vector may give a null pointer, which memcpy must not be passed even for a length
    // of 0.
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    EXPECT_EQ(SafeArrayUnaccessData(v.parray), S_OK);
    return v;
}

TEST(VariantConverters, AcceptOnlyTheirShapes) {
    std::vector<BYTE> bytes;
    // The lower bound of 5 catches a converter that takes the first index to be 0.
    platform::unique_variant array(ByteArray(5, {1, 2, 3}));
    EXPECT_TRUE(Vault::VariantToBinary(*array.get(), bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3}));
    platform::unique_variant empty(ByteArray(0, {}));
    // An array without elements is a valid value and must clear the three bytes left from the
    // conversion before.
    EXPECT_TRUE(Vault::VariantToBinary(*empty.get(), bytes));
    EXPECT_TRUE(bytes.empty());
    VARIANT none{};
    EXPECT_FALSE(Vault::VariantToBinary(none, bytes));
    // Two by two elements of the right type: only the number of dimensions is wrong.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    platform::unique_variant square;
    square->vt = VT_ARRAY | VT_UI1;
    square->parray = SafeArrayCreate(VT_UI1, 2, bounds);
    EXPECT_FALSE(Vault::VariantToBinary(*square.get(), bytes));
}

// The size reader takes the three 64-bit kinds, also behind one reference to a VARIANT, and
// nothing else: no other type that merely shares their low bits, no reference to another kind
// or to a reference. Catches a reader that reads a pointer's bytes as the size.
TEST(VariantConverters, SizeReaderTakesOnlyTheSixtyFourBitKinds) {
    // The value needs more than 32 bits, so a reader that cut it to its low half would return
    // 0x23456789 and fail.
    constexpr std::uint64_t kSize = 0x123456789ULL;
    const auto make = [](VARTYPE vt) {
        VARIANT v{};
        // Only the type tag differs between the cases made here. The eight bytes stay the same, so
        // the tag alone must decide.
        v.vt = vt;
        v.ullVal = kSize;
        return v;
    };
    VARIANT big = make(VT_UI8);
    std::uint64_t stored = kSize;
    IUnknown* unknown = nullptr;
    VARIANT by_ref_ui8{};
    by_ref_ui8.vt = VT_BYREF | VT_UI8;
    // Points at a real number, so the refusal has to come from the type and not from a bad
    // pointer.
    by_ref_ui8.pullVal = &stored;
    VARIANT by_ref_unknown{};
    by_ref_unknown.vt = VT_BYREF | VT_UNKNOWN;
    by_ref_unknown.ppunkVal = &unknown;
    VARIANT ref{};
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &big;
    VARIANT ref_to_ref{};
    ref_to_ref.vt = VT_BYREF | VT_VARIANT;
    // Builds a chain from ref_to_ref through ref to big. The reader may follow one link, so ref is
    // taken and this one is refused.
    ref_to_ref.pvarVal = &ref;
    VARIANT null_ref{};
    null_ref.vt = VT_BYREF | VT_VARIANT;
    // The table copies the VARIANTs but not what they point to, so the locals above must live as
    // long as the loop.
    const struct {
        const char* label;
        VARIANT value;
        bool taken;
    } cases[] = {
        {"UI8", big, true},
        {"R8", make(VT_R8), true},
        {"DATE", make(VT_DATE), true},
        {"reference to UI8 VARIANT", ref, true},
        {"UNKNOWN", make(VT_UNKNOWN), false},
        {"UINT", make(VT_UINT), false},
        {"I8", make(VT_I8), false},
        {"BSTR", make(VT_BSTR), false},
        {"EMPTY", VARIANT{}, false},
        {"reference to UI8", by_ref_ui8, false},
        {"reference to UNKNOWN", by_ref_unknown, false},
        {"reference to a reference", ref_to_ref, false},
        {"null reference", null_ref, false},
    };
    for (const auto& c : cases) {
        // A marker different from kSize: it must still be 7 after a refusal, which shows that the
        // output is written only on success.
        std::uint64_t number = 7;
        EXPECT_EQ(Vault::VariantToRow(c.value, number), c.taken) << c.label;
        EXPECT_EQ(number, c.taken ? kSize : 7u) << c.label;
    }
}

// Protects the UTF-16 units without a terminator, two bytes each, so u"pw" gives four bytes of
// input.
std::vector<BYTE> Protect(const std::u16string& password) {
    std::vector<BYTE> blob;
    EXPECT_TRUE(basalt::ProtectBytes(password.data(), password.size() * 2, blob, 0));
    return blob;
}

TEST(SetChannelBlanket, NullNameUsesTheThreadsIdentityAndANameBuildsOne) {
    // The fake channel plays the proxy itself: its own IClientSecurity receives the blanket and
    // records it in log.
    auto channel = platform::MakeRefCounted<FakeChannel>();
    basalt::com::enhanced_com_ptr_t<IUnknown> proxy(
        platform::com_ptr<IUnknown>(static_cast<BLGate::IFileTransferChannel*>(channel.get())));
    const std::vector<BYTE> blob = Protect(u"s3cret");

    // With a null name the password blob is not turned into an identity, even though a valid one
    // is passed.
    EXPECT_EQ(Vault::SetChannelBlanket(proxy, nullptr, blob), S_OK);
    EXPECT_FALSE(proxy.HasIdentity());
    platform::unique_bstr name(SysAllocString(L"CORP\\anna"));
    EXPECT_EQ(Vault::SetChannelBlanket(proxy, name.get(), blob), S_OK);
    EXPECT_TRUE(proxy.HasIdentity());
    {
        // The identity the proxy keeps holds no clear password after the call.
        ASSERT_EQ(channel->log.identities.size(), 1u);
        const COAUTHIDENTITY* kept = channel->log.identities[0];
        EXPECT_EQ(kept->PasswordLength, 0u);
        // Reads the six units that held s3cret. Their being zero shows that the buffer itself was
        // wiped and not just its length reset.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(kept->Password), 6),
                  std::u16string(6, u'\0'));
    }
    // An empty name is not a null one: it still builds an identity, with user, domain and password
    // all empty.
    platform::unique_bstr empty(SysAllocString(L""));
    EXPECT_EQ(Vault::SetChannelBlanket(proxy, empty.get(), {}), S_OK);

    ASSERT_EQ(channel->log.blankets.size(), 3u);
    // These settings must be the same with and without an identity, so all three calls are checked
    // alike.
    for (const auto& blanket : channel->log.blankets) {
        EXPECT_EQ(blanket.authn, RPC_C_AUTHN_DEFAULT);
        EXPECT_EQ(blanket.level, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
        EXPECT_EQ(blanket.impersonation, RPC_C_IMP_LEVEL_IMPERSONATE);
        EXPECT_EQ(blanket.capabilities, EOAC_NONE);
    }
    EXPECT_FALSE(channel->log.blankets[0].identity);
    EXPECT_EQ(channel->log.blankets[1].domain, u"CORP");
    EXPECT_EQ(channel->log.blankets[1].user, u"anna");
    // The log copied the password while the call was running, so it is still here although the
    // kept identity has been wiped.
    EXPECT_EQ(channel->log.blankets[1].password, u"s3cret");
    EXPECT_TRUE(channel->log.blankets[2].identity);
    EXPECT_EQ(channel->log.blankets[2].user, u"");
    EXPECT_EQ(channel->log.blankets[2].domain, u"");
    EXPECT_EQ(channel->log.blankets[2].password, u"");
}

TEST(SetChannelBlanket, FailuresKeepNoIdentity) {
    auto channel = platform::MakeRefCounted<FakeChannel>();
    basalt::com::enhanced_com_ptr_t<IUnknown> proxy(
        platform::com_ptr<IUnknown>(static_cast<BLGate::IFileTransferChannel*>(channel.get())));
    platform::unique_bstr name(SysAllocString(L"anna"));
    // A blob that does not unprotect ends the call before any blanket is set.
    EXPECT_TRUE(FAILED(Vault::SetChannelBlanket(proxy, name.get(), {1, 2, 3, 4})));
    EXPECT_TRUE(channel->log.blankets.empty());
    // Now the blob is good and the blanket itself is refused, so the identity already built for
    // the call must not stay with the proxy.
    channel->log.blanket_result = E_ACCESSDENIED;
    EXPECT_EQ(Vault::SetChannelBlanket(proxy, name.get(), Protect(u"pw")), E_ACCESSDENIED);
    EXPECT_FALSE(proxy.HasIdentity());
}

// Two users at once: the switch goes on once and back to its earlier state after the last.
TEST(BackupPrivileges, CountsUsersAcrossThreads) {
    // The lambdas below capture nothing, so the counters they change have to be static.
    static std::atomic<int> enables{0};
    static std::atomic<int> restores{0};
    // Starts as true, so that the false checked at the end can only come from the restore call.
    static std::atomic<bool> restored_to{true};
    const Vault::PrivilegeSwitch counting{[](bool* were_on) noexcept {
                                              ++enables;
                                              *were_on = false;
                                              return S_OK;
                                          },
                                          [](bool were_on) noexcept {
                                              ++restores;
                                              restored_to = were_on;
                                              return S_OK;
                                          }};
    const Vault::PrivilegeSwitch old = Vault::SetPrivilegeSwitch(counting);
    {
        // Holds a use throughout, so the count cannot fall to 0 while the threads run.
        Vault::BackupPrivileges outer;
        ASSERT_EQ(outer.Result(), S_OK);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([] {
                // Each pass constructs and destroys one user, 400 over the four threads. None of
                // them may enable or restore the switch.
                for (int j = 0; j < 100; ++j) Vault::BackupPrivileges inner;
            });
        }
        // Joined before the counters are checked, so that no user is still coming or going.
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(enables, 1);
        EXPECT_EQ(restores, 0);
    }
    EXPECT_EQ(restores, 1);
    EXPECT_FALSE(restored_to);

    const Vault::PrivilegeSwitch failing{[](bool*) noexcept { return E_ACCESSDENIED; },
                                         [](bool) noexcept { return S_OK; }};
    // A switch that refuses must show in Result, since the constructor returns no value.
    Vault::SetPrivilegeSwitch(failing);
    {
        Vault::BackupPrivileges refused;
        EXPECT_EQ(refused.Result(), E_ACCESSDENIED);
    }
    // The switch is shared by the whole process, so the earlier one is put back for the other
    // tests.
    Vault::SetPrivilegeSwitch(old);
}

// Both privileges of the process token set to attributes; the earlier state of those changed.
struct TwoPrivileges {
    DWORD count;
    LUID_AND_ATTRIBUTES entries[2];
};
std::optional<TwoPrivileges> SetBoth(DWORD attributes) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return std::nullopt;
    }
    TwoPrivileges wanted{2, {{{}, attributes}, {{}, attributes}}};
    TwoPrivileges previous{};
    DWORD size = 0;
    // The order matters: both names are looked up before the adjustment, and the last error is
    // read directly after it. AdjustTokenPrivileges also reports success when the token lacks a
    // privilege, and only the last error tells that case apart.
    const bool done = LookupPrivilegeValueW(nullptr, SE_BACKUP_NAME, &wanted.entries[0].Luid) &&
                      LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &wanted.entries[1].Luid) &&
                      AdjustTokenPrivileges(
                          token, FALSE, reinterpret_cast<PTOKEN_PRIVILEGES>(&wanted),
                          sizeof previous, reinterpret_cast<PTOKEN_PRIVILEGES>(&previous), &size) &&
                      GetLastError() == ERROR_SUCCESS;
    // The outcome is already in done, so closing the token cannot disturb the last error it was
    // based on.
    CloseHandle(token);
    if (!done) return std::nullopt;
    return previous;
}
// Whether both are enabled, read by enabling them and putting back what changed.
bool BothEnabled() {
    const std::optional<TwoPrivileges> previous = SetBoth(SE_PRIVILEGE_ENABLED);
    if (!previous) return false;
    // Windows lists only the privileges it changed. An empty list therefore means both were on
    // already, while one entry without the enabled bit is enough to make the answer false.
    bool enabled = true;
    for (DWORD i = 0; i < previous->count; ++i) {
        if ((previous->entries[i].Attributes & SE_PRIVILEGE_ENABLED) == 0) enabled = false;
    }
    if (!enabled) SetBoth(0);
    return enabled;
}

// The process's own switch acts on the token and puts back what it found.
TEST(BackupPrivileges, DefaultSwitchEnablesAndPutsBackTheToken) {
    // Also sets the starting point, with both privileges off. Without them in the token there is
    // nothing to observe, so the test is skipped.
    if (!SetBoth(0)) GTEST_SKIP() << "the process holds neither privilege";
    ASSERT_FALSE(BothEnabled());
    {
        Vault::BackupPrivileges scope;
        ASSERT_EQ(scope.Result(), S_OK);
        // Asked inside the scope, where both are on already, so the question itself changes
        // nothing.
        EXPECT_TRUE(BothEnabled());
    }
    EXPECT_FALSE(BothEnabled());

    // The opposite start: privileges that were on before the scope must still be on after it, so a
    // switch that just turned them off would fail.
    ASSERT_TRUE(SetBoth(SE_PRIVILEGE_ENABLED));
    { Vault::BackupPrivileges scope; }
    EXPECT_TRUE(BothEnabled());
}

}  // namespace
