// The two mailers: SMTP through libcurl to a scripted SMTP peer on loopback, and the outbox folder.
#include <fstream>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "server/api/mailer.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::api {
namespace {

using tcp = boost::asio::ip::tcp;

// Speaks just enough SMTP for one message and keeps what it was sent.
class ScriptedSmtpPeer {
public:
    // Port 0 lets the system choose a free port. The acceptor is already listening when the
    // constructor returns, so a client can connect even before serve() reaches accept.
    ScriptedSmtpPeer() : acceptor_(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
        // Started in the body, once all members exist, because serve() writes transcript_, which
        // is declared after thread_.
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedSmtpPeer() {
        // Not joinable means transcript() has already waited for the thread.
        if (!thread_.joinable()) return;
        // The mailer never came: a throw-away connection ends the blocking accept.
        boost::system::error_code ignored;
        tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ignored);
        // Closing makes the peer's next read fail, so hear() returns empty text and serve() leaves
        // its loop; the join below can then finish.
        poke.close();
        thread_.join();
    }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
    // Waits for serve() to end, so nothing writes transcript_ while it is copied. Call it once,
    // and only after a client has connected: a second join would throw, and without a client it
    // would block.
    std::string transcript() {
        thread_.join();
        return transcript_;
    }

private:
    void serve() {
        tcp::socket socket(io_);
        boost::system::error_code accept_error;
        acceptor_.accept(socket, accept_error);
        if (accept_error) return;
        boost::asio::streambuf input;
        const auto say = [&](const std::string& line) {
            boost::system::error_code ignored;
            boost::asio::write(socket, boost::asio::buffer(line + "\r\n"), ignored);
        };
        const auto hear = [&](const std::string& until) {
            boost::system::error_code error;
            // read_until may read past the delimiter. Only size bytes are taken, and the rest
            // stays in input for the next call. On an error size is 0, so the text is empty.
            const auto size = boost::asio::read_until(socket, input, until, error);
            std::string text(boost::asio::buffers_begin(input.data()), boost::asio::buffers_begin(input.data()) + size);
            input.consume(size);
            transcript_ += text;
            return text;
        };
        say("220 peer ESMTP");
        for (;;) {
            const auto line = hear("\r\n");
            if (line.empty() || line.starts_with("QUIT")) {
                say("221 bye");
                return;
            }
            if (line.starts_with("EHLO") || line.starts_with("HELO")) {
                // A single greeting line lists no extensions, so the client sees no offer of
                // STARTTLS or login and goes straight on to the mail.
                say("250 peer");
            } else if (line.starts_with("DATA")) {
                say("354 go on");
                // The message ends at a line holding a single dot. Reading up to it in one go
                // keeps body lines from being taken for commands.
                hear("\r\n.\r\n");
                say("250 queued");
            } else {
                // MAIL FROM and RCPT TO end up here; the transcript keeps them for the test to
                // check.
                say("250 ok");
            }
        }
    }

    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::string transcript_;
};

TEST(Mailer, smtp_hands_the_mail_to_the_server_with_headers_that_outside_text_cannot_extend) {
    ScriptedSmtpPeer peer;
    SmtpMailer mailer(peer.url(), "Wickspin <no-reply@wickspin.test>", "", "");
    // The subject carries a line break followed by what would be a second header, had the break
    // survived.
    mailer.send({"player@x.io", "Confirm\r\nBcc: thief@x.io", "open http://host/confirm?secret=abc"});
    const auto transcript = peer.transcript();
    EXPECT_NE(transcript.find("MAIL FROM:<no-reply@wickspin.test>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("RCPT TO:<player@x.io>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("To: player@x.io\r\n"), std::string::npos);
    EXPECT_NE(transcript.find("Subject: ConfirmBcc: thief@x.io\r\n"), std::string::npos); // one header, not two
    // The words may stay inside the subject, but no line may begin with them.
    EXPECT_EQ(transcript.find("\r\nBcc:"), std::string::npos);
    EXPECT_NE(transcript.find("secret=abc"), std::string::npos);
}

TEST(Mailer, smtp_failure_is_an_error_the_caller_sees) {
    std::string url;
    {
        // The acceptor claims a free port and releases it at the end of the block, so the mailer
        // connects to a port where nothing listens.
        boost::asio::io_context io;
        tcp::acceptor closed(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        url = "smtp://127.0.0.1:" + std::to_string(closed.local_endpoint().port());
    }
    SmtpMailer mailer(url, "a@b.c", "", "");
    EXPECT_THROW(mailer.send({"player@x.io", "s", "t"}), std::runtime_error);
}

TEST(Mailer, outbox_writes_one_private_file_per_mail) {
    testing::ScratchDir scratch;
    OutboxMailer mailer(scratch.path() / "outbox", "a@b.c");
    mailer.send({"p@x.io", "one", "first"});
    mailer.send({"p@x.io", "two", "second"});
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path() / "outbox")) files.push_back(entry.path());
    // Two files also show that the second mail did not overwrite the first.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        // The mask keeps only the read, write and execute bits of owner, group and others, so
        // special mode bits do not affect the comparison.
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

} // namespace
} // namespace wickspin::api
