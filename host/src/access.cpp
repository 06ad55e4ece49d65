// Tokens and sessions are kept only as digests, so a lookup's timing says nothing of a value.
#include "access.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

namespace host {
namespace {

// Hex writes two characters a byte, so a token or session value is 64 characters long, the length
// that WellFormed insists on.
constexpr std::size_t kSecretBytes = 32;

// The high four bits go first, so the byte 0x3F becomes "3f". The digits are lower case because
// WellFormed refuses capitals.
std::string Hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string RandomSecret() {
    std::array<unsigned char, kSecretBytes> bytes{};
    // RAND_bytes returns 1 on success. The empty string tells MintAddress and Redeem to give up
    // before they store anything.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
    return Hex(bytes.data(), bytes.size());
}

std::string Digest(std::string_view value) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(value.data()), value.size(), digest.data());
    return Hex(digest.data(), digest.size());
}

// Refuses what RandomSecret could not have made, before any hashing or lookup is spent on it.
bool WellFormed(std::string_view secret) {
    if (secret.size() != kSecretBytes * 2) return false;
    for (char c : secret) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string AccessGate::MintAddress() {
    const std::string token = RandomSecret();
    if (token.empty()) return {};
    {
        std::scoped_lock lock(lock_);
        tokens_.insert(Digest(token));
    }
    return "http://127.0.0.1:" + std::to_string(port_) + "/?t=" + token;
}

std::string AccessGate::Redeem(std::string_view token) {
    if (!WellFormed(token)) return {};
    // The session value is made before the token is erased, so a failure to get random bytes
    // leaves the token usable.
    std::string session = RandomSecret();
    if (session.empty()) return {};
    std::scoped_lock lock(lock_);
    // The erase both tests the token and uses it up under one lock, so two requests with the same
    // token cannot both get a session.
    if (tokens_.erase(Digest(token)) == 0) return {};
    sessions_.insert(Digest(session));
    return session;
}

bool AccessGate::HasSession(std::string_view cookie_header) const {
    const std::string name = CookieName() + "=";
    while (!cookie_header.empty()) {
        const std::size_t end = cookie_header.find(';');
        const std::string_view pair = Trim(cookie_header.substr(0, end));
        // The name ends in "=", so the cookie of port 80 does not match "console_session_8080=". A
        // pair that fails here or below does not end the search; later pairs are still tried.
        if (pair.substr(0, name.size()) == name) {
            const std::string_view value = pair.substr(name.size());
            if (WellFormed(value)) {
                std::scoped_lock lock(lock_);
                if (sessions_.count(Digest(value)) != 0) return true;
            }
        }
        if (end == std::string_view::npos) break;
        cookie_header.remove_prefix(end + 1);
    }
    return false;
}

bool AccessGate::IsLoopbackHost(std::string_view host) const {
    const std::string port = ":" + std::to_string(port_);
    return host == "127.0.0.1" + port || host == "localhost" + port;
}

bool AccessGate::IsPageOrigin(std::string_view origin) const {
    const std::string port = ":" + std::to_string(port_);
    return origin == "http://127.0.0.1" + port || origin == "http://localhost" + port;
}

bool IsLoopbackPeer(const boost::asio::ip::address& address) {
    if (address.is_v4()) return address.to_v4().is_loopback();
    const boost::asio::ip::address_v6 v6 = address.to_v6();
    if (v6.is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).is_loopback();
    }
    return v6.is_loopback();
}

}  // namespace host
