/*
 * Keeps a background thread listening on a PostgreSQL channel and calls `changed_` on that thread
 * whenever data may have changed. run() repeats listen_once(), which connects and waits for
 * notices, and pause(), which spaces out the retries. Both wait on the same eventfd, so the
 * destructor can end either at once.
 */
#include "server/store/postgres_change_listener.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <poll.h>
#include <pqxx/pqxx>
#include <spdlog/spdlog.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "server/common/terminal_text.h"
#include "server/store/postgres_connection.h"

namespace wickspin::store {

namespace {

constexpr int first_pause_ms = 100;
constexpr int longest_pause_ms = 5000;

// Calls back for the notices of one schema on the channel.
class SchemaNotices final : public pqxx::notification_receiver {
public:
    SchemaNotices(pqxx::connection_base& connection, const std::string& channel, std::string schema,
                  const ChangeCallback& changed)
        : pqxx::notification_receiver(connection, channel), schema_(std::move(schema)), changed_(changed) {}
    void operator()(const std::string& payload, int /*backend_pid*/) override {
        if (payload == schema_) changed_();
    }

private:
    std::string schema_;
    const ChangeCallback& changed_;
};

} // namespace

PostgresChangeListener::PostgresChangeListener(std::string url, std::string channel, ChangeCallback changed)
    : url_(std::move(url)), channel_(std::move(channel)), changed_(std::move(changed)) {
    // The eventfd must exist before the thread starts to poll it. Nothing reads it, so after the
    // destructor's one write it stays readable and ends later waits too.
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { run(); });
}

PostgresChangeListener::~PostgresChangeListener() {
    // The flag is set before the write so that the woken thread sees it. The descriptor is closed
    // only after the join, when nobody polls it.
    stopping_ = true;
    const std::uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
    thread_.join();
    close(wake_fd_);
}

void PostgresChangeListener::run() {
    int pause_ms = first_pause_ms;
    while (!stopping_) {
        try {
            listen_once();
        } catch (const std::exception& error) {
            // The exchange logs a loss once: failed retries find `heard_` already false and stay
            // quiet.
            if (heard_.exchange(false)) {
                spdlog::warn("store event=notices_lost channel={} reason={}", channel_,
                             server::log_value(describe_postgres_error(error)));
            }
            changed_();
        }
        if (!pause(pause_ms)) break;
        // Doubles from 100 to 200, 400 and so on up to 3200, then stays at 5000.
        pause_ms = std::min(pause_ms * 2, longest_pause_ms);
    }
    heard_ = false;
}

void PostgresChangeListener::listen_once() {
    pqxx::connection connection(postgres_connect_string(url_));
    const std::string schema = pqxx::nontransaction(connection).exec("SELECT current_schema()").at(0).at(0).c_str();
    // Listening starts before the `changed_` call below, so a change committed in between still
    // arrives as a notice.
    SchemaNotices notices(connection, channel_, schema, changed_); // LISTEN, from now on
    // Whatever changed before this point reached no listener of ours.
    changed_();
    heard_ = true;
    spdlog::info("store event=listening channel={}", channel_);
    while (!stopping_) {
        std::array<pollfd, 2> waits{pollfd{connection.sock(), POLLIN, 0}, pollfd{wake_fd_, POLLIN, 0}};
        // An interrupted poll leaves both revents at the 0 set above, so the loop just waits
        // again.
        if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (waits[1].revents != 0) return;
        if (waits[0].revents != 0) connection.get_notifs(); // throws once the connection is gone
        if (!connection.is_open()) throw pqxx::broken_connection("the notices' connection closed");
    }
}

bool PostgresChangeListener::pause(int milliseconds) {
    pollfd wait{wake_fd_, POLLIN, 0};
    // The result is ignored: timeout, wake-up or signal, only `stopping_` decides the answer.
    poll(&wait, 1, milliseconds);
    return !stopping_;
}

} // namespace wickspin::store
