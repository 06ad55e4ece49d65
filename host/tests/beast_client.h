// A small Beast client over loopback for the server's tests: plain requests, the cookie an
// address gives, and page sockets.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <string>

namespace host::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct Request {
    std::string target = "/";
    std::string host;  // empty: 127.0.0.1:PORT
    std::string cookie;
};

// Sends one GET and returns the response (status unknown when the connection failed or was
// closed unanswered).
inline http::response<http::string_body> Get(unsigned short port, const Request& request,
                                             const char* source = nullptr) {
    asio::io_context io;
    tcp::socket socket(io);
    http::response<http::string_body> response;
    response.result(http::status::unknown);
    beast::error_code ec;
    socket.open(tcp::v4(), ec);
    if (source != nullptr) socket.bind(tcp::endpoint(asio::ip::make_address(source), 0), ec);
    if (ec) return response;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return response;
    http::request<http::empty_body> req{http::verb::get, request.target, 11};
    req.set(http::field::host,
            request.host.empty() ? "127.0.0.1:" + std::to_string(port) : request.host);
    if (!request.cookie.empty()) req.set(http::field::cookie, request.cookie);
    http::write(socket, req, ec);
    if (ec) return response;
    beast::flat_buffer buffer;
    http::read(socket, buffer, response, ec);
    if (ec) {
        response = {};
        response.result(http::status::unknown);
    }
    return response;
}

// The "name=value" of the cookie that the address's first use sets; empty when refused.
inline std::string CookieOf(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    const std::size_t slash = address.find('/', colon);
    const auto port = static_cast<unsigned short>(std::stoi(address.substr(colon + 1, slash)));
    Request request;
    request.target = address.substr(slash);
    const auto response = Get(port, request);
    if (response.result() != http::status::see_other) return {};
    const std::string set_cookie(response[http::field::set_cookie]);
    return set_cookie.substr(0, set_cookie.find(';'));
}

// A page socket; connected() is false when the upgrade was refused.
class PageSocket {
public:
    PageSocket(unsigned short port, const std::string& cookie, const std::string& origin)
        : ws_(io_) {
        beast::error_code ec;
        ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) return;
        ws_.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
            if (!cookie.empty()) req.set(http::field::cookie, cookie);
            if (!origin.empty()) req.set(http::field::origin, origin);
        }));
        ws_.handshake("127.0.0.1:" + std::to_string(port), "/ws", ec);
        connected_ = !ec;
    }
    bool connected() const { return connected_; }
    void Send(const std::string& text) {
        beast::error_code ec;
        ws_.text(true);
        ws_.write(asio::buffer(text), ec);
    }
    // The next message; empty when the socket closed.
    std::string Read() {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        return ec ? std::string() : beast::buffers_to_string(buffer.data());
    }
    tcp::socket& socket() { return ws_.next_layer(); }

private:
    asio::io_context io_;
    websocket::stream<tcp::socket> ws_;
    bool connected_ = false;
};

}  // namespace host::test
