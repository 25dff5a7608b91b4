// The pieces of a desktop browser login: proof keys, query texts and the loopback redirect.
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "client/net/oauth/loopback_redirect.h"
#include "client/net/oauth/pkce.h"
#include "client/net/oauth/url_query.h"

namespace wickspin::net {
namespace {

namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

TEST(Pkce, challenge_is_the_s256_of_the_verifier_and_every_verifier_is_new) {
    // The worked example of RFC 7636, appendix B.
    EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const auto first = MakePkce();
    const auto second = MakePkce();
    // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters without padding.
    EXPECT_EQ(first.verifier.size(), 43U);
    EXPECT_NE(first.verifier, second.verifier);
    EXPECT_EQ(first.challenge, PkceChallenge(first.verifier));
    // The URL-safe alphabet has '-' and '_' in place of '+' and '/', and no '=' padding, so the
    // verifier needs no escaping in a query.
    EXPECT_EQ(first.verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(RandomState(), RandomState());
}

TEST(UrlQuery, encodes_and_decodes_every_byte) {
    const QueryFields fields{{"message", "Hey! Come & play = fun?"}, {"empty", ""}, {"u", "http://127.0.0.1:5/callback"}};
    const auto text = EncodeQuery(fields);
    // An empty value keeps its name and '=', so the field survives the way back through
    // ParseQuery.
    EXPECT_EQ(text, "message=Hey%21%20Come%20%26%20play%20%3D%20fun%3F&empty=&u=http%3A%2F%2F127.0.0.1%3A5%2Fcallback");
    const auto back = ParseQuery(text);
    for (const auto& [name, value] : fields) EXPECT_EQ(back.at(name), value);
    // The '+' decodes to a space, and the later a=3 does not replace the value already stored.
    EXPECT_EQ(ParseQuery("a=1+2&a=3&b&%zz=%4")["a"], "1 2") << "the first of a repeated name wins";
    EXPECT_EQ(ParseQuery("a=1+2&a=3&b&%zz=%4")["%zz"], "%4") << "a broken escape stays as it is";
    EXPECT_EQ(WithQuery("http://x/p", {{"a", "b"}}), "http://x/p?a=b");
    // A URL that already has a query is continued with '&'; a second '?' would become part of the
    // value of k.
    EXPECT_EQ(WithQuery("http://x/p?k=v", {{"a", "b"}}), "http://x/p?k=v&a=b");
}

TEST(UrlQuery, tokens_travel_over_https_or_to_this_machine_only) {
    for (const char* safe :
         {"https://graph.facebook.com/v19.0", "http://127.0.0.1:7360", "http://localhost/x", "http://[::1]:5"}) {
        EXPECT_TRUE(IsSafeForTokens(safe)) << safe;
    }
    // The second entry begins like the loopback address but names another host, so comparing only
    // the start of the text would let it through. The ftp entry shows that a loopback host does
    // not excuse another scheme.
    for (const char* unsafe : {"http://graph.facebook.com", "http://127.0.0.1.evil.example/", "ftp://127.0.0.1", ""}) {
        EXPECT_FALSE(IsSafeForTokens(unsafe)) << unsafe;
    }
}

// A browser's visit to the loopback listener, on a thread of its own.
std::pair<unsigned, std::string> Visit(const std::string& uri, const std::string& target) {
    const auto port = uri.substr(std::string("http://127.0.0.1:").size(), uri.find('/', 17) - 17);
    boost::asio::io_context io;
    tcp::socket socket(io);
    // Throws boost::system::system_error when nobody listens, which the one-shot check below
    // relies on.
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port))});
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return {response.result_int(), response.body()};
}

struct Redirect : ::testing::Test {
    boost::asio::io_context io;
    // The outer optional tells whether the callback ran at all, the inner one whether it brought a
    // query or a time-out.
    std::optional<std::optional<LoopbackRedirect::Query>> outcome;
    int calls = 0;
    std::shared_ptr<LoopbackRedirect> Open(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return LoopbackRedirect::Open(io, timeout, [this](std::optional<LoopbackRedirect::Query> query) {
            ++calls;
            outcome = std::move(query);
        });
    }
    // Runs the listener until the visit has its answer.
    std::pair<unsigned, std::string> Browse(const std::string& uri, const std::string& target) {
        std::pair<unsigned, std::string> answer;
        std::atomic<bool> done = false;
        // Visit blocks until its answer arrives, so it needs its own thread while this one runs
        // the listener's handlers. The answer is written before the atomic flag is set, so it is
        // complete once the loop sees the flag.
        std::jthread browser([&] {
            answer = Visit(uri, target);
            done = true;
        });
        while (!done) io.run_for(std::chrono::milliseconds(5));
        return answer;
    }
};

TEST_F(Redirect, listens_on_loopback_answers_the_callback_once_and_ignores_other_paths) {
    auto redirect = Open();
    ASSERT_EQ(redirect->redirect_uri().rfind("http://127.0.0.1:", 0), 0U);
    EXPECT_EQ(redirect->redirect_uri().substr(redirect->redirect_uri().rfind('/')), "/callback");
    // The listener must survive this visit, because the next one goes to the same port.
    EXPECT_EQ(Browse(redirect->redirect_uri(), "/favicon.ico").first, 404U);
    EXPECT_EQ(calls, 0);
    const auto [status, page] = Browse(redirect->redirect_uri(), "/callback?code=abc%2Fd&state=s+1");
    EXPECT_EQ(status, 200U);
    EXPECT_NE(page.find("go back to the game"), std::string::npos);
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(outcome->has_value());
    // Both kinds of escape are decoded on the way: %2F to '/' here, and '+' to a space in the
    // state.
    EXPECT_EQ(outcome->value().at("code"), "abc/d");
    EXPECT_EQ(outcome->value().at("state"), "s 1");
    // One-shot: nothing listens there any more.
    EXPECT_THROW(Visit(redirect->redirect_uri(), "/callback?code=again"), boost::system::system_error);
    EXPECT_EQ(calls, 1);
}

TEST_F(Redirect, a_page_left_open_ends_the_wait_with_nothing_and_a_closed_one_calls_nobody) {
    auto redirect = Open(std::chrono::milliseconds(20));
    // Returns well before five seconds: after the 20 ms time-out the listener is closed and io has
    // no work left.
    io.run_for(std::chrono::seconds(5));
    ASSERT_EQ(calls, 1);
    EXPECT_FALSE(outcome->has_value());

    auto closed = Open();
    closed->Close();
    // The run above ended for lack of work, which leaves io stopped. Without restart the next
    // run_for would return at once, and the aborted handlers of the closed redirect would never
    // get their chance to call back.
    io.restart();
    io.run_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace wickspin::net
