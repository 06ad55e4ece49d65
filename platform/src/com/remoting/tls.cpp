// Connections between computers: the server's certificate, the hosts table and the pinned
// certificates of the client, logins, and class objects served over TLS.
#include "com/error_info.h"
#include "com/remoting.h"
#include "com/remoting/rpc_connection.h"
#include "com/remoting/secret.h"
#include "com/remoting/tls_activation.h"
#include "com/remoting_tls.h"
#include "kernel/computer_name.h"
#include "kernel/text_conversion.h"
#include "registry/registry.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <kj/compat/tls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform::remoting {

namespace {

using detail::Connection;
using detail::LastSocketError;
using detail::OnLoop;
using detail::PeerKind;
using detail::RpcLoop;

// Serves COM class objects to other computers over TLS and fetches them from there. The client
// finds the address in the registry, probes the server's certificate, compares it with the pinned
// fingerprint, connects again trusting that certificate alone, logs in, pins a new fingerprint and
// asks for the object. The server loads or makes its certificate, accepts streams, and gives each
// one a HostServer that answers logins and class object requests. Login records, arrivals and
// tasks have no lock, because they are used on the event loop's thread; other threads get there
// through OnLoop or executeSync.
constexpr auto kConnectLimit = std::chrono::seconds(30);
constexpr const char* kCertificateFile = "server.crt";
constexpr const char* kKeyFile = "server.key";
constexpr std::uintmax_t kMaxPemBytes = 64 * 1024;
constexpr std::size_t kMaxNameBytes = 1024;

const HRESULT kUnavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

// OpenSSL objects with their free functions.
struct FreeKey {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct FreeCertificate {
    void operator()(X509* p) const { X509_free(p); }
};
struct FreeBio {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct FreeSslContext {
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct FreeSsl {
    void operator()(SSL* p) const { SSL_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
using CertificatePtr = std::unique_ptr<X509, FreeCertificate>;
using BioPtr = std::unique_ptr<BIO, FreeBio>;

std::string BioText(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied out before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // Changes ASCII letters only and ignores the locale, so the bytes of a UTF-8 name stay
        // intact and one computer always gives the same known-hosts key.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // The high half comes first: the byte 0xAF becomes "af".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

// The certificate's SHA-256 fingerprint, and its common name.
std::string Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A SHA-256 digest has 32 bytes, so a fingerprint is 64 hex digits. A failure gives an empty
    // text.
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1) return {};
    return Hex(digest, size);
}

std::string CommonName(X509* certificate) {
    // Holds at most 255 characters and a terminator; a longer common name is cut. A certificate
    // without one gives an empty text.
    char name[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name,
                                  sizeof(name)) <= 0) {
        return {};
    }
    return name;
}

std::string PemOf(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) return {};
    return BioText(bio.get());
}

// Writes a file whole, through a temporary one renamed over it.
HRESULT WriteFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    // The temporary file sits beside its target, so both are on one file system and rename can
    // replace the old file in a single step.
    const std::string temporary = path.string() + ".new";
    // A leftover of an interrupted write would make O_EXCL fail. Creating the file anew also makes
    // mode apply, which open ignores for a file that exists.
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return LastSocketError();
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        // A signal may interrupt a write, and a write may take just a part of the text; the loop
        // goes on from what has been written.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    const bool ok = written == text.size() && fsync(fd) == 0;
    // The error of a failed write or fsync is picked up now, before close or unlink can overwrite
    // errno.
    const HRESULT hr = LastSocketError();
    if (close(fd) != 0 || !ok || rename(temporary.c_str(), path.c_str()) != 0) {
        // The target has not been touched at this point, so a failure leaves the previous contents
        // in place.
        unlink(temporary.c_str());
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before anything is read, which bounds the memory a wrong or huge file
    // can take. A missing file ends here too, through error.
    if (error || size > kMaxPemBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the key is the private half of the certificate's public key. An encrypted key is
// refused: there is nobody to ask for its password.
bool KeyFitsCertificate(const std::string& certificate_pem, const std::string& key_pem) {
    BioPtr certificate_bio(
        BIO_new_mem_buf(certificate_pem.data(), static_cast<int>(certificate_pem.size())));
    BioPtr key_bio(BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())));
    if (!certificate_bio || !key_bio) return false;
    // Gives a password of length zero. Without a callback OpenSSL would prompt on the terminal and
    // block the start of the server.
    const auto no_password = [](char*, int, int, void*) { return 0; };
    CertificatePtr certificate(
        PEM_read_bio_X509(certificate_bio.get(), nullptr, no_password, nullptr));
    KeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, no_password, nullptr));
    bool fits = certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1;
    if (fits) {
        // The certificate's check compares public keys alone: the private half must fit too.
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), EVP_PKEY_CTX_free);
        fits = context && EVP_PKEY_pairwise_check(context.get()) == 1;
    }
    // OpenSSL's error queue belongs to the thread. What a failed parse leaves there could be taken
    // by a later TLS operation for an error of its own.
    ERR_clear_error();
    return fits;
}

// A new self-signed certificate and its key, as PEM texts.
HRESULT MakeCertificate(std::string* certificate_pem, std::string* key_pem) {
    KeyPtr key(EVP_EC_gen("P-256"));
    CertificatePtr certificate(X509_new());
    if (!key || !certificate) return E_OUTOFMEMORY;
    // The first 8 bytes become the name, "com-" and 16 hex digits; the last 8 become the serial
    // number.
    unsigned char random[16];
    if (RAND_bytes(random, sizeof(random)) != 1) return E_FAIL;
    const std::string name = "com-" + Hex(random, 8);
    // The field counts from zero, so 2 means X.509 version 3, the version that allows the
    // extension added below.
    X509_set_version(certificate.get(), 2);
    BIGNUM* serial = BN_bin2bn(random + 8, 8, nullptr);
    if (serial == nullptr) return E_OUTOFMEMORY;
    ASN1_INTEGER* serial_number = BN_to_ASN1_INTEGER(serial, nullptr);
    BN_free(serial);
    if (serial_number == nullptr) return E_OUTOFMEMORY;
    X509_set_serialNumber(certificate.get(), serial_number);
    ASN1_INTEGER_free(serial_number);
    // Valid from an hour ago, so that a client whose clock is a little behind accepts a
    // certificate made just now. The end is 20 times 365 days ahead, without leap days.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 20L * 365 * 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate requires.
    X509_set_issuer_name(certificate.get(), subject);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // The client expects the certificate's common name as the host name. Once a DNS alternative
    // name is present it is the one compared, so it has to repeat the common name exactly.
    const std::string alternative = "DNS:" + name;
    X509_EXTENSION* extension =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, alternative.c_str());
    if (extension == nullptr) return E_FAIL;
    X509_add_ext(certificate.get(), extension, -1);
    X509_EXTENSION_free(extension);
    // Signing comes last, because the signature covers the fields and the extension set above.
    // X509_sign gives the size of the signature, or 0 on failure.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) return E_FAIL;
    BioPtr key_bio(BIO_new(BIO_s_mem()));
    BioPtr certificate_bio(BIO_new(BIO_s_mem()));
    if (!key_bio || !certificate_bio ||
        PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        PEM_write_bio_X509(certificate_bio.get(), certificate.get()) != 1) {
        return E_FAIL;
    }
    *key_pem = BioText(key_bio.get());
    *certificate_pem = BioText(certificate_bio.get());
    return S_OK;
}

// The server's certificate and key from its folder, made there at the first start.
HRESULT LoadOrMakeCertificate(const std::filesystem::path& folder, std::string* certificate_pem,
                              std::string* key_pem) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    // The private key lies in this folder, so it is open to its owner alone.
    chmod(folder.c_str(), 0700);
    const auto certificate_path = folder / kCertificateFile;
    const auto key_path = folder / kKeyFile;
    const bool have_certificate = std::filesystem::exists(certificate_path, error);
    const bool have_key = std::filesystem::exists(key_path, error);
    if (have_certificate || have_key) {
        // Whatever is there is kept: a damaged pair is reported, never replaced.
        auto certificate = ReadSmallFile(certificate_path);
        // When one of the two files is missing, its read gives nothing and the start fails with
        // ERROR_INVALID_DATA. Making a new pair instead would change the fingerprint that clients
        // have pinned.
        auto key = ReadSmallFile(key_path);
        if (!certificate || !key) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        *certificate_pem = std::move(*certificate);
        *key_pem = std::move(*key);
        return S_OK;
    }
    RETURN_IF_FAILED(MakeCertificate(certificate_pem, key_pem));
    // The key is written without a password, so its file mode is what keeps other users out. The
    // certificate is public and may be read by anyone.
    RETURN_IF_FAILED(WriteFile(key_path, *key_pem, 0600));
    return WriteFile(certificate_path, *certificate_pem, 0644);
}

// An IP address and port, for sockets.
struct Endpoint {
    sockaddr_storage address{};
    socklen_t size = 0;
};

bool ParseEndpoint(const std::string& host, std::uint16_t port, Endpoint* out) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out->address);
    // inet_pton takes numeric addresses only, so a host name gives false and no name lookup takes
    // place. IPv4 is tried first. The size stored is that of the family found, as connect and bind
    // expect it.
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        out->size = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out->address);
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        out->size = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

bool IsLoopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// The /proc/net form of an address and port ("0100007F:1F90").
std::string ProcAddress(const sockaddr_storage& address) {
    char text[64] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        std::snprintf(text, sizeof(text), "%08X:%04X", v4->sin_addr.s_addr, ntohs(v4->sin_port));
    } else {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        std::uint32_t words[4];
        // The same holds for each of the four words: on a little-endian machine ::1 ends in
        // 01000000.
        std::memcpy(words, &v6->sin6_addr, sizeof(words));
        std::snprintf(text, sizeof(text), "%08X%08X%08X%08X:%04X", words[0], words[1], words[2],
                      words[3], ntohs(v6->sin6_port));
    }
    return text;
}

// The user id owning the socket of this computer that is connected from peer to local.
std::optional<uid_t> LocalPeerUid(const sockaddr_storage& peer, const sockaddr_storage& local) {
    const std::string from = ProcAddress(peer);
    const std::string to = ProcAddress(local);
    std::ifstream table(peer.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local_address, remote_address, state, queues, timer, retransmits;
        unsigned long uid = 0;
        if (!(fields >> slot >> local_address >> remote_address >> state >> queues >> timer >>
              retransmits >> uid)) {
            continue;
        }
        // The row looked for is the peer's own end, whose local address is what the server sees as
        // remote. For a client on port 50000 and a server on 7000 it is the row from C350 to 1B58;
        // the server's row has the two swapped and does not match.
        if (local_address == from && remote_address == to) return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

// A blocking TCP connection to an endpoint, within kConnectLimit.
HRESULT ConnectTcp(const Endpoint& endpoint, int* out) {
    // Non-blocking at first, so that connect returns at once with EINPROGRESS and poll can limit
    // the wait to 30 seconds.
    const int fd =
        socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return LastSocketError();
    if (connect(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.size) != 0) {
        if (errno != EINPROGRESS) {
            close(fd);
            return kUnavailable;
        }
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof(error);
        // The socket also becomes writable when the attempt fails, so SO_ERROR has to tell success
        // from failure. A timeout makes poll give 0 and ends here as well.
        if (poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kConnectLimit).count())) !=
                1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            close(fd);
            return kUnavailable;
        }
    }
    const int flags = fcntl(fd, F_GETFL);
    // Blocking again, because ProbeCertificate runs its handshake directly on the descriptor. The
    // two timeouts below then limit each single read and write, not the handshake as a whole.
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval limit{static_cast<time_t>(kConnectLimit.count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    const int yes = 1;
    // Small requests go out at once instead of waiting to be joined with later data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    *out = fd;
    return S_OK;
}

// The certificate a server presents, read by a handshake that trusts anything; it is checked
// against the pinned fingerprint before the real connection, which trusts it alone.
HRESULT ProbeCertificate(const Endpoint& endpoint, CertificatePtr* out) {
    int fd = -1;
    RETURN_IF_FAILED(ConnectTcp(endpoint, &fd));
    std::unique_ptr<SSL_CTX, FreeSslContext> context(SSL_CTX_new(TLS_client_method()));
    if (!context) {
        close(fd);
        return E_OUTOFMEMORY;
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    // Verification is off because this connection only fetches the certificate; no login or
    // request is sent over it.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    std::unique_ptr<SSL, FreeSsl> ssl(SSL_new(context.get()));
    HRESULT hr = kUnavailable;
    if (ssl && SSL_set_fd(ssl.get(), fd) == 1 && SSL_connect(ssl.get()) == 1) {
        // The get1 form adds a reference, which out now owns. A server that shows no certificate
        // leaves hr at kUnavailable.
        out->reset(SSL_get1_peer_certificate(ssl.get()));
        if (*out) hr = S_OK;
        SSL_shutdown(ssl.get());
    }
    ssl.reset();
    // SSL_set_fd does not make the SSL object the owner of the descriptor, so it is closed here,
    // after the object that used it is gone.
    close(fd);
    return hr;
}

std::wstring Widen(const std::string& text) { return Utf8ToWide(text).value_or(std::wstring()); }

HRESULT Fail(HRESULT hr, const std::wstring& description) {
    // The description is an extra: when the error object cannot be made, the caller still gets hr,
    // just without a text. The strings are copied because the setters take pointers to non-const
    // text.
    platform::com_ptr<ICreateErrorInfo> made;
    if (SUCCEEDED(CreateErrorInfo(made.put()))) {
        std::wstring copy = description;
        made->SetDescription(copy.data());
        std::wstring source = L"COM";
        made->SetSource(source.data());
        platform::com_ptr<IErrorInfo> info;
        if (SUCCEEDED(made->QueryInterface(IID_IErrorInfo, info.put_void()))) {
            SetErrorInfo(0, info.get());
        }
    }
    return hr;
}

// Whether a computer's name can stand as the first field of a line of the known-hosts file.
bool PinnableName(const std::string& computer) {
    if (computer.empty()) return false;
    for (const char c : computer) {
        // The cast matters where char is signed: the bytes of a UTF-8 letter such as "é" (C3 A9)
        // would be negative and count as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The fingerprint pinned for a computer; empty when none is.
std::string PinnedFingerprint(const std::string& computer) {
    if (!PinnableName(computer)) return {};
    std::ifstream in(KnownHostsFile());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, fingerprint;
        // The first matching line wins, and a line with fewer than two fields is passed over. A
        // missing file has no lines, so the result is empty, as for an unknown computer.
        if (fields >> name >> fingerprint && name == computer) return fingerprint;
    }
    return {};
}

HRESULT Pin(const std::string& computer, const std::string& fingerprint) {
    // Both texts become fields of one line, so a blank or a line break in either would change how
    // the file reads. An empty fingerprint, the result of a failed digest, is turned down as well.
    if (!PinnableName(computer) || !PinnableName(fingerprint)) return E_INVALIDARG;
    const std::filesystem::path file = KnownHostsFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // The lock is a file of its own because WriteFile replaces known_hosts by a rename: a lock on
    // the old file would not hold back a process that opens the new one.
    const std::string lock_path = file.string() + ".lock";
    const int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return LastSocketError();
    // Held over reading and writing, so that two processes pinning at the same time do not lose
    // each other's line.
    flock(lock, LOCK_EX);
    std::string text;
    {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string name;
            // Drops earlier lines of this computer, so that one pin remains; other lines are
            // carried over as they are.
            if (fields >> name && name == computer) continue;
            text += line + '\n';
        }
    }
    text += computer + ' ' + fingerprint + '\n';
    const HRESULT hr = WriteFile(file, text, 0600);
    // Closing the descriptor releases the lock, so it comes after the new file is in place.
    close(lock);
    return hr;
}

// Where the hosts table sends a computer.
HRESULT LookUpHost(const std::wstring& computer, Endpoint* endpoint) {
    // A backslash in the name would lead the lookup into a deeper registry key.
    if (computer.find(L'\\') != std::wstring::npos) return kUnavailable;
    const std::wstring user_key = L"Software\\Remoting\\Hosts\\" + computer;
    const std::wstring machine_key = L"SOFTWARE\\Remoting\\Hosts\\" + computer;
    // The user's own entry comes before the machine's. Only an entry whose Address cannot be read
    // passes the search on; one with an address but a bad port or a host name ends it with
    // kUnavailable.
    for (const auto& [root, key] :
         {std::pair{HKEY_CURRENT_USER, user_key}, std::pair{HKEY_LOCAL_MACHINE, machine_key}}) {
        wchar_t address[256];
        DWORD size = sizeof(address);
        if (RegGetValueW(root, key.c_str(), L"Address", RRF_RT_REG_SZ, nullptr, address, &size) !=
            ERROR_SUCCESS) {
            continue;
        }
        DWORD port = 0;
        // The first query wrote its own length into size, so it is set again for the port.
        size = sizeof(port);
        if (RegGetValueW(root, key.c_str(), L"Port", RRF_RT_REG_DWORD, nullptr, &port, &size) !=
                ERROR_SUCCESS ||
            port == 0 || port > 65535) {
            return kUnavailable;
        }
        const auto narrow = WideToUtf8(address);
        if (!narrow || !ParseEndpoint(*narrow, static_cast<std::uint16_t>(port), endpoint)) {
            return kUnavailable;
        }
        return S_OK;
    }
    return kUnavailable;
}

// What a TLS context needs to live as long as the connection that uses it.
struct ClientTls {
    explicit ClientTls(const std::string& pem) : certificate(pem) {
        kj::TlsContext::Options options;
        // With the system's store off, the one certificate given is the only thing trusted, so a
        // certificate signed by a public authority does not pass in its place.
        options.useSystemTrustStore = false;
        options.trustedCertificates = kj::arrayPtr(&certificate, 1);
        options.minVersion = kj::TlsVersion::TLS_1_2;
        context = kj::heap<kj::TlsContext>(kj::mv(options));
    }
    // Declared before the context so that it is destroyed after it; the options refer to this
    // member and do not own it.
    kj::TlsCertificate certificate;
    kj::Own<kj::TlsContext> context;
};

bool IsThisComputer(std::wstring_view domain) {
    std::wstring wanted(domain);
    for (wchar_t& c : wanted) c = static_cast<wchar_t>(std::towlower(c));
    // Either of the computer's names will do, in any case. A name that cannot be read is skipped.
    for (const COMPUTER_NAME_FORMAT format : {ComputerNameNetBIOS, ComputerNameDnsHostname}) {
        wchar_t name[256];
        DWORD size = 256;
        if (!GetComputerNameExW(format, name, &size)) continue;
        std::wstring have(name);
        for (wchar_t& c : have) c = static_cast<wchar_t>(std::towlower(c));
        if (have == wanted) return true;
    }
    return false;
}

// Who tried to log in from where: each failed check of an address holds back the next one from
// there. Loop thread only.
class LoginGate {
public:
    explicit LoginGate(const TlsServerOptions& options)
        : first_delay_(options.login_delay.count() * kj::MILLISECONDS) {}

    // The wait before a check from address may start; nullopt when too many of its checks are
    // waiting already (the login is refused unchecked).
    std::optional<kj::Duration> Enter(const std::string& address, kj::TimePoint now) {
        auto found = records_.find(address);
        if (found == records_.end()) {
            // Makes room before a new address is added, so that callers from many addresses do not
            // fill the memory.
            if (records_.size() >= kMaxAddresses) Evict();
            found = records_.emplace(address, Record{now, now}).first;
        }
        Record& record = found->second;
        // After 15 quiet minutes the address starts afresh. Not while a check is waiting, since
        // its outcome still belongs to the old count.
        if (record.waiting == 0 && now - record.last > kForgetAfter) record.failures = 0;
        // A login refused here changes neither the times nor the counts.
        if (record.waiting >= kMaxWaiting) return std::nullopt;
        const kj::TimePoint start = record.next > now ? record.next : now;
        // The slot after this one, as if this check fails too.
        record.next = start + Delay(record.failures + record.waiting + 1);
        // With a first delay of 1 second, logins arriving together at time 0 start at 0, 1, 3 and
        // 7 seconds, as next moves by 1, 2, 4 and 8. A fifth is refused while those four are
        // waiting.
        ++record.waiting;
        record.last = now;
        return start - now;
    }

    // A refusal is answered no sooner than this after its login arrived, whatever refused it:
    // a caller waiting for its answers cannot try faster than that from fresh addresses.
    kj::Duration RefusalDelay() const { return first_delay_; }

    // A check from address is over (or given up): succeeded or failed.
    void Leave(const std::string& address) {
        const auto found = records_.find(address);
        // Must match one successful Enter: a count that is not given back would use up one of the
        // four places of the address for good.
        if (found != records_.end() && found->second.waiting > 0) --found->second.waiting;
    }
    void Result(const std::string& address, bool succeeded, kj::TimePoint now) {
        const auto found = records_.find(address);
        if (found == records_.end()) return;
        Record& record = found->second;
        record.last = now;
        if (succeeded) {
            // A success clears the count and the booked delay, so the next login from this address
            // starts at once.
            record.failures = 0;
            record.next = now;
            return;
        }
        // The cap only keeps the counter from growing on; Delay stops doubling long before it.
        if (record.failures < 64) ++record.failures;
        const kj::TimePoint earliest = now + Delay(record.failures);
        // The time only ever moves later, because logins already waiting may have booked slots
        // beyond this one.
        if (record.next < earliest) record.next = earliest;
    }

private:
    struct Record {
        // The earliest start of the next check; last is when the address was last heard of. The
        // count waiting covers logins between Enter and Leave, including one whose check is
        // running.
        kj::TimePoint next;
        kj::TimePoint last;
        unsigned failures = 0;
        unsigned waiting = 0;
    };
    static constexpr std::size_t kMaxAddresses = 4096;
    static constexpr unsigned kMaxWaiting = 4;
    static constexpr unsigned kMaxDoublings = 5;
    static constexpr kj::Duration kForgetAfter = 15 * 60 * kj::SECONDS;

    kj::Duration Delay(unsigned failures) const {
        if (failures == 0) return 0 * kj::SECONDS;
        // Doubles from the first delay and stops after five doublings: with 1 second that is 1, 2,
        // 4, 8, 16 and then 32 for the sixth failure and later ones.
        return first_delay_ * (1u << std::min(failures - 1, kMaxDoublings));
    }

    // Forgets the address seen longest ago that has no check waiting.
    void Evict() {
        auto oldest = records_.end();
        for (auto it = records_.begin(); it != records_.end(); ++it) {
            // A record with a check waiting is passed over, because Result and Leave still need
            // it. When each record has one, nothing is removed.
            if (it->second.waiting == 0 &&
                (oldest == records_.end() || it->second.last < oldest->second.last)) {
                oldest = it;
            }
        }
        if (oldest != records_.end()) records_.erase(oldest);
    }

    kj::Duration first_delay_;
    std::map<std::string, Record> records_;
};

// A connection of a caller that has not logged in yet, from its accept on. Loop thread only.
struct Arrival {
    // Borrowed from the stream, not owned: it may be used only while the connection is known to be
    // alive.
    int fd = -1;
    bool admitted = false;
    kj::Canceler canceler;  // the handshake, then the login deadline
    // Weak, because the connection's RPC system owns the HostServer, which holds this arrival; a
    // strong pointer would close a circle.
    std::weak_ptr<Connection> connection;
};

// The address failed logins are counted by: the IP address without its port.
std::string AddressKey(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text,
                  sizeof(text));
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof(text));
        } else {
            inet_ntop(AF_INET6, &v6, text, sizeof(text));
        }
    }
    return text;
}

}  // namespace

std::filesystem::path KnownHostsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored; otherwise the location would depend on the working
    // directory.
    if (config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "remoting" / "known_hosts";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".config" / "remoting" /
           "known_hosts";
}

// One TLS client's view of the server: logins and class objects.
class HostServer final : public wire::RemoteHost::Server {
public:
    HostServer(std::shared_ptr<Connection> connection, std::weak_ptr<TlsServer::State> server,
               std::shared_ptr<LoginGate> gate, std::shared_ptr<Arrival> arrival,
               std::filesystem::path folder, bool loopback, sockaddr_storage peer,
               sockaddr_storage local)
        : connection_(connection),
          server_(std::move(server)),
          gate_(std::move(gate)),
          arrival_(std::move(arrival)),
          folder_(std::move(folder)),
          loopback_(loopback),
          peer_(peer),
          local_(local) {}

protected:
    kj::Promise<void> login(LoginContext context) override {
        // A caller that goes away stops its check.
        context.allowCancellation();
        const auto params = context.getParams();
        const auto user = Utf8ToWide(std::string(params.getUser().cStr()));
        const auto domain = Utf8ToWide(std::string(params.getDomain().cStr()));
        auto password = params.getPassword();
        // On the heap, so that the continuations below pass on the pointer and the password is not
        // copied again. When a login ends early, the destructor wipes it.
        auto secret = kj::heap<detail::SecretBytes>();
        for (const auto byte : password) secret->Push(byte);
        // The received message is wiped as well, now that the password is copied.
        detail::Wipe(const_cast<capnp::byte*>(password.begin()), password.size());
        kj::Timer& timer = RpcLoop::Get().timer();
        // Taken before any check, so that the refusal delay counts from the arrival and includes
        // the time a check took.
        const kj::TimePoint arrived = timer.now();
        // An unreadable, empty or overlong name gets the same answer after the same delay as an
        // account check refused with E_ACCESSDENIED.
        if (!user || !domain || user->empty() || params.getUser().size() > kMaxNameBytes ||
            params.getDomain().size() > kMaxNameBytes) {
            return Refuse(context, arrived);
        }
        std::wstring name = *user;
        // The domain "LAB" and the user "ann" give "LAB\ann"; an empty domain or "." leaves just
        // "ann".
        if (!domain->empty() && *domain != L".") name = *domain + L"\\" + *user;
        if (!params.getHasPassword()) {
            // Reads the socket table instead of deriving a key, so it needs neither the gate nor
            // the login pool. The identity is the bare user name, since a domain accepted here
            // means this computer.
            const HRESULT hr = LoginOwnUser(*user, *domain);
            if (FAILED(hr)) return Refuse(context, arrived, hr);
            Answer(context, hr, *user);
            return kj::READY_NOW;
        }
        // Checks of one address wait their turn; the slow key derivation runs on the login
        // pool, neither on the event loop nor on the threads of calls.
        const std::string address = AddressKey(peer_);
        const auto wait = gate_->Enter(address, arrived);
        if (!wait) return Refuse(context, arrived);
        // Gives the place back however the login ends: success, failure or a caller that went
        // away. It holds the gate itself and not this object, so it does not depend on the order
        // in which the two go.
        auto leave = kj::defer([gate = gate_, address] { gate->Leave(address); });
        return timer.afterDelay(*wait)
            .then([folder = folder_, user = *user, domain = *domain,
                   secret = kj::mv(secret)]() mutable {
                // Carries the result from the pool thread back to the loop, where the next step
                // may use the gate and the connection without a lock.
                auto pair = kj::newPromiseAndCrossThreadFulfiller<HRESULT>();
                RpcLoop::Get().PostLogin([folder = std::move(folder), user = std::move(user),
                                          domain = std::move(domain), secret = kj::mv(secret),
                                          fulfiller = kj::mv(pair.fulfiller)]() mutable {
                    // Nobody waits any more once the caller has left, so the slow check is not
                    // started.
                    if (!fulfiller->isWaiting()) return;
                    fulfiller->fulfill(detail::CheckAccountUtf8(folder, domain, user,
                                                                secret->data(), secret->size()));
                });
                return kj::mv(pair.promise);
            })
            .then([this, context, name = std::move(name), address,
                   arrived](HRESULT hr) mutable -> kj::Promise<void> {
                // Recorded before the answer goes out. A login cancelled earlier records nothing,
                // and the delay that Enter booked for it stays as if it had failed.
                gate_->Result(address, SUCCEEDED(hr), RpcLoop::Get().timer().now());
                if (FAILED(hr)) return Refuse(context, arrived, hr);
                Answer(context, hr, name);
                return kj::READY_NOW;
            })
            .attach(kj::mv(leave));
    }

    kj::Promise<void> getClassObject(GetClassObjectContext context) override {
        const auto params = context.getParams();
        auto results = context.getResults();
        // The lock keeps the connection alive until this method returns.
        const auto connection = connection_.lock();
        if (!connection) {
            results.setResult(RPC_E_DISCONNECTED);
            return kj::READY_NOW;
        }
        // The caller names the identity it acts as by its number. Each later step runs only while
        // hr is a success, so the first failure is the one reported, and clsid and iid are not
        // used before they are decoded.
        HRESULT hr = connection->Admit(params.getIdentity());
        GUID clsid;
        GUID iid;
        if (SUCCEEDED(hr)) hr = DecodeGuid(params.getClsid(), &clsid);
        if (SUCCEEDED(hr)) hr = DecodeGuid(params.getIid(), &iid);
        com_ptr<IUnknown> object;
        if (SUCCEEDED(hr)) hr = detail::ServedClassObject(clsid, iid, object.put_void());
        // The object is set on success only; on a failure the caller finds just the result.
        if (SUCCEEDED(hr)) results.setObject(MakeStub(std::move(object), *connection));
        results.setResult(hr);
        return kj::READY_NOW;
    }

private:
    // The answer to a login: on success the number of the identity, and the connection is
    // kept past the login deadline.
    void Answer(LoginContext& context, HRESULT hr, const std::wstring& name);

    // Refuses a login once the refusal delay since its arrival has passed.
    kj::Promise<void> Refuse(LoginContext context, kj::TimePoint arrived,
                             HRESULT hr = E_ACCESSDENIED) {
        kj::Timer& timer = RpcLoop::Get().timer();
        // A time already past fires at once: with a delay of 500 milliseconds, a check that took 2
        // seconds is answered without further waiting.
        return timer.atTime(arrived + gate_->RefusalDelay()).then([context, hr]() mutable {
            context.getResults().setResult(hr);
        });
    }

    // A caller of this computer, without a password: its user id is read from the socket
    // table and must be the user it names.
    HRESULT LoginOwnUser(const std::wstring& user, const std::wstring& domain) {
        // The socket table lists this computer's sockets only, so a caller from elsewhere cannot
        // be identified by it.
        if (!loopback_) return E_ACCESSDENIED;
        if (!domain.empty() && domain != L"." && !IsThisComputer(domain)) return E_ACCESSDENIED;
        const auto uid = LocalPeerUid(peer_, local_);
        // A user id without a login name gives an empty text, which cannot match, since login has
        // already refused an empty user.
        if (!uid || detail::UserNameOf(*uid) != user) return E_ACCESSDENIED;
        return S_OK;
    }

    // Weak, because the connection owns the RPC system that owns this object; a strong pointer
    // would keep both alive for ever.
    std::weak_ptr<Connection> connection_;
    std::weak_ptr<TlsServer::State> server_;
    std::shared_ptr<LoginGate> gate_;
    std::shared_ptr<Arrival> arrival_;
    std::filesystem::path folder_;
    bool loopback_;
    sockaddr_storage peer_;
    sockaddr_storage local_;
};

struct TlsServer::State : std::enable_shared_from_this<TlsServer::State> {
    TlsServerOptions options;
    std::uint16_t port = 0;
    kj::Own<kj::TlsKeypair> keypair;
    kj::Own<kj::TlsContext> tls;
    kj::Own<kj::ConnectionReceiver> listener;
    kj::Own<kj::TaskSet> tasks;
    kj::Maybe<kj::Promise<void>> accepting;
    // Atomic because Connections may be called on any thread, while the loop thread changes it.
    std::atomic<std::size_t> open{0};
    std::shared_ptr<LoginGate> gate;
    std::list<std::shared_ptr<Arrival>> unauthenticated;  // oldest first

    // A failed task concerns a single connection, so its exception is dropped and the other tasks
    // go on.
    struct Errors final : kj::TaskSet::ErrorHandler {
        void taskFailed(kj::Exception&&) override {}
    } errors;

    kj::Promise<void> Accept() {
        return listener->accept().then([this](kj::Own<kj::AsyncIoStream> stream) {
            sockaddr_storage peer{};
            sockaddr_storage local{};
            int fd = -1;
            KJ_IF_MAYBE (got, stream->getFd()) {
                fd = *got;
            }
            socklen_t peer_size = sizeof(peer);
            socklen_t local_size = sizeof(local);
            // A stream without a descriptor or addresses is let go, as a login could be neither
            // counted nor matched to a local user; accepting goes on.
            if (fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0 &&
                getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0) {
                // Registered before the handshake, so that callers who never finish theirs count
                // towards the limit too.
                auto arrival = Arrive(fd);
                // The handshake becomes a task of its own, so a slow one does not hold up the next
                // accept. The canceler lets Drop end it, which leads to the failure branch.
                tasks->add(arrival->canceler.wrap(tls->wrapServer(kj::mv(stream)))
                               .then(
                                   [this, arrival, peer,
                                    local](kj::Own<kj::AsyncIoStream> secured) mutable {
                                       Serve(kj::mv(secured), std::move(arrival), peer, local);
                                   },
                                   [this, arrival](kj::Exception&&) { Forget(*arrival); }));
            }
            return Accept();
        });
    }

    // A new connection not yet logged in; the oldest such one goes when there are too many.
    std::shared_ptr<Arrival> Arrive(int fd) {
        auto arrival = std::make_shared<Arrival>();
        arrival->fd = fd;
        unauthenticated.push_back(arrival);
        // The limit is at least 1, even when the option says 0, so the arrival just added at the
        // back is never the one dropped.
        while (unauthenticated.size() > std::max<std::size_t>(options.max_unauthenticated, 1)) {
            Drop(unauthenticated.front());
        }
        return arrival;
    }

    void Forget(const Arrival& arrival) {
        unauthenticated.remove_if([&](const auto& kept) { return kept.get() == &arrival; });
    }

    // Ends a connection that has not logged in: its handshake, or the connection itself.
    void Drop(std::shared_ptr<Arrival> arrival) {
        // The parameter is a copy of the pointer on purpose: Forget removes the list's element,
        // and that may be the very one the caller passed.
        Forget(*arrival);
        arrival->canceler.cancel("the connection did not log in in time");
        // A connection still alive holds its socket, so the descriptor is still its own.
        if (arrival->connection.lock()) shutdown(arrival->fd, SHUT_RDWR);
    }

    void Admitted(Arrival& arrival) {
        // A second login on the same connection has nothing left to do, as the deadline went with
        // the first.
        if (arrival.admitted) return;
        arrival.admitted = true;
        Forget(arrival);
        // Cancelling ends the deadline's timer; its task then takes the failure branch, which does
        // nothing.
        arrival.canceler.cancel("logged in");
    }

    void Serve(kj::Own<kj::AsyncIoStream> stream, std::shared_ptr<Arrival> arrival,
               const sockaddr_storage& peer, const sockaddr_storage& local) {
        auto connection = Connection::Make(options.connection, PeerKind::kTlsClient);
        // From here on Drop finds a live connection and shuts its socket down; before that,
        // cancelling the handshake is enough.
        arrival->connection = connection;
        capnp::Capability::Client host =
            kj::heap<HostServer>(connection, weak_from_this(), gate, arrival, options.data_folder,
                                 IsLoopback(peer), peer, local);
        connection->Open(kj::mv(stream), capnp::rpc::twoparty::Side::SERVER, kj::mv(host));
        ++open;
        // The deadline starts when the handshake is over, since the canceler has no other work by
        // then. The handshake has its own limit, set in Start.
        tasks->add(arrival->canceler
                       .wrap(RpcLoop::Get().timer().afterDelay(options.login_deadline.count() *
                                                               kj::MILLISECONDS))
                       .then(
                           [this, arrival] {
                               if (!arrival->admitted) Drop(arrival);
                           },
                           [](kj::Exception&&) {}));
        // The captured connection is the reference that keeps it alive after Serve returns;
        // without it the last local owner would go at the end of this method. It is released once
        // the peer has disconnected.
        tasks->add(connection->OnDisconnect().then([this, connection, arrival]() mutable {
            Forget(*arrival);
            --open;
        }));
    }
};

void HostServer::Answer(LoginContext& context, HRESULT hr, const std::wstring& name) {
    auto results = context.getResults();
    const auto connection = connection_.lock();
    // The connection may have ended while the password was being checked; there is nothing left to
    // attach an identity to.
    if (SUCCEEDED(hr) && !connection) hr = RPC_E_DISCONNECTED;
    results.setResult(hr);
    if (FAILED(hr)) return;
    // The caller sends this number with its later requests, where Admit looks at it.
    results.setIdentity(connection->AddIdentity(name));
    if (const auto server = server_.lock()) server->Admitted(*arrival_);
}

TlsServer::~TlsServer() {
    try {
        OnLoop([this] {
            // The loop owns these objects, so they are taken down on its thread. Accepting stops
            // first, so that no new task appears; the tasks go before the TLS context their
            // handshakes use, and before the state whose plain pointer they hold.
            state_->accepting = nullptr;
            state_->listener = nullptr;
            state_->tasks = nullptr;
            state_->unauthenticated.clear();
            state_->tls = nullptr;
        });
    } catch (...) {
    }
}

HRESULT TlsServer::Start(const TlsServerOptions& options,
                         std::unique_ptr<TlsServer>* server) noexcept {
    try {
        Endpoint endpoint;
        if (!ParseEndpoint(options.address, options.port, &endpoint)) return E_INVALIDARG;
        std::string certificate_pem;
        std::string key_pem;
        RETURN_IF_FAILED(LoadOrMakeCertificate(options.data_folder, &certificate_pem, &key_pem));
        // A pair that does not belong together would fail every handshake.
        if (!KeyFitsCertificate(certificate_pem, key_pem)) {
            // The key's text is wiped on each way out once it has been loaded: here, when parsing
            // fails, and after the keypair is made.
            detail::Wipe(key_pem.data(), key_pem.size());
            return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        }
        auto state = std::make_shared<State>();
        state->options = options;
        try {
            state->keypair = kj::heap<kj::TlsKeypair>(kj::TlsKeypair{
                kj::TlsPrivateKey(key_pem.c_str()), kj::TlsCertificate(certificate_pem.c_str())});
        } catch (const kj::Exception&) {
            detail::Wipe(key_pem.data(), key_pem.size());
            return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        }
        detail::Wipe(key_pem.data(), key_pem.size());
        // The context first: a key that does not belong to the certificate fails here, before
        // anything else is made.
        const HRESULT made = OnLoop([&]() -> HRESULT {
            try {
                kj::TlsContext::Options tls;
                tls.useSystemTrustStore = false;
                tls.minVersion = kj::TlsVersion::TLS_1_2;
                tls.defaultKeypair = *state->keypair;
                // The accept timeout is measured with this timer. It ends a handshake that does
                // not finish within 30 seconds.
                tls.timer = RpcLoop::Get().timer();
                tls.acceptTimeout =
                    std::chrono::milliseconds(kConnectLimit).count() * kj::MILLISECONDS;
                state->tls = kj::heap<kj::TlsContext>(kj::mv(tls));
                return S_OK;
            } catch (const kj::Exception&) {
                return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
            }
        });
        RETURN_IF_FAILED(made);
        int fd = socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return LastSocketError();
        const int yes = 1;
        // Lets a restarted server bind its port while old connections of the previous run are
        // still being wound up by the system.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (bind(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.size) != 0 ||
            listen(fd, SOMAXCONN) != 0) {
            const HRESULT hr = LastSocketError();
            close(fd);
            return hr;
        }
        sockaddr_storage bound{};
        socklen_t size = sizeof(bound);
        // For port 0 the system picks a free port, so the real one is read back; Port returns it.
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
        state->port =
            ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                             : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
        try {
            OnLoop([&] {
                state->listener = RpcLoop::Get().low_level().wrapListenSocketFd(
                    fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP);
                // The listener owns the descriptor now. Marking it as given away keeps the handler
                // below from closing it a second time when a later step throws.
                fd = -1;
                state->tasks = kj::heap<kj::TaskSet>(state->errors);
                state->gate = std::make_shared<LoginGate>(options);
                // Comes last, because Accept uses the listener, the tasks and the gate. It is
                // evaluated eagerly since nobody waits for the promise; held in the state, it runs
                // until the destructor drops it.
                state->accepting = state->Accept().eagerlyEvaluate([](kj::Exception&&) {});
            });
        } catch (...) {
            if (fd >= 0) close(fd);
            throw;
        }
        server->reset(new TlsServer(std::move(state)));
        return S_OK;
    } catch (const kj::Exception& e) {
        return ResultFromKjException(e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

std::uint16_t TlsServer::Port() const noexcept { return state_->port; }
std::size_t TlsServer::Connections() const noexcept { return state_->open; }

namespace detail {

std::string PinnedFingerprintOf(const std::string& computer) { return PinnedFingerprint(computer); }

HRESULT PinFingerprint(const std::string& computer, const std::string& fingerprint) {
    return Pin(computer, fingerprint);
}

kj::Own<void> ServeTlsPeer(kj::Own<kj::AsyncIoStream> stream, const TlsServerOptions& options,
                           const sockaddr_storage& peer, const sockaddr_storage& local) {
    struct Served {
        std::shared_ptr<TlsServer::State> state;
        // The tasks hold a plain pointer to the state, so they are dropped while it still exists.
        // The handle must be released on the loop thread, where these objects live.
        ~Served() {
            if (!state) return;
            state->tasks = nullptr;
            state->unauthenticated.clear();
        }
    };
    auto state = std::make_shared<TlsServer::State>();
    state->options = options;
    state->tasks = kj::heap<kj::TaskSet>(state->errors);
    state->gate = std::make_shared<LoginGate>(options);
    // Takes a stream that is ready to use, so no TLS context or listener is made. With -1 for the
    // descriptor there is no socket for Drop to shut down. Serve uses the loop's timer, so this
    // runs on the loop thread.
    state->Serve(kj::mv(stream), state->Arrive(-1), peer, local);
    auto served = kj::heap<Served>();
    served->state = std::move(state);
    return served;
}

HRESULT RemoteClassObject(const std::wstring& computer, const COAUTHINFO* authentication,
                          REFCLSID clsid, REFIID riid, void** object) noexcept {
    try {
        // A name the known-hosts file cannot hold could never keep its pin.
        const std::string name = Lower(WideToUtf8(computer).value_or(std::string()));
        // Checked before anything is sent. The name is in lower case, so "PC1" and "pc1" share one
        // pin.
        if (!PinnableName(name)) return kUnavailable;
        Endpoint endpoint;
        RETURN_IF_FAILED(LookUpHost(computer, &endpoint));
        CertificatePtr presented;
        RETURN_IF_FAILED(ProbeCertificate(endpoint, &presented));
        const std::string fingerprint = Fingerprint(presented.get());
        const std::string pinned = PinnedFingerprint(name);
        // Without a pin the certificate is accepted for this first connection, and its fingerprint
        // is stored further down. With one, a different fingerprint ends the call before any
        // identity is sent.
        if (!pinned.empty() && pinned != fingerprint) {
            return Fail(SEC_E_UNTRUSTED_ROOT,
                        L"The certificate of the computer \"" + computer +
                            L"\" is not the one trusted for it on the first connection (" +
                            Widen(KnownHostsFile().string()) + L"); the connection is refused.");
        }
        int fd = -1;
        RETURN_IF_FAILED(ConnectTcp(endpoint, &fd));
        timeval none{0, 0};
        // The timeouts served the blocking use of a socket. This one goes to the event loop, which
        // limits the handshake with its own timer.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof(none));
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof(none));
        auto connection = Connection::Make(ConnectionOptions{}, PeerKind::kTlsServer);
        const std::string pem = PemOf(presented.get());
        // The name expected is the certificate's own, since the hosts table knows the server by a
        // number and not by a name. What identifies the server is the certificate itself, the only
        // one trusted below.
        const std::string expected = CommonName(presented.get());
        if (RpcLoop::Get().OnLoop()) return RPC_E_SERVERFAULT;
        detail::Handback handback;
        HRESULT hr = RpcLoop::Get().executor().executeSync([&]() -> kj::Promise<HRESULT> {
            // On the heap, because it has to outlive this function: the handshake uses it, and
            // Keep then ties it to the connection, whose secured stream depends on it.
            auto tls = kj::heap<ClientTls>(pem);
            auto stream = RpcLoop::Get().low_level().wrapSocketFd(
                fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP);
            auto handshake = tls->context->wrapClient(kj::mv(stream), expected);
            return handshake
                .then([connection,
                       tls = kj::mv(tls)](kj::Own<kj::AsyncIoStream> secured) mutable -> HRESULT {
                    connection->Keep(kj::mv(tls));
                    connection->Open(kj::mv(secured), capnp::rpc::twoparty::Side::CLIENT, nullptr);
                    // Set after Open, since the peer's root object is reached through the RPC
                    // system that Open starts.
                    connection->SetHost(connection->PeerRoot().castAs<wire::RemoteHost>());
                    return S_OK;
                })
                .catch_([](kj::Exception&& e) -> HRESULT {
                    // A certificate other than the probed one fails its verification.
                    return std::strstr(e.getDescription().cStr(), "certificate") != nullptr
                               ? SEC_E_UNTRUSTED_ROOT
                               : kUnavailable;
                })
                .exclusiveJoin(RpcLoop::Get()
                                   .timer()
                                   .afterDelay(std::chrono::milliseconds(kConnectLimit).count() *
                                               kj::MILLISECONDS)
                                   .then([] { return kUnavailable; }))
                .then([&handback](HRESULT result) {
                    // In the last step of the chain, which failures and the timeout reach too, as
                    // they have been turned into results by then. So the mark follows whatever the
                    // loop did for this caller.
                    handback.Done();
                    return result;
                });
        });
        handback.Take();
        if (hr == SEC_E_UNTRUSTED_ROOT) {
            return Fail(hr, L"The certificate of the computer \"" + computer +
                                L"\" changed while connecting; the connection is refused.");
        }
        RETURN_IF_FAILED(hr);
        std::uint32_t identity = 0;
        const COAUTHIDENTITY* given =
            authentication != nullptr ? authentication->pAuthIdentityData : nullptr;
        // Without authentication data a null identity is passed on, as SetBlanket does for a null
        // one.
        RETURN_IF_FAILED(connection->Login(given, &identity));
        // Proxies of this connection without an identity of their own use this number, through
        // ProxyCore::Identity.
        connection->SetDefaultIdentity(identity);
        // Pinned only after the login has succeeded, so a failed first attempt leaves no entry. An
        // existing pin is not written again.
        if (pinned.empty()) RETURN_IF_FAILED(Pin(name, fingerprint));
        com_ptr<IUnknown> found;
        // The lambdas refer to local variables, which holds because Run gives back the finished
        // HRESULT and so does not return before the request is over.
        hr = connection->Run([&]() -> kj::Promise<HRESULT> {
            auto request =
                connection->PeerRoot().castAs<wire::RemoteHost>().getClassObjectRequest();
            request.setIdentity(identity);
            request.setClsid(GuidBytes(clsid));
            request.setIid(GuidBytes(riid));
            return request.send().then([&](auto response) -> HRESULT {
                const HRESULT result = response.getResult();
                if (FAILED(result)) return result;
                // A success without an object breaks the protocol and is reported as bad data
                // instead of importing nothing.
                if (!response.hasObject()) return kBadData;
                return connection->Import(response.getObject(), IID_IUnknown, found.put_void());
            });
        });
        RETURN_IF_FAILED(hr);
        // From here the proxy's own reference keeps the connection alive, so it ends with the last
        // proxy and not with this call.
        connection.reset();
        // The object was imported as IUnknown; this asks it for the interface the caller wants,
        // and the local reference goes on return.
        return found->QueryInterface(riid, object);
    } catch (const kj::Exception& e) {
        return ResultFromKjException(e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace detail

}  // namespace platform::remoting
