// The server thread: one io_context, an HTTP session per connection, upgraded to a page socket
// on /ws.
#include "server.h"

#include "web_resources.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <optional>
#include <set>
#include <thread>

namespace host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A request over either limit fails the read, which ends the connection without a reply.
constexpr std::size_t kMaxHeaderBytes = 8192;
constexpr std::size_t kMaxBodyBytes = 8192;
// Counted from the start of each read, so it also bounds how long a kept-alive connection may sit
// idle.
constexpr auto kRequestTimeout = std::chrono::seconds(30);

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

std::string SecurityPolicy(unsigned short port) {
    const std::string p = std::to_string(port);
    return "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; "
           "img-src 'self'; connect-src 'self' ws://127.0.0.1:" +
           p + " ws://localhost:" + p +
           "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace

class WsSession;

// Handlers hold a plain pointer: the state outlives the thread, and the io_context destroys
// what is still queued when the state goes.
struct Server::State {
    explicit State(ServerOptions o) : options(std::move(o)) {}
    ServerOptions options;
    // Declared before the acceptor and the sockets, which use it: members are destroyed in reverse
    // order, so they go first.
    asio::io_context io;
    // Keeps io.run() from returning while no handler is pending; Stop lets it go.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor{io};
    std::thread thread;
    // Made by Start once the port is known; null before that.
    std::unique_ptr<AccessGate> gate;
    // Null until the first Publish. Kept so that a page opened later starts from the current
    // frames instead of waiting for the next ones.
    std::shared_ptr<const Snapshot> newest;        // server thread
    // A session enters once its handshake is done, and the entry keeps it alive beside its pending
    // handlers.
    std::set<std::shared_ptr<WsSession>> sockets;  // server thread
    // A copy of the set's size, so that other threads can read the count without touching the set.
    std::atomic<std::size_t> socket_count{0};

    void Log(const std::string& line) const {
        if (options.log) options.log(line);
    }
    void Accept();
};

// One open page socket, used on the server thread only. A read is kept pending at all times, and
// at most one write runs beside it; the handlers hold the session through self.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(tcp::socket socket, Server::State* state) : ws_(std::move(socket)), state_(state) {}

    void Run(http::request<http::string_body> request) {
        // A longer message fails the read with message_too_big, which Read logs before it drops
        // the socket.
        ws_.read_message_max(kMaxRecordBytes);
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            // The session is not in the set yet, so it goes with this handler and its socket
            // closes.
            if (ec) return;
            self->state_->sockets.insert(self);
            self->state_->socket_count = self->state_->sockets.size();
            // Joining the set and taking the newest frames happen in one handler on the server
            // thread, so no snapshot can slip in between and be missed.
            self->outbox_.Publish(self->state_->newest);
            self->Flush();
            self->Read();
        });
    }
    // While a write runs, Flush returns at once, and that write's handler picks up what the outbox
    // then holds.
    void Publish(const std::shared_ptr<const Snapshot>& snapshot) {
        outbox_.Publish(snapshot);
        Flush();
    }
    // Closes without a WebSocket closing handshake. It leaves the set alone, which Stop relies on
    // while it loops over it.
    void Close() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                // Only an oversized message is logged; a page that closes or loses its connection
                // ends here silently.
                if (ec == websocket::error::message_too_big) {
                    self->state_->Log("refused an input record: message too long");
                }
                self->Drop();
                return;
            }
            const std::string text = beast::buffers_to_string(self->buffer_.data());
            // The buffer keeps its bytes between reads, so without this the next message would be
            // appended to this one. The text is copied out first.
            self->buffer_.consume(self->buffer_.size());
            ParsedRecord parsed = ParseInputRecord(text);
            // A refused record costs only itself: the socket stays open and the next read starts.
            if (!parsed.ok) {
                self->state_->Log("refused an input record: " + parsed.error);
            } else if (self->state_->options.on_input) {
                // Runs on the server thread, so a slow callback holds up every connection.
                self->state_->options.on_input(std::move(parsed.record));
            }
            self->Read();
        });
    }
    // Starts a write if none runs and the outbox has something. Beast allows one write at a time
    // on a stream, so both Publish and the write's own handler come through here.
    void Flush() {
        if (writing_) return;
        std::optional<std::string> next = outbox_.Next();
        if (!next) return;
        writing_ = true;
        // The write only refers to these bytes, so they stay in a member until its handler runs.
        out_ = std::move(*next);
        ws_.text(true);
        ws_.async_write(asio::buffer(out_),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            // Cleared before Flush, which would otherwise return at once and stall
                            // the outbox.
                            self->writing_ = false;
                            if (ec) {
                                self->Drop();
                                return;
                            }
                            self->Flush();
                        });
    }
    // The read and the write may both fail and both come here: erasing twice is harmless, and the
    // count is taken from the set, not decremented. The calling handler's self keeps the session
    // alive past the erase.
    void Drop() {
        state_->sockets.erase(shared_from_this());
        state_->socket_count = state_->sockets.size();
    }

    websocket::stream<beast::tcp_stream> ws_;
    Server::State* state_;
    beast::flat_buffer buffer_;
    FrameOutbox outbox_;
    bool writing_ = false;
    std::string out_;
};

namespace {

// One HTTP connection, handling one request at a time: Read, Handle, Send, then Read again while
// it is kept alive. Only the pending handler or a route's reply holds the session, so when neither
// is left it is destroyed and its socket closes.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Server::State* state)
        : stream_(std::move(socket)), state_(state) {}

    void Read() {
        // A parser serves a single message, so each request gets a new one. The buffer stays, as
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes);
        parser_->body_limit(kMaxBodyBytes);
        stream_.expires_after(kRequestTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) {
                                 self->Shutdown();
                                 return;
                             }
                             self->Handle(self->parser_->release());
                         });
    }

private:
    using Response = http::response<http::string_body>;

    // The order of the checks matters: Host, page socket, one-time token, session, and only then
    // routes and resources. Each path sends one reply, except an upgrade, which gives the socket
    // away, and a route, which replies later.
    void Handle(http::request<http::string_body> request) {
        const AccessGate& gate = *state_->gate;
        keep_alive_ = request.keep_alive();
        if (!gate.IsLoopbackHost(View(request[http::field::host]))) {
            state_->Log("refused a request: Host header not this server's");
            return Send(Plain(http::status::forbidden, "Forbidden"));
        }
        const std::string target(request.target());
        const std::string path(TargetPath(target));
        const bool session = gate.HasSession(View(request[http::field::cookie]));
        if (websocket::is_upgrade(request)) {
            if (path != "/ws" || !session) {
                state_->Log("refused a page socket without a session");
                return Send(Plain(http::status::forbidden, "Forbidden"));
            }
            // Browsers let a page open a WebSocket to another origin, and SameSite ignores ports,
            // so the cookie alone does not prove that this server's page is asking.
            if (!gate.IsPageOrigin(View(request[http::field::origin]))) {
                state_->Log("refused a page socket from another origin");
                return Send(Plain(http::status::forbidden, "Forbidden"));
            }
            // The HTTP deadline ends here; the WebSocket stream sets timeouts of its own.
            stream_.expires_never();
            std::make_shared<WsSession>(stream_.release_socket(), state_)->Run(std::move(request));
            return;
        }
        // Stands before the session check because this is how a browser gets its session. An empty
        // "t" counts as none and is served as plain "/".
        if (path == "/" && !QueryParameter(target, "t").empty()) {
            const std::string value = state_->gate->Redeem(QueryParameter(target, "t"));
            if (value.empty()) {
                state_->Log("refused an address whose token is unknown or used");
                return Send(Plain(http::status::forbidden,
                                  "Этот адрес уже использован. Получите новый: host url"));
            }
            // The redirect to "/" takes the used token out of the address bar; the cookie carries
            // the session from here on. Beast writes HTTP/1.1 as 11.
            Response response{http::status::see_other, 11};
            response.set(http::field::location, "/");
            response.set(http::field::set_cookie,
                         gate.CookieName() + "=" + value + "; Path=/; HttpOnly; SameSite=Strict");
            return Send(std::move(response));
        }
        if (!session) {
            state_->Log("refused a request without a session");
            return Send(Plain(http::status::forbidden, "Forbidden"));
        }
        // Routes come before the method check, so they can take requests other than GET. One that
        // declines lets the request go on below.
        if (state_->options.route) {
            auto self = shared_from_this();
            ReplyFunction reply = [self](RouteReply answer) {
                // The reply may come from any thread, while the stream belongs to the server
                // thread, so it is posted there. The captured self keeps the connection open until
                // then.
                asio::post(self->stream_.get_executor(), [self, answer = std::move(answer)] {
                    Response response{static_cast<http::status>(answer.status), 11};
                    response.set(http::field::content_type, answer.content_type);
                    response.body() = answer.body;
                    self->Send(std::move(response));
                });
            };
            if (state_->options.route(std::string(request.method_string()), target, reply)) {
                return;
            }
        }
        if (request.method() != http::verb::get) {
            return Send(Plain(http::status::method_not_allowed, "Method not allowed"));
        }
        // The path comes without its query, so "/a.js?v=2" finds the same resource as "/a.js".
        const WebResource* resource = FindWebResource(path);
        if (resource == nullptr) return Send(Plain(http::status::not_found, "Not found"));
        Response response{http::status::ok, 11};
        response.set(http::field::content_type, std::string(resource->content_type));
        response.body() = std::string(resource->body);
        Send(std::move(response));
    }

    static Response Plain(http::status status, const char* text) {
        Response response{status, 11};
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.body() = text;
        return response;
    }

    // Each response passes through here, so the security headers and no-store also cover refusals
    // and route replies.
    void Send(Response response) {
        response.set("Content-Security-Policy", SecurityPolicy(state_->gate->port()));
        response.set("X-Content-Type-Options", "nosniff");
        response.set("X-Frame-Options", "DENY");
        response.set("Referrer-Policy", "no-referrer");
        response.set(http::field::cache_control, "no-store");
        response.keep_alive(keep_alive_);
        // Sets Content-Length from the body, so the body must be complete by now.
        response.prepare_payload();
        // The write refers to the response until it is done; the handler's copy of the pointer
        // keeps it alive.
        auto held = std::make_shared<Response>(std::move(response));
        http::async_write(stream_, *held,
                          [self = shared_from_this(), held](beast::error_code ec, std::size_t) {
                              if (ec || !self->keep_alive_) {
                                  self->Shutdown();
                                  return;
                              }
                              self->Read();
                          });
    }

    // Closes only the sending side, so the peer sees the end of the data; the socket itself closes
    // with the session.
    void Shutdown() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    Server::State* state_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool keep_alive_ = false;
};

}  // namespace

// Keeps one accept pending and renews it after each connection, allowed or not. Closing the
// acceptor in Stop arrives as an error and ends the chain.
void Server::State::Accept() {
    acceptor.async_accept([self = this](beast::error_code ec, tcp::socket socket) {
        if (ec) return;
        beast::error_code peer_error;
        const tcp::endpoint peer = socket.remote_endpoint(peer_error);
        // The lookup itself fails when the peer has already gone; that counts as a refusal too.
        if (peer_error || !self->options.peer_allowed(peer.address())) {
            self->Log("refused a connection from a peer that is not local");
            socket.close(peer_error);
        } else {
            std::make_shared<HttpSession>(std::move(socket), self)->Read();
        }
        self->Accept();
    });
}

Server::Server(ServerOptions options) : state_(std::make_unique<State>(std::move(options))) {}

Server::~Server() { Stop(); }

bool Server::Start() {
    beast::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), state_->options.port);
    state_->acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted program bind a fixed port while old connections still linger in TIME_WAIT.
    if (!ec) state_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) state_->acceptor.bind(endpoint, ec);
    if (!ec) state_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        state_->Log("cannot listen on 127.0.0.1: " + ec.message());
        return false;
    }
    // Asked of the bound socket, because with port 0 the system has only now picked one.
    state_->gate = std::make_unique<AccessGate>(state_->acceptor.local_endpoint().port());
    state_->work.emplace(state_->io.get_executor());
    state_->Accept();
    // Started last, when the gate, the work guard and the first accept are in place. It holds a
    // plain pointer to the state, so Stop must join it before the state goes.
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
    return true;
}

// Does nothing before Start or on a second call. It must not run on the server thread, which
// cannot join itself.
void Server::Stop() {
    if (!state_->thread.joinable()) return;
    // The acceptor and the sockets belong to the server thread, so they are closed there.
    asio::post(state_->io, [state = state_.get()] {
        beast::error_code ignored;
        state->acceptor.close(ignored);
        for (const auto& socket : state->sockets) socket->Close();
        state->sockets.clear();
        state->socket_count = 0;
        state->work.reset();
        // Handlers still waiting do not run after this; they are destroyed with the io_context.
        state->io.stop();
    });
    state_->thread.join();
}

unsigned short Server::port() const { return state_->gate ? state_->gate->port() : 0; }

// Valid only after Start has succeeded, as the gate does not exist before.
AccessGate& Server::gate() { return *state_->gate; }

// The sockets share the one constant snapshot. It is kept as the newest even when no page is
// connected.
void Server::Publish(std::shared_ptr<const Snapshot> snapshot) {
    asio::post(state_->io, [state = state_.get(), snapshot = std::move(snapshot)] {
        state->newest = snapshot;
        for (const auto& socket : state->sockets) socket->Publish(snapshot);
    });
}

// The handler holds the timer, which would otherwise be destroyed on return and cancel the wait.
// If the server stops first, the task never runs.
void Server::After(std::chrono::milliseconds delay, std::function<void()> task) {
    auto timer = std::make_shared<asio::steady_timer>(state_->io, delay);
    timer->async_wait([timer, task = std::move(task)](beast::error_code ec) {
        if (!ec) task();
    });
}

std::size_t Server::SocketCount() const { return state_->socket_count.load(); }

}  // namespace host
