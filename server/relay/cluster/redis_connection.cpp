/*
 * Keeps one hiredis context connected to Redis and runs its socket waits on an asio strand.
 * connect() creates the context, gives it a Watch for read and write readiness and queues AUTH and
 * the connecting hook's commands; from then on the Watch's finished waits drive hiredis, which
 * calls on_reply, on_connect and on_disconnect. A failed or lost connection clears context_ and
 * arms the retry timer, which leads back to connect(). The connection's mutable state is unguarded
 * apart from the atomic up_, so work from outside enters through a dispatch to the strand.
 */
#include "server/relay/cluster/redis_connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <spdlog/spdlog.h>

#include "server/common/terminal_text.h"

namespace wickspin::relay::cluster {

namespace asio = boost::asio;

namespace {

constexpr auto longest_retry_delay = std::chrono::milliseconds(2000);

// hiredis passes a null reply when the context goes away with the command still pending, so null
// becomes an error and not Nil. Arrays are copied recursively: an array of "a" and nil gives an
// Array holding a Text and a Nil. Types without a case stay Nil, the default kind.
RedisReply copy_of(const redisReply* reply) {
    RedisReply copy;
    if (reply == nullptr) return RedisReply::error("the connection to Redis was lost");
    switch (reply->type) {
    case REDIS_REPLY_INTEGER:
        copy.kind = RedisReply::Kind::Integer;
        copy.integer = reply->integer;
        break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
    case REDIS_REPLY_ERROR:
        copy.kind = reply->type == REDIS_REPLY_STRING   ? RedisReply::Kind::Text
                    : reply->type == REDIS_REPLY_STATUS ? RedisReply::Kind::Status
                                                        : RedisReply::Kind::Error;
        copy.text.assign(reply->str, reply->len);
        break;
    case REDIS_REPLY_ARRAY:
        copy.kind = RedisReply::Kind::Array;
        for (std::size_t i = 0; i < reply->elements; ++i) copy.elements.push_back(copy_of(reply->element[i]));
        break;
    default:
        break;
    }
    return copy;
}

// Takes back the callback that send() put on the heap, so it is destroyed once it has run. The
// reply is copied because hiredis frees its own after this function returns.
void on_reply(redisAsyncContext*, void* reply, void* privdata) {
    const std::unique_ptr<RedisConnection::Callback> callback(static_cast<RedisConnection::Callback*>(privdata));
    if (*callback) (*callback)(copy_of(static_cast<const redisReply*>(reply)));
}

} // namespace

// The socket of one hiredis context as asio sees it. hiredis says when it wants to read or write;
// a wait is kept in flight while it does, and its end hands the socket back to hiredis. The
// descriptor is hiredis's own: it is released, never closed, here.
struct RedisConnection::Watch : std::enable_shared_from_this<Watch> {
    Watch(Strand& strand, redisAsyncContext* of) : descriptor(strand, of->c.fd), context(of) {}
    ~Watch() {
        // A null context means that cleanup() has released the descriptor already. Otherwise it
        // must be released here, or the descriptor's destructor would close a socket that hiredis
        // owns.
        if (context != nullptr) descriptor.release();
    }

    // Keeps at most one wait in flight for each direction, however often hiredis asks. Switching
    // off does not cancel the wait: its handler finds the flag down and does nothing, and
    // switching on again before then reuses the same wait.
    void want(asio::posix::descriptor_base::wait_type type, bool on) {
        auto& [wanted, waiting] = type == asio::posix::descriptor_base::wait_read ? reading : writing;
        wanted = on;
        if (!on || waiting || context == nullptr) return;
        waiting = true;
        descriptor.async_wait(type, [self = shared_from_this(), type](const boost::system::error_code& error) {
            auto& [still_wanted, still_waiting] = type == asio::posix::descriptor_base::wait_read ? self->reading : self->writing;
            // Cleared before hiredis is entered, because hiredis may ask for the same direction
            // again from inside the call. That request then starts the new wait, and the want() at
            // the end of this handler finds it in flight and adds no second one.
            still_waiting = false;
            if (error || self->context == nullptr || !still_wanted) return;
            if (type == asio::posix::descriptor_base::wait_read) {
                redisAsyncHandleRead(self->context);
            } else {
                redisAsyncHandleWrite(self->context);
            }
            // hiredis may have freed the context meanwhile (cleanup() then cleared it).
            if (self->context != nullptr) self->want(type, still_wanted);
        });
    }
    // hiredis closes the socket right after this: asio lets go of it first, so that it never
    // touches a number the system may hand out again.
    void cleanup() {
        context = nullptr;
        // Only the wanted flags are cleared. A wait still in flight holds the Watch alive and
        // lowers its own flag when its handler runs.
        reading.first = writing.first = false;
        descriptor.release();
    }

    asio::posix::stream_descriptor descriptor;
    redisAsyncContext* context;
    std::pair<bool, bool> reading{false, false}; // wanted, wait in flight
    std::pair<bool, bool> writing{false, false};
};

namespace {
// hiredis holds only a weak pointer to the Watch, so a request that comes after the Watch is gone
// does nothing.
void want(void* data, asio::posix::descriptor_base::wait_type type, bool on) {
    if (auto watch = static_cast<std::weak_ptr<RedisConnection::Watch>*>(data)->lock()) watch->want(type, on);
}
} // namespace

RedisConnection::RedisConnection(asio::io_context& io, server::RedisAddress address)
    : strand_(asio::make_strand(io)), address_(std::move(address)), retry_timer_(strand_) {}

RedisConnection::~RedisConnection() {
    if (context_ != nullptr) {
        // Freeing the context runs the callbacks of pending commands with a null reply and may
        // call on_disconnect. With data cleared, on_disconnect returns at once and does not touch
        // an object that is being destroyed.
        context_->data = nullptr;
        redisAsyncFree(context_);
    }
}

// The hook is stored without going through the strand, so it has to be set before start().
void RedisConnection::on_connecting(std::function<void()> hook) { connecting_hook_ = std::move(hook); }

void RedisConnection::start() {
    asio::dispatch(strand_, [self = shared_from_this()] { self->connect(); });
}

void RedisConnection::connect() {
    if (stopping_) return;
    // A socket path takes precedence over host and port. The call only begins the connection; its
    // outcome arrives later in on_connect.
    auto* context = address_.socket_path.empty() ? redisAsyncConnect(address_.host.c_str(), address_.port)
                                                 : redisAsyncConnectUnix(address_.socket_path.c_str());
    // A null context means it could not be allocated; one with err set still has to be freed,
    // after its message is logged. logged_down_ keeps repeated failures of one outage to a single
    // warning.
    if (context == nullptr || context->err != 0) {
        if (!logged_down_) {
            spdlog::warn("relay event=redis_down error={}", server::log_value(context ? context->errstr : "out of memory"));
            logged_down_ = true;
        }
        if (context != nullptr) redisAsyncFree(context);
        return retry_later();
    }
    // Set before the connection is established because send() needs it: hiredis queues commands
    // given meanwhile and writes them once connected. up_ stays false until on_connect.
    context_ = context;
    context->data = this;
    watch_ = std::make_shared<Watch>(strand_, context);
    // This heap-allocated weak pointer belongs to the context; the cleanup hook below deletes it.
    context->ev.data = new std::weak_ptr<Watch>(watch_);
    context->ev.addRead = [](void* data) { want(data, asio::posix::descriptor_base::wait_read, true); };
    context->ev.delRead = [](void* data) { want(data, asio::posix::descriptor_base::wait_read, false); };
    context->ev.addWrite = [](void* data) { want(data, asio::posix::descriptor_base::wait_write, true); };
    context->ev.delWrite = [](void* data) { want(data, asio::posix::descriptor_base::wait_write, false); };
    context->ev.cleanup = [](void* data) {
        const std::unique_ptr<std::weak_ptr<Watch>> owned(static_cast<std::weak_ptr<Watch>*>(data));
        if (auto watch = owned->lock()) watch->cleanup();
    };
    // The ev hooks must be in place by now, because setting the connect callback makes hiredis ask
    // for a write wait, which is how it notices that the connection is established.
    redisAsyncSetConnectCallback(context, &RedisConnection::on_connect);
    redisAsyncSetDisconnectCallback(context, &RedisConnection::on_disconnect);
    if (!address_.password.empty()) authenticate();
    if (connecting_hook_) connecting_hook_();
}

// Said first on every connection, so that Redis knows the node before any other command.
void RedisConnection::authenticate() {
    std::vector<std::string> auth{"AUTH"};
    if (!address_.user.empty()) auth.push_back(address_.user);
    auth.push_back(address_.password);
    send(std::move(auth), [](const RedisReply& reply) {
        // Redis's answer names no password; the commands after it are refused and /healthz says so.
        if (reply.is_error()) spdlog::error("relay event=redis_refused during=auth error={}", server::log_value(reply.text));
    });
}

void RedisConnection::on_connect(const redisAsyncContext* context, int status) {
    auto* self = static_cast<RedisConnection*>(context->data);
    if (self == nullptr) return;
    if (status != REDIS_OK) {
        // hiredis frees the context after this callback.
        self->context_ = nullptr;
        if (!self->logged_down_) {
            spdlog::warn("relay event=redis_down error={}", server::log_value(context->errstr));
            self->logged_down_ = true;
        }
        return self->retry_later();
    }
    self->up_ = true;
    self->retry_delay_ = std::chrono::milliseconds(100);
    spdlog::info("relay event=redis_up");
    self->logged_down_ = false;
}

void RedisConnection::on_disconnect(const redisAsyncContext* context, int status) {
    auto* self = static_cast<RedisConnection*>(context->data);
    if (self == nullptr) return;
    self->context_ = nullptr;
    self->up_ = false;
    // After stop() the disconnect was asked for, so it is neither logged as a loss nor followed by
    // a retry.
    if (self->stopping_) return;
    spdlog::warn("relay event=redis_down error={}", server::log_value(status == REDIS_OK ? "closed" : context->errstr));
    self->logged_down_ = true;
    self->retry_later();
}

void RedisConnection::retry_later() {
    if (stopping_) return;
    retry_timer_.expires_after(retry_delay_);
    // Doubles for the next attempt, so waits in a row are 100, 200, 400, 800, 1600 and then 2000
    // ms. on_connect sets it back to 100 ms.
    retry_delay_ = std::min(retry_delay_ * 2, longest_retry_delay);
    // The weak pointer lets the connection be destroyed while a retry is pending. A cancelled
    // timer reports an error and connects nothing.
    retry_timer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        if (auto self = weak.lock(); self && !error) self->connect();
    });
}

void RedisConnection::command(std::vector<std::string> arguments, Callback callback) {
    asio::dispatch(strand_,
                   [self = shared_from_this(), arguments = std::move(arguments), callback = std::move(callback)]() mutable {
                       self->send(std::move(arguments), std::move(callback));
                   });
}

void RedisConnection::send(std::vector<std::string> arguments, Callback callback) {
    if (context_ == nullptr || stopping_) {
        if (callback) callback(RedisReply::error("Redis is not reachable"));
        return;
    }
    // argv points into arguments, which must stay alive until the call below returns; hiredis has
    // by then copied the command into its output buffer. Explicit lengths let an argument contain
    // zero bytes.
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& argument : arguments) {
        argv.push_back(argument.data());
        lengths.push_back(argument.size());
    }
    // Ownership passes to on_reply if hiredis accepts the command. If it refuses, on_reply will
    // not run for it, so the callback is taken back and answered below.
    auto* owned = new Callback(std::move(callback));
    if (redisAsyncCommandArgv(context_, &on_reply, owned, static_cast<int>(argv.size()), argv.data(), lengths.data()) !=
        REDIS_OK) {
        const std::unique_ptr<Callback> refused(owned);
        if (*refused) (*refused)(RedisReply::error("Redis refused the command"));
    }
}

void RedisConnection::stop() {
    asio::dispatch(strand_, [self = shared_from_this()] {
        // Set before the disconnect, which can finish at once when no reply is pending and then
        // calls on_disconnect, where the flag is read.
        self->stopping_ = true;
        self->retry_timer_.cancel();
        if (self->context_ != nullptr) redisAsyncDisconnect(self->context_);
    });
}

} // namespace wickspin::relay::cluster
