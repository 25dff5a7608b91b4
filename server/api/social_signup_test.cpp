// The social sign-up against the stand-in provider over real HTTP: the backend verifies every
// access token with the provider's token inspection before it finds or creates an account.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "server/api/provider_token_verifier.h"
#include "testsupport/server/api_test_support.h"
#include "tools/idp/stand_in_provider.h"
#include "tools/idp/stand_in_server.h"

namespace wickspin::api::testing {
namespace {

const std::string path = "/spinwicket/api/signup_api.php";

class SocialSignup : public ::testing::TestWithParam<Engine> {
protected:
    idp::StandInProvider provider_{{{idp::kDemoAppId, idp::kDemoAppSecret}, {"other-app", "other-secret"}}};
    idp::StandInServer idp_{provider_, "127.0.0.1:0"};
    ScratchDir scratch_;
    std::unique_ptr<ScratchSchema> schema_;
    std::unique_ptr<RunningBackend> backend_;

    void SetUp() override { start(against(idp_.base_url() + "/v19.0")); }
    // Settings of a backend whose provider (the stand-in's application) is at `graph_url`.
    ApiSettings against(const std::string& graph_url) {
        auto settings = test_settings(scratch_.path());
        settings.social_app_id = kStandInAppId;
        settings.social_app_secret = idp::kDemoAppSecret;
        settings.social_graph_url = graph_url;
        return settings;
    }
    void start(ApiSettings settings) {
        backend_.reset();
        if (!place_database(GetParam(), settings, schema_)) GTEST_SKIP() << no_postgres_message;
        backend_ = std::make_unique<RunningBackend>(settings);
    }
    store::Store& store() { return backend_->server().store(); }
    // A token the provider issued, for whichever user, application and lifetime.
    std::string token(const std::string& user, const std::string& app = kStandInAppId, const std::string& expires_in = "3600") {
        return post_form(idp_.port(), "/_stand-in/tokens", {{"user_id", user}, {"app_id", app}, {"expires_in", expires_in}})
            .json()["access_token"];
    }
    nlohmann::json sign_up(const std::string& social_id, const std::string& access_token, unsigned expected_status = 200) {
        const auto answer =
            post_form(backend_->port(), path,
                      {{"name", "Anna"}, {"type", "SOCIAL"}, {"soacial_id", social_id}, {"access_token", access_token}});
        EXPECT_EQ(answer.status, expected_status);
        return answer.json();
    }
};

TEST_P(SocialSignup, a_verified_token_creates_the_one_account_of_its_social_id_and_finds_it_again) {
    // Counted before the first sign-up because the store may already hold accounts. Three sign-ups
    // of the same id follow, and the count may rise by one only.
    const auto before = store().list_accounts(100, 0).size();
    const auto first = sign_up("10001", token("10001"));
    EXPECT_EQ(first["Status"], "1");
    EXPECT_TRUE(first["Message"].is_string());
    ASSERT_TRUE(first["data"]["tbl_users_id"].is_string());
    EXPECT_EQ(first["data"]["soacial_id"], "10001");
    EXPECT_EQ(first["data"]["wallet_coins"], 1000);
    EXPECT_FALSE(first["data"]["session_token"].get<std::string>().empty());
    // Members in the order the game reads them.
    const auto body = post_form(backend_->port(), path,
                                {{"name", "Anna"}, {"type", "SOCIAL"}, {"soacial_id", "10001"}, {"access_token", token("10001")}})
                          .body;
    // Looked up in the raw body, because nlohmann::json sorts the keys of an object and the order
    // sent is lost once it is parsed.
    EXPECT_LT(body.find("\"Status\""), body.find("\"Message\"")) << body;
    EXPECT_LT(body.find("\"Message\""), body.find("\"data\"")) << body;

    const auto again = sign_up("10001", token("10001"));
    EXPECT_EQ(again["data"]["tbl_users_id"], first["data"]["tbl_users_id"]);
    EXPECT_NE(again["data"]["session_token"], first["data"]["session_token"]);
    EXPECT_EQ(store().list_accounts(100, 0).size(), before + 1);
    const auto account = store().find_account_by_social_id("10001");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->name, "Anna");
}

TEST_P(SocialSignup, a_token_that_is_not_the_providers_for_this_application_and_this_user_is_refused_with_nothing_created) {
    struct Case {
        const char* what;
        std::string access_token;
    };
    // Each token is presented for user 10001, so each case has one thing wrong: the issuer, the
    // application, the user or the lifetime.
    const std::vector<Case> cases{
        {"forged", "SI0123456789abcdef"},
        {"issued to another application", token("10001", "other-app")},
        {"issued for another user id", token("10002")},
        {"expired", token("10001", kStandInAppId, "-5")},
    };
    const auto before = store().list_accounts(100, 0).size();
    for (const auto& c : cases) {
        const auto answer = sign_up("10001", c.access_token);
        EXPECT_EQ(answer["Status"], "0") << c.what;
        EXPECT_TRUE(answer["Message"].is_string()) << c.what;
        EXPECT_TRUE(answer["data"].empty()) << c.what;
    }
    // The unchanged count below also covers an account made under another id, such as 10002, the
    // user one of the tokens was issued for.
    EXPECT_FALSE(store().find_account_by_social_id("10001"));
    EXPECT_EQ(store().list_accounts(100, 0).size(), before);
}

TEST_P(SocialSignup, a_backend_the_provider_does_not_recognise_or_cannot_reach_refuses_everyone) {
    auto settings = test_settings(scratch_.path());
    settings.social_app_id = kStandInAppId;
    settings.social_app_secret = "not-the-secret";
    settings.social_graph_url = idp_.base_url();
    start(settings);
    EXPECT_EQ(sign_up("10001", token("10001"))["Status"], "0");

    // The secret is put right again, so the unreachable address is the one reason left for the
    // second refusal.
    settings.social_app_secret = idp::kDemoAppSecret;
    settings.social_graph_url = "http://127.0.0.1:1"; // nothing listens there
    start(settings);
    EXPECT_EQ(sign_up("10001", token("10001"))["Status"], "0");
    EXPECT_FALSE(store().find_account_by_social_id("10001"));
}

// A provider that is down in one of two ways: it takes every connection and never answers (hangs),
// or it answers every request 503 at once (fails). It counts the calls it got.
class BrokenProvider {
public:
    enum class Mode { hangs, fails };
    explicit BrokenProvider(Mode mode) : mode_(mode) {
        acceptor_.listen();
        thread_ = std::thread([this] { serve(); });
    }
    ~BrokenProvider() { stop(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
    int calls() const { return calls_.load(); }
    // Closes every connection it holds: the calls waiting on it end at once.
    void stop() {
        if (stopped_.exchange(true)) return;
        boost::system::error_code ignored;
        // A connection of our own wakes the accept; then everything closes.
        boost::asio::ip::tcp::socket waker(io_);
        waker.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
        acceptor_.close(ignored); // later calls are refused at once
        std::lock_guard lock(mutex_);
        for (auto& held : held_) held.close(ignored);
    }

private:
    void serve() {
        while (!stopped_) {
            boost::asio::ip::tcp::socket socket(io_);
            boost::system::error_code error;
            acceptor_.accept(socket, error);
            if (error || stopped_) return;
            boost::asio::streambuf request;
            boost::asio::read_until(socket, request, "\r\n\r\n", error);
            ++calls_;
            if (mode_ == Mode::fails) {
                boost::asio::write(socket,
                                   boost::asio::buffer(std::string("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                                                   "Connection: close\r\n\r\n")),
                                   error);
                continue;
            }
            std::lock_guard lock(mutex_);
            held_.push_back(std::move(socket));
        }
    }

    Mode mode_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_{io_, {boost::asio::ip::make_address("127.0.0.1"), 0}};
    std::atomic<int> calls_{0};
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::vector<boost::asio::ip::tcp::socket> held_;
    std::thread thread_;
};

// Polls `done` (an event of other threads) for up to a minute.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The provider's token check waits on threads of its own, with room for few calls: while the
// provider hangs, social sign-ups past that room are refused at once and an e-mail sign-up and a
// sign-in answer as ever.
TEST_P(SocialSignup, a_provider_that_hangs_costs_only_social_logins) {
    BrokenProvider hanging(BrokenProvider::Mode::hangs);
    auto settings = against(hanging.url());
    settings.outside_workers = 2;
    settings.outside_calls = 3;
    settings.outside_timeout_ms = 10 * 60 * 1000; // hangs for the whole test
    start(settings);
    sign_up_and_in(backend_->port(), "Ema", "ema@x.io", "pass-word");

    constexpr int social_callers = 30;
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < social_callers; ++i) {
        callers.emplace_back([&] {
            const auto answer = post_form(backend_->port(), path,
                                          {{"name", "Anna"}, {"type", "SOCIAL"}, {"soacial_id", "10001"}, {"access_token", "t"}},
                                          std::nullopt, {"127.0.0.40", ""});
            if (answer.json()["Status"] == "0") ++refused;
            ++answered;
        });
    }
    // Two calls wait on the provider and one for a thread; every other is refused at once.
    ASSERT_TRUE(eventually([&] { return hanging.calls() == 2 && answered == social_callers - 3; }))
        << hanging.calls() << " calls, " << answered << " answered";

    const auto started = std::chrono::steady_clock::now();
    const auto signup = post_form(backend_->port(), "/api/signup_api.php",
                                  {{"name", "Ned"}, {"email", "ned@x.io"}, {"password", "pass-word"}, {"type", "NORMAL"}},
                                  std::nullopt, {"127.0.0.41", ""});
    const auto signup_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(signup.json()["data"]["status"], "1");
    EXPECT_EQ(
        post_form(backend_->port(), "/api/login_api.php", {{"email", "ema@x.io"}, {"password", "pass-word"}}).json()["status"],
        "1");
    EXPECT_EQ(answered.load(), social_callers - 3) << "the e-mail sign-up waited for no social one";
    std::cout << "e-mail sign-up while the provider hangs: " << signup_s << " s\n";

    hanging.stop();
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(refused.load(), social_callers);
    EXPECT_FALSE(store().find_account_by_social_id("10001"));
}

// After a few failures in a row the provider is left alone: social sign-ups are refused at once
// without calling it, until the circuit's time is up.
TEST_P(SocialSignup, a_provider_that_keeps_failing_is_not_called_again_for_a_while) {
    BrokenProvider failing(BrokenProvider::Mode::fails);
    auto settings = against(failing.url());
    settings.outside_failures_to_open = 3;
    settings.outside_open_ms = 10 * 60 * 1000;
    start(settings);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sign_up("10001", "t")["Status"], "0") << i;
    EXPECT_EQ(failing.calls(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, SocialSignup, ::testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& engine) { return engine_name(engine.param); });

TEST(ProviderTokenVerifier, talks_to_the_provider_over_https_or_to_a_stand_in_on_loopback_only) {
    // The loopback address followed by a further domain is an ordinary remote host, so comparing
    // only the start of the host would wrongly accept it. A private network address is not
    // loopback either.
    const std::vector<std::pair<std::string, bool>> urls{
        {"https://graph.facebook.com/v19.0", true}, {"http://127.0.0.1:7360", true},
        {"http://localhost:7360/", true},           {"http://[::1]:7360", true},
        {"http://graph.facebook.com", false},       {"http://10.0.0.1:80", false},
        {"http://127.0.0.1.example.com", false},    {"ftp://127.0.0.1", false},
    };
    // The constructor itself throws, so a bad address stops the backend's set-up rather than the
    // first sign-up.
    for (const auto& [url, accepted] : urls) {
        if (accepted) {
            EXPECT_NO_THROW(ProviderTokenVerifier({url, "app", "secret"})) << url;
        } else {
            EXPECT_THROW(ProviderTokenVerifier({url, "app", "secret"}), std::invalid_argument) << url;
        }
    }
}

} // namespace
} // namespace wickspin::api::testing
