#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace wickspin::api {

struct Mail {
    std::string to;
    std::string subject;
    std::string text; // may carry a secret link: never logged
};

// Sends the backend's e-mails. Throws std::runtime_error when the mail cannot be handed on.
class Mailer {
public:
    virtual ~Mailer() = default;
    virtual void send(const Mail& mail) = 0;
};

// Without an SMTP server: each mail becomes one file in a folder, and the log names the file.
class OutboxMailer final : public Mailer {
public:
    OutboxMailer(std::filesystem::path folder, std::string from);
    void send(const Mail& mail) override;

private:
    std::filesystem::path folder_;
    std::string from_;
};

// Hands mails to an SMTP server through libcurl (smtp:// with STARTTLS when offered, or smtps://).
class SmtpMailer final : public Mailer {
public:
    SmtpMailer(std::string url, std::string from, std::string user, std::string password);
    void send(const Mail& mail) override;

private:
    std::string url_;
    std::string from_;
    std::string user_;
    std::string password_;
};

// The message as RFC 5322 text, shared by both mailers.
std::string format_mail(const std::string& from, const Mail& mail);

} // namespace wickspin::api
