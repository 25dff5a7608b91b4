// The client's HTTP transport against the real backend on loopback and a tiny scripted server.
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "client/net/http/http_client.h"
#include "testsupport/client/scripted_http_server.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::net {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

// Polls like a frame loop until `count` completions ran or a generous deadline passes.
void poll_until_delivered(HttpClient& client, std::size_t count = 1) {
    // The steady clock ignores changes to the wall clock, so the 60 seconds are a true upper bound
    // on a hanging test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t delivered = 0;
    while (delivered < count && std::chrono::steady_clock::now() < deadline) {
        // One poll may run several completions, so the returned numbers are summed instead of
        // counting calls.
        delivered += client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A failed ASSERT leaves only this helper; the calling test goes on to its own expectations,
    // which then fail on default results.
    ASSERT_EQ(delivered, count) << "completions did not arrive in time";
}

using testsupport::ScriptedServer;

// The field values hold characters that have a meaning in a form body, so a missing or doubled
// encoding shows up in the bytes the server received.
TEST(HttpClient, form_fields_go_in_order_with_the_form_content_type_and_the_bearer_header) {
    ScriptedServer server([](const auto&) { return std::pair<unsigned, std::string>{200, "{}"}; });
    HttpClient client;
    HttpResult result;
    client.post_form(
        server.url("/api/signup_api.php"), {{"name", "A&B"}, {"email", "a+b@x.io"}, {"password", "p w=%"}, {"type", "NORMAL"}},
        [&](const HttpResult& r) { result = r; }, "tok123");
    // The completion writes to `result` by reference, so the expectations on it make sense only
    // after this wait.
    poll_until_delivered(client);
    const auto seen = server.last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.content_type, "application/x-www-form-urlencoded");
    // "A&B" must become A%26B or the "&" would start a new field. A plus is sent as %2B because a
    // bare one reads as a space, and a space is sent as %20.
    EXPECT_EQ(seen.body, "name=A%26B&email=a%2Bb%40x.io&password=p%20w%3D%25&type=NORMAL");
    EXPECT_EQ(seen.authorization, "Bearer tok123");
    EXPECT_FALSE(result.network_error);
    EXPECT_EQ(result.status_code, 200);
}

TEST(HttpClient, get_sends_no_body_and_no_authorization_unless_asked) {
    ScriptedServer server([](const auto&) { return std::pair<unsigned, std::string>{200, "[]"}; });
    HttpClient client;
    // No token is passed here, in contrast to the form test above, and that is what the empty
    // authorization below checks.
    client.get(server.url("/api/tournament_list_api.php"), [](const HttpResult&) {});
    poll_until_delivered(client);
    const auto seen = server.last();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.body, "");
    EXPECT_EQ(seen.authorization, "");
}

TEST(HttpClient, error_statuses_and_bodies_that_are_not_json_are_results_not_network_errors) {
    struct Case {
        unsigned status;
        std::string body;
    };
    // Each case gets its own server and client, so nothing carries over from the previous status.
    // The 302 has to arrive as 302 with its own body, and the 204 with an empty one.
    for (const auto& c : std::vector<Case>{{500, "<html>Internal error</html>"},
                                           {200, "not json at all"},
                                           {204, ""},
                                           {201, "{\"status\":\"1\"}"},
                                           {302, "moved"}}) {
        // The script holds `c` by reference, which is fine because the server is destroyed at the
        // end of the same iteration.
        ScriptedServer server([&](const auto&) { return std::pair<unsigned, std::string>{c.status, c.body}; });
        HttpClient client;
        HttpResult result;
        client.post_form(server.url(), {{"a", "1"}}, [&](const HttpResult& r) { result = r; });
        poll_until_delivered(client);
        // The status is streamed into the message to tell which case of the loop failed.
        EXPECT_FALSE(result.network_error) << c.status;
        EXPECT_EQ(result.status_code, static_cast<long>(c.status));
        EXPECT_EQ(result.body, c.body);
    }
}

TEST(HttpClient, a_server_that_is_down_is_a_network_error_with_a_message) {
    std::string url;
    {
        boost::asio::io_context io;
        // Port 0 lets the system pick a free port. The acceptor closes at the end of this block,
        // which leaves an address where nobody listens.
        tcp::acceptor closed(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        // The port has to be read while the acceptor is still open, hence the string declared
        // outside the block.
        url = "http://127.0.0.1:" + std::to_string(closed.local_endpoint().port()) + "/api/login_api.php";
    }
    HttpClient client;
    HttpResult result;
    client.post_form(url, {{"email", "a"}}, [&](const HttpResult& r) { result = r; });
    poll_until_delivered(client);
    EXPECT_TRUE(result.network_error);
    EXPECT_FALSE(result.error_message.empty());
    // No HTTP answer came, so there is no status to report and the field is 0.
    EXPECT_EQ(result.status_code, 0);
}

TEST(HttpClient, tls_failure_is_a_network_error) {
    ScriptedServer plain([](const auto&) { return std::pair<unsigned, std::string>{200, "{}"}; });
    auto url = plain.url();
    url.replace(0, 4, "https");
    HttpClient client;
    HttpResult result;
    client.get(url, [&](const HttpResult& r) { result = r; });
    poll_until_delivered(client);
    EXPECT_TRUE(result.network_error);
}

// A fresh self-signed certificate for 127.0.0.1, as PEM texts: no trust store knows it.
std::pair<std::string, std::string> self_signed_certificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Both offsets are seconds from now: valid at once and for one hour, so the dates give no
    // reason for a refusal.
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    // This pointer belongs to the certificate and must not be freed; adding an entry to it edits
    // the certificate's subject in place.
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject, together with signing by its own key, is what makes the certificate
    // self-signed.
    X509_set_issuer_name(certificate, name);
    // Signing comes last because the signature covers the fields set above; changing one
    // afterwards would invalidate it.
    X509_sign(certificate, key, EVP_sha256());
    // Runs the given writer against a memory BIO and returns what it wrote as a string.
    const auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        // `data` points into the BIO's own buffer, so the text is copied out before BIO_free.
        const long size = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return text;
    };
    auto certificate_pem = pem([&](BIO* bio) { PEM_write_bio_X509(bio, certificate); });
    // No cipher is given, so the key is written unencrypted and the TLS context can load it
    // without a password.
    auto key_pem = pem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    // The certificate holds its own reference to the public key, so certificate and key are each
    // released once.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return {certificate_pem, key_pem};
}

TEST(HttpClient, a_certificate_no_authority_signed_is_a_network_error) {
    namespace ssl = boost::asio::ssl;
    const auto [certificate, key] = self_signed_certificate();
    ssl::context tls(ssl::context::tls_server);
    tls.use_certificate_chain(boost::asio::buffer(certificate));
    tls.use_private_key(boost::asio::buffer(key), ssl::context::pem);
    boost::asio::io_context io;
    // The acceptor listens from here on, so a client that connects before the thread reaches
    // accept() waits in the backlog instead of being refused.
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    std::thread server([&] {
        ssl::stream<tcp::socket> stream(io, tls);
        // With an error code the refused handshake is not thrown; an exception leaving the thread
        // function would end the whole test program.
        boost::system::error_code error;
        acceptor.accept(stream.next_layer(), error);
        stream.handshake(ssl::stream_base::server, error); // the client refuses here
    });
    HttpClient client;
    HttpResult result;
    client.get("https://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/",
               [&](const HttpResult& r) { result = r; });
    poll_until_delivered(client);
    // The thread uses `io`, `tls` and `acceptor` by reference, so it must finish before they go
    // out of scope.
    server.join();
    EXPECT_TRUE(result.network_error);
    // The text separates a refused certificate from other network errors, such as a failed
    // connection, which would also set the flag.
    EXPECT_NE(result.error_message.find("certificate"), std::string::npos) << result.error_message;
}

TEST(HttpClient, completions_run_only_inside_poll_on_the_polling_thread) {
    ScriptedServer server([](const auto&) { return std::pair<unsigned, std::string>{200, "{}"}; });
    HttpClient client;
    // A default id stands for no thread, so the comparison at the end cannot pass unless the
    // completion ran.
    std::thread::id ran_on;
    int runs = 0;
    client.get(server.url(), [&](const HttpResult&) {
        ran_on = std::this_thread::get_id();
        ++runs;
    });
    EXPECT_EQ(client.pending(), 1u);
    // Wait for the answer to reach the queue without polling: nothing runs meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A recorded method means the server has seen the request. The short sleep after the loop
    // gives the answer time to reach the client.
    while (server.last().method.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The answer has had time to arrive, yet the completion must still be waiting for poll().
    EXPECT_EQ(runs, 0);
    poll_until_delivered(client);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(client.pending(), 0u);
}

TEST(HttpClient, shutdown_with_a_transfer_in_flight_returns_and_drops_its_completion) {
    ScriptedServer silent([](const auto&) { return std::pair<unsigned, std::string>{0, ""}; });
    // Declared outside the client's block so that it outlives the client and a completion run
    // during destruction would still be noticed.
    bool ran = false;
    {
        HttpClient client;
        client.get(silent.url(), [&](const HttpResult&) { ran = true; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits until the request has reached the server, so that the client is destroyed with the
        // transfer under way and not before it began.
        while (silent.last().method.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_FALSE(ran);
}

TEST(HttpClient, talks_to_the_real_backend_with_its_session_token) {
    api::testing::ScratchDir scratch;
    api::testing::RunningBackend backend(api::testing::test_settings(scratch.path()));
    const std::string base = "http://127.0.0.1:" + std::to_string(backend.port()) + "/api/";
    HttpClient client;
    std::vector<nlohmann::json> answers;
    // A failed ASSERT returns from this lambda only and leaves `answers` one short; the size check
    // below stops the test before it indexes them.
    const auto keep = [&](const HttpResult& r) {
        ASSERT_FALSE(r.network_error) << r.error_message;
        answers.push_back(nlohmann::json::parse(r.body));
    };
    client.post_form(base + "signup_api.php",
                     {{"name", "Net"}, {"email", "net@x.io"}, {"password", "pw-secret"}, {"type", "NORMAL"}}, keep);
    // Login needs the account that signup creates, so the first answer is awaited before the
    // second request goes out.
    poll_until_delivered(client);
    client.post_form(base + "login_api.php", {{"email", "net@x.io"}, {"password", "pw-secret"}}, keep);
    poll_until_delivered(client);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]["data"]["status"], "1");
    // The conversion to std::string throws unless the field is a JSON string, so this also checks
    // that the id is sent as text.
    const std::string user = answers[1]["data"]["tbl_users_id"];
    const std::string token = answers[1]["data"]["session_token"];

    long refused_status = 0;
    nlohmann::json joined;
    nlohmann::json list;
    // Three requests are now under way together. Each completion fills its own variable, so the
    // order in which they finish does not matter.
    client.post_form(base + "joined_tournament_api.php", {{"tournament_id", "1"}, {"user_id", user}, {"name", "Net"}},
                     [&](const HttpResult& r) { refused_status = r.status_code; });
    client.post_form(
        base + "joined_tournament_api.php", {{"tournament_id", "1"}, {"user_id", user}, {"name", "Net"}},
        [&](const HttpResult& r) { joined = nlohmann::json::parse(r.body); }, token);
    client.get(base + "tournament_list_api.php", [&](const HttpResult& r) { list = nlohmann::json::parse(r.body); });
    poll_until_delivered(client, 3);
    // The refused request and the accepted one carry the same form; only the bearer token differs.
    EXPECT_EQ(refused_status, 401);
    EXPECT_EQ(joined["status"], "1");
    EXPECT_EQ(list["data"][0]["tournament_name"], "Asia Cup");
}

} // namespace
} // namespace wickspin::net
