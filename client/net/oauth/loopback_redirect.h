#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>

namespace wickspin::net {

// The one-shot redirect target of a browser flow on this device (RFC 8252, section 7.3): a
// listener on 127.0.0.1 at a port the system picks, waiting for the browser to come back to
// "/callback". It answers that one request with a page telling the player to return to the game,
// hands its query to `done` and stops listening. Other paths (a browser's icon request) get 404.
// Its handlers run where `io` is run or polled, which for the game is the main thread.
class LoopbackRedirect : public std::enable_shared_from_this<LoopbackRedirect> {
public:
    using Query = std::map<std::string, std::string>;
    // `done` gets the query, or nothing when `timeout` passed first. It is called at most once.
    using Done = std::function<void(std::optional<Query>)>;

    // Throws boost::system::system_error when no port can be had.
    static std::shared_ptr<LoopbackRedirect> Open(boost::asio::io_context& io, std::chrono::milliseconds timeout, Done done);
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    [[nodiscard]] const std::string& redirect_uri() const { return redirect_uri_; }
    // Stops listening without calling `done`.
    void Close();

private:
    struct State;
    explicit LoopbackRedirect(boost::asio::io_context& io, Done done);
    void Accept();
    void Finish(std::optional<Query> query);

    std::unique_ptr<State> state_;
    std::string redirect_uri_;
};

} // namespace wickspin::net
