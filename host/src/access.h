// Who may reach the page: one-time tokens of printed addresses, the session cookie they are
// exchanged for, loopback Host headers, the page's own Origin and loopback peers.
#pragma once

#include "request_target.h"

#include <boost/asio/ip/address.hpp>

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace host {

// The session cookie's name before its port: a browser keeps cookies per host, not per port,
// so each console's cookie carries its port ("console_session_PORT") and a second console on
// another port never replaces the first one's session.
inline constexpr const char* kSessionCookie = "console_session";

class AccessGate {
public:
    explicit AccessGate(unsigned short port) : port_(port) {}
    AccessGate(const AccessGate&) = delete;
    AccessGate& operator=(const AccessGate&) = delete;

    // A new one-time address "http://127.0.0.1:PORT/?t=TOKEN" (32 random bytes in hex); empty
    // when no random bytes could be had.
    std::string MintAddress();
    // Uses the token up: a new session value for the cookie, or empty for a token that was never
    // minted or is used already.
    std::string Redeem(std::string_view token);
    // The name of this server's session cookie.
    std::string CookieName() const {
        return std::string(kSessionCookie) + "_" + std::to_string(port_);
    }
    // Whether a Cookie header holds a live session under this server's cookie name.
    bool HasSession(std::string_view cookie_header) const;
    // "127.0.0.1:PORT" or "localhost:PORT".
    bool IsLoopbackHost(std::string_view host) const;
    // "http://127.0.0.1:PORT" or "http://localhost:PORT".
    bool IsPageOrigin(std::string_view origin) const;
    unsigned short port() const { return port_; }

private:
    unsigned short port_;
    mutable std::mutex lock_;
    std::set<std::string> tokens_;    // SHA-256 of each unused token
    std::set<std::string> sessions_;  // SHA-256 of each session value
};

// 127.0.0.0/8, ::1 and IPv4-mapped loopback.
bool IsLoopbackPeer(const boost::asio::ip::address& address);

}  // namespace host
