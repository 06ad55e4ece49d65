// The server's checks before a request reaches a page or a socket, over any header values and
// targets: the Host and Origin checks take only this server's own names, a Cookie header passes
// only with a live session's value in it, a target splits into its path and parameters, and a
// token redeems once, only when minted, for a session that then passes.
//
// Input: four lines, the Host, Cookie and Origin values and the target. "@SESSION@" in the
// cookie stands for a live session's value and "@TOKEN@" in the target for a minted token, so
// that the accepting paths are reached.
#include "access.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr unsigned short kPort = 8080;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::string Replaced(std::string text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> fields(4);
    std::size_t field = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && field < 3) {
            ++field;
            continue;
        }
        fields[field].push_back(static_cast<char>(data[i]));
    }
    const std::string& host = fields[0];
    const std::string& origin = fields[2];

    host::AccessGate gate(kPort);
    const std::string address = gate.MintAddress();
    Check(!address.empty());
    const std::string token = host::QueryParameter(address, "t");
    const std::string other = host::QueryParameter(gate.MintAddress(), "t");
    const std::string session = gate.Redeem(other);
    Check(!session.empty() && gate.Redeem(other).empty());

    const std::string cookie = Replaced(fields[1], "@SESSION@", session);
    const std::string target = Replaced(fields[3], "@TOKEN@", token);

    // Host and Origin: this server's names and port only.
    const std::string port = ":" + std::to_string(kPort);
    if (gate.IsLoopbackHost(host)) {
        Check(host == "127.0.0.1" + port || host == "localhost" + port);
    }
    if (gate.IsPageOrigin(origin)) {
        Check(origin == "http://127.0.0.1" + port || origin == "http://localhost" + port);
    }
    // A session only with its value in the header.
    if (gate.HasSession(cookie)) Check(cookie.find(session) != std::string::npos);

    // The path is what comes before the first "?"; a parameter comes from after it.
    const std::string_view path = host::TargetPath(target);
    Check(target.compare(0, path.size(), path) == 0);
    Check(path.find('?') == std::string_view::npos);
    Check(path.size() == target.size() || target[path.size()] == '?');
    const std::string t = host::QueryParameter(target, "t");
    if (!t.empty()) {
        Check(t.find('&') == std::string::npos);
        Check(target.find("t=" + t, path.size()) != std::string::npos);
    }

    // A token redeems once, only when it is the minted one, for a session that passes.
    const std::string redeemed = gate.Redeem(t);
    if (t != token) {
        Check(redeemed.empty());
    } else {
        Check(!redeemed.empty() && redeemed != session);
        Check(gate.Redeem(t).empty());
        Check(gate.HasSession(gate.CookieName() + "=" + redeemed));
    }
    Check(gate.HasSession(gate.CookieName() + "=" + session));
    return 0;
}
