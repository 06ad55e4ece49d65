// The page's server: HTTP and WebSocket over Boost.Beast on 127.0.0.1, on a thread of its own
// that never touches windows. Frames go out through each socket's outbox; input records come in
// checked and go to the callback.
#pragma once

#include "access.h"
#include "frames.h"
#include "input_record.h"

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace host {

// The answer to a request a route took: status, content type and body.
struct RouteReply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};
// Sends a route's reply; may be called once, from any thread.
using ReplyFunction = std::function<void(RouteReply)>;

struct ServerOptions {
    unsigned short port = 0;  // 0: any free port
    // Records that passed the checks, on the server thread.
    std::function<void(InputRecord)> on_input;
    // A line for the log: refusals and failures, never a token, cookie or typed text.
    std::function<void(const std::string&)> log;
    // Which peers may connect (loopback only by default).
    std::function<bool(const boost::asio::ip::address&)> peer_allowed = IsLoopbackPeer;
    // More routes (test builds): true when it took the request (method, target) and will reply.
    std::function<bool(const std::string& method, const std::string& target, ReplyFunction)> route;
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1 and starts the thread; false when the port cannot be had.
    bool Start();
    // Stops the thread and closes every socket.
    void Stop();
    unsigned short port() const;
    AccessGate& gate();

    // Hands the newest frames to every socket (any thread).
    void Publish(std::shared_ptr<const Snapshot> snapshot);
    // Runs task on the server thread after delay.
    void After(std::chrono::milliseconds delay, std::function<void()> task);
    // The number of open page sockets.
    std::size_t SocketCount() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace host
