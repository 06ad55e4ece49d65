// The two servers as the console loads them: registered from their scripts, created by ProgID
// and CLSID through the registry, driven through both interfaces against an in-process channel.
#include "basalt/crypt/data_protection.h"
#include "vault/interfaces.h"
#include "vault/scramble.h"
#include "vault_testing/fake_channel.h"

#include "com/activation.h"
#include "com/error_info.h"
#include "com/owners.h"
#include "kernel/module_loader.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using platform::com_ptr;
using vault_test::FakeChannel;

// Widens the folder one char at a time, which is exact for ASCII paths.
std::wstring ModulePath(const std::wstring& name) {
    const std::string folder = VAULT_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/" + name;
}

// A null name reads the key's default value. A missing key, a missing value and a value that is
// not REG_SZ all come back as "<absent>", so one string comparison covers both presence and
// content.
std::wstring ClassesValue(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t buffer[1024];
    // The size goes in and comes out in bytes, not characters.
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return L"<absent>";
    }
    return buffer;
}

// A temporary folder for the files the servers make.
class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vault.XXXXXX").string();
        // mkdtemp creates the folder and writes its final name over the XXXXXX in place, so it
        // needs a mutable string.
        root_ = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(root_, ignored);
    }
    std::wstring Path(const std::string& name) const { return (root_ / name).wstring(); }
    // A file that cannot be opened reads as an empty string, so a missing file fails a comparison
    // with expected text and does not throw.
    std::string Contents(const std::string& name) const {
        std::ifstream in(root_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path root_;
};

// Each test registers the modules it needs into the fixture's temporary registry and then
// activates them from there; the files they make go into folder_, which is removed with the
// fixture.
class Servers : public platform::testing::TemporaryRegistryTest {
protected:
    // Loads the module, calls the named export and lets the module go again. The ASSERT macros
    // return from this helper only, so after a failure here the test body still runs on.
    void Register(const wchar_t* module, const char* entry = "DllRegisterServer") {
        const HMODULE library = LoadLibraryW(ModulePath(module).c_str());
        ASSERT_NE(library, nullptr);
        const auto function = reinterpret_cast<HRESULT (*)()>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, entry)));
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function(), S_OK);
        // Gives back only the reference taken above; an object created later has to reach its
        // module through the registered keys.
        FreeLibrary(library);
    }
    void TearDown() override {
        // Server pointers are locals of the test bodies and are released by now, so COM can unload
        // their modules before the base class takes down the registry.
        CoFreeUnusedLibraries();
        TemporaryRegistryTest::TearDown();
    }
    Folder folder_;
};

TEST_F(Servers, RegisterWithTheirKeys) {
    Register(L"vaultfile.dll");
    Register(L"vaultpack.dll");
    const std::wstring file = L"CLSID\\{B12458CC-53FC-40DA-9283-F9E7A6B7C173}";
    EXPECT_EQ(ClassesValue(file), L"VaultFile Class");
    EXPECT_EQ(ClassesValue(file + L"\\InprocServer32", L"ThreadingModel"), L"Free");
    EXPECT_EQ(ClassesValue(file + L"\\TypeLib"), L"{5F8DA3E9-9006-49FD-8328-9039F55B2125}");
    EXPECT_EQ(ClassesValue(L"ZELKVaultFile.IOFile\\CurVer"), L"ZELKVaultFile.IOFile.1");
    EXPECT_EQ(ClassesValue(L"ZELKVaultFile.IOFile.1\\CLSID"),
              L"{B12458CC-53FC-40DA-9283-F9E7A6B7C173}");
    const std::wstring pack = L"CLSID\\{1D61EC8D-FC79-4C88-A5DC-56EFD211AFD1}";
    EXPECT_EQ(ClassesValue(pack), L"VaultPack Class");
    EXPECT_EQ(ClassesValue(L"ZELKVaultPack.IOFile\\CurVer"), L"ZELKVaultPack.IOFile.1");
    // Only one server is unregistered: its keys must go while those of the other stay.
    Register(L"vaultfile.dll", "DllUnregisterServer");
    EXPECT_EQ(ClassesValue(file), L"<absent>");
    EXPECT_EQ(ClassesValue(pack), L"VaultPack Class");
}

TEST_F(Servers, VaultFileByProgIdRestoresThroughBothInterfaces) {
    Register(L"vaultfile.dll");
    CLSID clsid{};
    // The ProgID is resolved through the keys just registered, then compared with the compiled-in
    // CLSID.
    ASSERT_EQ(CLSIDFromProgID(Vault::kVaultFileProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, Vault::CLSID_VaultFile);
    com_ptr<Vault::IVaultFile2> server;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, platform::uuid_of<Vault::IVaultFile2>(),
                               server.put_void()),
              S_OK);
    // Rich error information is announced for the first interface and not for the second, which
    // answers S_FALSE.
    EXPECT_EQ(server.query<ISupportErrorInfo>()->InterfaceSupportsErrorInfo(
                  platform::uuid_of<Vault::IVaultFile>()),
              S_OK);
    EXPECT_EQ(server.query<ISupportErrorInfo>()->InterfaceSupportsErrorInfo(
                  platform::uuid_of<Vault::IVaultFile2>()),
              S_FALSE);

    std::string body = "restored bytes";
    auto* bytes = reinterpret_cast<unsigned char*>(body.data());
    // The server unscrambles what it reads from the pipe, so the fake input must hold the body
    // already scrambled. The header in front of it stays plain.
    Vault::ScrambleBuffer(bytes, bytes + body.size(), Vault::StreamKey{});
    // The explicit length of 20 keeps the embedded zeros, at the first of which a plain literal
    // would end. The 0x0e in it is 14, the length of "restored bytes", and has to change along
    // with the body.
    const std::string header = std::string("\x01\0\0\0\0\0\0\0\x0e\0\0\0\0\0\0\0\0\0\0\0", 20);
    // One server object serves both rounds; each gets a new channel, so its call log starts empty,
    // and a file name of its own.
    for (int round = 0; round < 2; ++round) {
        auto channel = platform::MakeRefCounted<FakeChannel>();
        channel->pipe->input = header + body;
        const std::wstring path = folder_.Path("copy" + std::to_string(round));
        platform::unique_bstr name(SysAllocString(path.c_str()));
        if (round == 0) {
            platform::unique_variant password;
            password->vt = VT_ARRAY | VT_UI1;
            // No password is passed here as a byte array of zero elements.
            password->parray = SafeArrayCreateVector(VT_UI1, 0, 0);
            EXPECT_EQ(server->Read(name.get(), channel->Disp(), nullptr, nullptr, *password.get()),
                      S_OK);
        } else {
            // The first interface: no credentials, an empty VARIANT as password.
            EXPECT_EQ(server.query<Vault::IVaultFile>()->Read(name.get(), channel->Disp(), nullptr),
                      S_OK);
        }
        EXPECT_EQ(folder_.Contents("copy" + std::to_string(round)), "restored bytes");
        // The full log is compared, so an extra call or a Commit before the pipe was fetched would
        // fail.
        EXPECT_EQ(channel->calls, "GetReadPipe;Commit;");
    }
}

// Sending through the first interface; a restore with the caller's credentials gives every
// proxy an identity of that user.
TEST_F(Servers, VaultFileSendsAndTakesCredentials) {
    Register(L"vaultfile.dll");
    com_ptr<Vault::IVaultFile> server;
    ASSERT_EQ(CoCreateInstance(Vault::CLSID_VaultFile, nullptr, CLSCTX_ALL,
                               platform::uuid_of<Vault::IVaultFile>(), server.put_void()),
              S_OK);
    { std::ofstream(std::filesystem::path(folder_.Path("local")), std::ios::binary) << "local"; }
    auto sent = platform::MakeRefCounted<FakeChannel>();
    platform::unique_bstr local(SysAllocString(folder_.Path("local").c_str()));
    EXPECT_EQ(server->Write(local.get(), sent->Disp(), nullptr), S_OK);
    // Security and attributes are put after the pipe was asked for, and Commit comes last, once
    // everything has been handed over.
    EXPECT_EQ(sent->calls, "GetWritePipe;PutSecurityStream;PutAttributes;Commit;");
    // The length of 4 keeps the three zero bytes in the search text; without it a lone 0x01 would
    // match.
    EXPECT_NE(sent->pipe->output.find(std::string("\x01\0\0\0", 4)), std::string::npos);

    std::vector<BYTE> blob;
    const std::u16string secret = u"pa55";
    // The length is in bytes: four UTF-16 units make 8, with no terminator. The protected blob has
    // its own size, so the array below is sized from the blob and not from the secret.
    ASSERT_TRUE(basalt::ProtectBytes(secret.data(), secret.size() * 2, blob, 0));
    platform::unique_variant password;
    password->parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(blob.size()));
    password->vt = VT_ARRAY | VT_UI1;
    std::memcpy(password->parray->pvData, blob.data(), blob.size());
    auto channel = platform::MakeRefCounted<FakeChannel>();
    platform::unique_bstr target(SysAllocString(folder_.Path("target").c_str()));
    platform::unique_bstr user(SysAllocString(L"anna@corp"));
    // The password travels as the protected blob, yet the blankets below must show it in clear, so
    // the server unprotects it on the way.
    EXPECT_EQ(server.query<Vault::IVaultFile2>()->Read(target.get(), channel->Disp(), nullptr,
                                                       user.get(), *password.get()),
              S_OK);
    // The count is asserted first, because the loop would pass on an empty list. The user name is
    // split at the @: "anna@corp" gives user anna and domain corp.
    ASSERT_EQ(channel->log.blankets.size(), 3u);
    for (const auto& blanket : channel->log.blankets) {
        EXPECT_EQ(blanket.user, u"anna");
        EXPECT_EQ(blanket.domain, u"corp");
        EXPECT_EQ(blanket.password, u"pa55");
    }
}

TEST_F(Servers, VaultPackByClsidCopiesPackedBytes) {
    Register(L"vaultpack.dll");
    com_ptr<Vault::IVaultPack2> server;
    ASSERT_EQ(CoCreateInstance(Vault::CLSID_VaultPack, nullptr, CLSCTX_ALL,
                               platform::uuid_of<Vault::IVaultPack2>(), server.put_void()),
              S_OK);
    auto channel = platform::MakeRefCounted<FakeChannel>();
    channel->pipe->input = "MSCF packed";
    channel->size.vt = VT_UI8;
    // Matches the input: "MSCF packed" is 4 + 1 + 6 = 11 bytes.
    channel->size.ullVal = 11;
    platform::unique_bstr name(SysAllocString(folder_.Path("object.cab").c_str()));
    // The object was created through the second interface and is driven here through the first.
    EXPECT_EQ(server.query<Vault::IVaultPack>()->Read(name.get(), channel->Disp(), nullptr), S_OK);
    EXPECT_EQ(folder_.Contents("object.cab"), "MSCF packed");
    // Packed bytes are copied as they come, with no unscrambling, and the channel ends with Close
    // where a file restore ends with Commit.
    EXPECT_EQ(channel->calls, "GetReadPipe;Close;");
}

}  // namespace
