#include "tools/idp/stand_in_server.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <sys/socket.h>

namespace wickspin::idp {

namespace {
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

tcp::endpoint Parse(const std::string& listen) {
    // The last colon parts host and port, so an IPv6 host keeps its own: "[::1]:0" gives "::1" and
    // port 0. The host must be a numeric address, as make_address resolves no names.
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("the address needs HOST:PORT: " + listen);
    auto host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    return {boost::asio::ip::make_address(host), static_cast<unsigned short>(std::stoi(listen.substr(colon + 1)))};
}

void Converse(tcp::socket& socket, StandInProvider& provider) {
    // A browser that goes quiet is let go after a while.
    timeval idle{30, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(64 * 1024);
        beast::error_code error;
        http::read(socket, buffer, parser, error);
        if (error) return;
        const auto& request = parser.get();
        // A page's script (the browser build's login) calls the token endpoint and the Graph API from
        // another origin: the stand-in lets any page read them, as the real service does, and
        // answers their preflights. Its own pages are not shared.
        const bool for_scripts = request.target().rfind("/dialog", 0) != 0;
        if (request.method() == http::verb::options) {
            http::response<http::string_body> preflight(http::status::no_content, request.version());
            preflight.set(http::field::access_control_allow_origin, "*");
            preflight.set(http::field::access_control_allow_methods, "GET, POST");
            preflight.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
            preflight.keep_alive(request.keep_alive());
            preflight.prepare_payload();
            http::write(socket, preflight, error);
            if (error || !preflight.keep_alive()) return;
            continue;
        }
        Response answer;
        try {
            answer = provider.Handle({std::string(request.method_string()), std::string(request.target()),
                                      std::string(request[http::field::content_type]),
                                      std::string(request[http::field::authorization]), request.body()});
        } catch (const std::exception& failure) {
            answer = {500, "text/plain", std::string("stand-in failure: ") + failure.what(), {}};
        }
        http::response<http::string_body> response(static_cast<http::status>(answer.status), request.version());
        response.set(http::field::content_type, answer.content_type);
        response.set(http::field::cache_control, "no-store");
        if (for_scripts) response.set(http::field::access_control_allow_origin, "*");
        if (!answer.location.empty()) response.set(http::field::location, answer.location);
        response.body() = std::move(answer.body);
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        http::write(socket, response, error);
        if (error || !response.keep_alive()) return;
    }
}
} // namespace

// The acceptor is bound before the thread starts, so address() knows the real port at once.
StandInServer::StandInServer(StandInProvider& provider, const std::string& listen)
    : provider_(provider), acceptor_(io_, Parse(listen)) {
    thread_ = std::thread([this] { Serve(); });
}

StandInServer::~StandInServer() {
    stopping_ = true;
    // A throw-away connection wakes the blocking accept.
    boost::system::error_code ignored;
    tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ignored);
    // After the join no new connection can enter open_.
    thread_.join();
    std::unique_lock lock(mutex_);
    // Shutdown wakes a blocked read but leaves closing to the thread that owns the socket.
    for (const int socket : open_) ::shutdown(socket, SHUT_RDWR);
    idle_.wait(lock, [this] { return open_.empty(); });
}

std::string StandInServer::address() const {
    const auto bound = acceptor_.local_endpoint();
    const auto host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    return host + ":" + std::to_string(bound.port());
}

void StandInServer::Serve() {
    while (!stopping_) {
        tcp::socket socket(io_);
        boost::system::error_code error;
        acceptor_.accept(socket, error);
        if (stopping_) break;
        if (error) continue;
        // Read before the move below, which empties this socket.
        const int handle = socket.native_handle();
        {
            std::lock_guard lock(mutex_);
            open_.insert(handle);
        }
        std::thread([socket = std::move(socket), handle, this]() mutable {
            Converse(socket, provider_);
            // Closed while held, so the number is not handed to a new connection before it is forgotten.
            std::lock_guard lock(mutex_);
            boost::system::error_code ignored;
            socket.close(ignored);
            open_.erase(handle);
            // Notifying under the lock keeps the destructor from finishing while idle_ is in use.
            idle_.notify_all();
        }).detach();
    }
}

} // namespace wickspin::idp
