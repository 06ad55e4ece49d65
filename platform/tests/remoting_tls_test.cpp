// COM between computers: a server process on 127.0.0.1 behind TLS with a certificate made at
// its first start, pinned by the client; a changed certificate refused; logins with good and
// bad credentials at activation and by proxy blanket; the caller's own identity on loopback;
// what the server learns of its caller.
#include "com/remoting_tls.h"

#include "server_child.h"

#include "com/account_store.h"
#include "com/activation.h"
#include "com/dispatch.h"
#include "com/error_info.h"
#include "com/objbase.h"
#include "com/ref_counted.h"
#include "com/security.h"
#include "kernel/user_name.h"
#include "registry/registry.h"
#include "testing/environment.h"
#include "testing/open_descriptors.h"
#include "testing/remote_calls.h"
#include "testing/remote_host.h"
#include "testing/temp_folder.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
using platform::unique_bstr;
using platform::testing::Child;
namespace remoting = platform::remoting;

constexpr wchar_t kHost[] = L"testhost";

std::u16string Units(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// An identity over copies of the three strings, as a caller builds one.
struct Identity {
    Identity(const std::wstring& user, const std::wstring& domain, const std::wstring& password)
        : user_(Units(user)), domain_(Units(domain)), password_(Units(password)) {
        value.User = reinterpret_cast<USHORT*>(user_.data());
        value.UserLength = static_cast<ULONG>(user_.size());
        value.Domain = reinterpret_cast<USHORT*>(domain_.data());
        value.DomainLength = static_cast<ULONG>(domain_.size());
        value.Password = reinterpret_cast<USHORT*>(password_.data());
        value.PasswordLength = static_cast<ULONG>(password_.size());
        value.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    }
    // Overwrites the caller's strings, as callers do right after the call.
    void Wipe() {
        for (auto* text : {&user_, &domain_, &password_}) {
            for (char16_t& c : *text) c = u'#';
        }
    }
    COAUTHIDENTITY value{};

private:
    std::u16string user_;
    std::u16string domain_;
    std::u16string password_;
};

std::wstring OwnUser() {
    wchar_t name[256];
    DWORD size = 256;
    return GetUserNameW(name, &size) ? name : L"";
}

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The SHA-256 fingerprint of a PEM certificate file, in lower-case hex.
std::string FingerprintOf(const std::filesystem::path& path) {
    const std::string pem = Read(path);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (certificate == nullptr) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    X509_digest(certificate, EVP_sha256(), digest, &size);
    X509_free(certificate);
    std::string text;
    char byte[3];
    for (unsigned i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
        text += byte;
    }
    return text;
}

class RemotingTls : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        environment_.Set("XDG_CONFIG_HOME", (root() / "config").string());
        data_ = root() / "server";
        StartServer();
    }
    void TearDown() override {
        server_.reset();
        environment_.Restore();
        CoUninitialize();
        TemporaryRegistryTest::TearDown();
    }

    // Starts the server and points the hosts table at its port.
    void StartServer() {
        server_ = std::make_unique<Child>("tls", data_.string());
        const std::string line = server_->Line();
        ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
        port_ = static_cast<DWORD>(std::stoul(line.substr(5)));
        ASSERT_TRUE(platform::testing::NameLoopbackHost(kHost, port_));
    }

    // Creates the server's object on the test host, with auth (may be null).
    HRESULT Create(COAUTHINFO* auth, com_ptr<ITestCalls>* calls, const wchar_t* host = kHost) {
        std::wstring name = host;
        COSERVERINFO server{0, name.data(), auth, 0};
        MULTI_QI result{&platform::uuid_of<ITestCalls>(), nullptr, S_OK};
        const HRESULT hr =
            CoCreateInstanceEx(CLSID_TestCalls, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &result);
        calls->reset();
        if (SUCCEEDED(hr)) calls->attach(static_cast<ITestCalls*>(result.pItf));
        return hr;
    }

    static std::wstring CallerOf(ITestCalls* calls, std::wstring* impersonated = nullptr) {
        BSTR context = nullptr;
        BSTR as = nullptr;
        if (FAILED(calls->Caller(&context, &as))) return L"<failed>";
        std::wstring name = context != nullptr ? context : L"";
        if (impersonated != nullptr) *impersonated = as != nullptr ? as : L"";
        SysFreeString(context);
        SysFreeString(as);
        return name;
    }

    std::filesystem::path data_;
    std::unique_ptr<Child> server_;
    DWORD port_ = 0;
    platform::testing::ScopedEnvironment environment_;
};

COAUTHINFO AuthInfo(COAUTHIDENTITY* identity) {
    return {RPC_C_AUTHN_DEFAULT,
            RPC_C_AUTHZ_DEFAULT,
            nullptr,
            RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
            RPC_C_IMP_LEVEL_IMPERSONATE,
            identity,
            EOAC_NONE};
}

}  // namespace

// The server makes its certificate at its first start (key readable by its owner only); the
// first connection pins it and, without credentials, runs as the calling user (loopback).
TEST_F(RemotingTls, FirstConnectionPinsTheGeneratedCertificate) {
    struct stat key_status {};
    ASSERT_EQ(stat((data_ / "server.key").c_str(), &key_status), 0);
    EXPECT_EQ(key_status.st_mode & 0777, 0600u);
    const std::string fingerprint = FingerprintOf(data_ / "server.crt");
    ASSERT_FALSE(fingerprint.empty());
    EXPECT_FALSE(std::filesystem::exists(remoting::KnownHostsFile()));

    com_ptr<ITestCalls> calls;
    ASSERT_EQ(Create(nullptr, &calls), S_OK);
    LONG live = 0;
    EXPECT_EQ(calls->Live(&live), S_OK);
    EXPECT_EQ(live, 1);
    std::wstring impersonated;
    EXPECT_EQ(CallerOf(calls.get(), &impersonated), OwnUser());
    EXPECT_EQ(impersonated, OwnUser());
    EXPECT_EQ(Read(remoting::KnownHostsFile()), "testhost " + fingerprint + "\n");

    // The next connection finds the same certificate and pins nothing new.
    com_ptr<ITestCalls> again;
    ASSERT_EQ(Create(nullptr, &again, L"TestHost"), S_OK);
    EXPECT_EQ(Read(remoting::KnownHostsFile()), "testhost " + fingerprint + "\n");
}

// A server that comes back with another certificate is refused with a clear error, and the pin
// stays as it was.
TEST_F(RemotingTls, ChangedCertificateIsRefused) {
    com_ptr<ITestCalls> calls;
    ASSERT_EQ(Create(nullptr, &calls), S_OK);
    calls.reset();
    const std::string pinned = Read(remoting::KnownHostsFile());
    server_.reset();
    std::filesystem::remove(data_ / "server.crt");
    std::filesystem::remove(data_ / "server.key");
    StartServer();

    SetErrorInfo(0, nullptr);
    EXPECT_EQ(Create(nullptr, &calls), SEC_E_UNTRUSTED_ROOT);
    com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    BSTR description = nullptr;
    ASSERT_EQ(info->GetDescription(&description), S_OK);
    const std::wstring text = description;
    SysFreeString(description);
    EXPECT_NE(text.find(L"testhost"), std::wstring::npos) << std::string(text.begin(), text.end());
    EXPECT_EQ(Read(remoting::KnownHostsFile()), pinned);
}

// Credentials at activation are checked against the server's accounts.
TEST_F(RemotingTls, CredentialsAtActivation) {
    ASSERT_EQ(remoting::AddAccount(data_, L"alice", L"s3cret-пароль"), S_OK);
    ASSERT_EQ(remoting::AddAccount(data_, L"CORP\\bob", L"bobs"), S_OK);
    struct Case {
        const char* label;
        const wchar_t* user;
        const wchar_t* domain;
        const wchar_t* password;
        HRESULT result;
        const wchar_t* caller;
    };
    const Case cases[] = {
        {"local account", L"alice", L"", L"s3cret-пароль", S_OK, L"alice"},
        {"local account, dot domain", L"ALICE", L".", L"s3cret-пароль", S_OK, L"ALICE"},
        {"wrong password", L"alice", L"", L"s3cret", E_ACCESSDENIED, nullptr},
        {"empty password", L"alice", L"", L"", E_ACCESSDENIED, nullptr},
        {"unknown user", L"mallory", L"", L"s3cret-пароль", E_ACCESSDENIED, nullptr},
        {"domain account", L"bob", L"CORP", L"bobs", S_OK, L"CORP\\bob"},
        {"domain account without its domain", L"bob", L"", L"bobs", E_ACCESSDENIED, nullptr},
    };
    for (const Case& c : cases) {
        Identity identity(c.user, c.domain, c.password);
        COAUTHINFO auth = AuthInfo(&identity.value);
        com_ptr<ITestCalls> calls;
        EXPECT_EQ(Create(&auth, &calls), c.result) << c.label;
        if (c.caller != nullptr && calls) {
            std::wstring impersonated;
            EXPECT_EQ(CallerOf(calls.get(), &impersonated), c.caller) << c.label;
            EXPECT_EQ(impersonated, c.caller) << c.label;
        }
    }
}

// A blanket's identity is copied at the call and checked by the server there: bad credentials
// leave the proxy with the identity it had.
TEST_F(RemotingTls, ProxyBlanketsLogIn) {
    ASSERT_EQ(remoting::AddAccount(data_, L"alice", L"right"), S_OK);
    com_ptr<ITestCalls> calls;
    ASSERT_EQ(Create(nullptr, &calls), S_OK);
    ASSERT_EQ(CallerOf(calls.get()), OwnUser());

    Identity wrong(L"alice", L"", L"wrong");
    EXPECT_EQ(CoSetProxyBlanket(calls.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                                &wrong.value, EOAC_NONE),
              E_ACCESSDENIED);
    EXPECT_EQ(CallerOf(calls.get()), OwnUser());

    Identity right(L"alice", L"", L"right");
    ASSERT_EQ(CoSetProxyBlanket(calls.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IDENTIFY,
                                &right.value, EOAC_DYNAMIC_CLOAKING),
              S_OK);
    right.Wipe();
    EXPECT_EQ(CallerOf(calls.get()), L"alice");

    DWORD level = 0;
    DWORD impersonation = 0;
    DWORD capabilities = 0;
    void* held = nullptr;
    ASSERT_EQ(CoQueryProxyBlanket(calls.get(), nullptr, nullptr, nullptr, &level, &impersonation,
                                  &held, &capabilities),
              S_OK);
    EXPECT_EQ(level, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
    EXPECT_EQ(impersonation, RPC_C_IMP_LEVEL_IDENTIFY);
    EXPECT_EQ(capabilities, EOAC_DYNAMIC_CLOAKING);
    ASSERT_NE(held, nullptr);
    const auto* identity = static_cast<const COAUTHIDENTITY*>(held);
    EXPECT_EQ(
        std::u16string(reinterpret_cast<const char16_t*>(identity->User), identity->UserLength),
        u"alice")
        << "the blanket keeps its own copy";
    EXPECT_EQ(identity->PasswordLength, 0u) << "no password is kept";

    // Back to the calling user's own identity.
    ASSERT_EQ(CoSetProxyBlanket(calls.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, nullptr,
                                RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                EOAC_NONE),
              S_OK);
    EXPECT_EQ(CallerOf(calls.get()), OwnUser());
}

// Computers the hosts table does not name cannot be reached; this computer's names are served
// locally.
TEST_F(RemotingTls, ComputersOutsideTheHostsTable) {
    com_ptr<ITestCalls> calls;
    EXPECT_EQ(Create(nullptr, &calls, L"elsewhere"), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(Create(nullptr, &calls, L"localhost"), REGDB_E_CLASSNOTREG);
    // A name the known-hosts file cannot hold would never keep a pin: refused, though the
    // hosts table has it.
    ASSERT_TRUE(platform::testing::NameLoopbackHost(L"two words", port_));
    EXPECT_EQ(Create(nullptr, &calls, L"two words"), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_FALSE(std::filesystem::exists(remoting::KnownHostsFile()));
}

// IDispatch pointers cross in VARIANTs and answer through their proxies.
TEST_F(RemotingTls, DispatchPointersCross) {
    class Dispatch final : public platform::RefCounted<IDispatch> {
    public:
        HRESULT GetTypeInfoCount(UINT* count) noexcept override {
            *count = 7;
            return S_OK;
        }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
            return E_NOTIMPL;
        }
        HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                       UINT*) noexcept override {
            return E_NOTIMPL;
        }
    };
    com_ptr<ITestCalls> calls;
    ASSERT_EQ(Create(nullptr, &calls), S_OK);
    auto local = platform::MakeRefCounted<Dispatch>();
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = local.get();
    const GUID id{};
    LONG sum = 0;
    BSTR upper = nullptr;
    GUID next{};
    platform::unique_variant echoed;
    ASSERT_EQ(calls->Mix(1, 2, nullptr, id, value, &sum, &upper, &next, echoed.get()), S_OK);
    SysFreeString(upper);
    ASSERT_EQ(echoed->vt, VT_DISPATCH);
    ASSERT_NE(echoed->pdispVal, nullptr);
    UINT count = 0;
    EXPECT_EQ(echoed->pdispVal->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 7u);
}

namespace {

using platform::testing::OpenDescriptors;

class RemotingTlsFiles : public platform::testing::TempFolderTest {};

void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A PEM text of label with the byte after the first marker in its DER changed.
std::string Damaged(const std::string& pem, const std::string& label,
                    const std::vector<unsigned char>& marker) {
    const std::string begin = "-----BEGIN " + label + "-----\n";
    const std::string end = "-----END " + label + "-----\n";
    if (pem.size() < begin.size() + end.size()) return {};
    std::string body = pem.substr(begin.size(), pem.size() - begin.size() - end.size());
    std::erase(body, '\n');
    std::vector<unsigned char> der(body.size());
    const int size =
        EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(body.data()),
                        static_cast<int>(body.size()));
    if (size <= 0) return {};
    der.resize(static_cast<std::size_t>(size));
    const auto found = std::search(der.begin(), der.end(), marker.begin(), marker.end());
    if (found == der.end() || found + static_cast<long>(marker.size()) == der.end()) return {};
    found[static_cast<long>(marker.size())] ^= 0x01;
    std::string encoded(4 * ((der.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), der.data(),
                                       static_cast<int>(der.size()));
    encoded.resize(static_cast<std::size_t>(length));
    std::string text = begin;
    for (std::size_t i = 0; i < encoded.size(); i += 64) text += encoded.substr(i, 64) + "\n";
    return text + end;
}

}  // namespace

// A pair of files the server cannot serve with is refused as damaged at the start, kept as it
// is, and leaves no descriptor open; the pair it made itself starts again.
TEST_F(RemotingTlsFiles, DamagedPairIsRefusedAndKept) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::map<std::string, std::string> made[2];
    for (int i = 0; i < 2; ++i) {
        remoting::TlsServerOptions options;
        options.data_folder = root() / ("made" + std::to_string(i));
        std::unique_ptr<remoting::TlsServer> server;
        ASSERT_EQ(remoting::TlsServer::Start(options, &server), S_OK);
        for (const char* file : {"server.crt", "server.key"}) {
            made[i][file] = Read(options.data_folder / file);
        }
    }
    // The first byte of the certificate's public point (no longer on the curve), and of the
    // key's private scalar (no longer the half of its public key).
    const std::string damaged_point =
        Damaged(made[0]["server.crt"], "CERTIFICATE", {0x03, 0x42, 0x00, 0x04});
    const std::string damaged_scalar =
        Damaged(made[0]["server.key"], "PRIVATE KEY", {0x02, 0x01, 0x01, 0x04, 0x20});
    ASSERT_FALSE(damaged_point.empty());
    ASSERT_FALSE(damaged_scalar.empty());
    struct Case {
        const char* label;
        std::string certificate;
        std::string key;
        HRESULT result;
    };
    const Case cases[] = {
        {"its own pair", made[0]["server.crt"], made[0]["server.key"], S_OK},
        {"the key of another certificate", made[0]["server.crt"], made[1]["server.key"],
         HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {"a damaged public key", damaged_point, made[0]["server.key"],
         HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {"a damaged private key", made[0]["server.crt"], damaged_scalar,
         HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {"an empty key", made[0]["server.crt"], "", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
    };
    const std::size_t descriptors = OpenDescriptors();
    for (const Case& c : cases) {
        const std::filesystem::path folder = root() / "served";
        std::filesystem::create_directories(folder);
        Write(folder / "server.crt", c.certificate);
        Write(folder / "server.key", c.key);
        remoting::TlsServerOptions options;
        options.data_folder = folder;
        std::unique_ptr<remoting::TlsServer> server;
        EXPECT_EQ(remoting::TlsServer::Start(options, &server), c.result) << c.label;
        server.reset();
        EXPECT_EQ(Read(folder / "server.crt"), c.certificate) << c.label;
        EXPECT_EQ(Read(folder / "server.key"), c.key) << c.label;
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.label;
    }
    CoUninitialize();
}
