/*
 * Formats a plain-text mail and delivers it either as a file in an outbox folder or over SMTP
 * through libcurl. Both send() methods build the message with format_mail(), block until the mail
 * is handed over, and throw when that fails, so a log line appears only after success.
 */
#include "server/api/mailer.h"

#include <fstream>
#include <memory>
#include <stdexcept>

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include "server/api/secrets.h"
#include "server/common/private_files.h"

namespace wickspin::api {

namespace {
// Strips CR and LF from header values, so outside text cannot add a header.
std::string header_safe(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // "Hi\r\nBcc: x" becomes "HiBcc: x", which stays a single header line.
        if (c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

// The address inside "Name <address>", or the text itself.
std::string bare_address(const std::string& from) {
    const auto open = from.find('<');
    const auto close = from.find('>', open);
    if (open == std::string::npos || close == std::string::npos) return from;
    return from.substr(open + 1, close - open - 1);
}
} // namespace

std::string format_mail(const std::string& from, const Mail& mail) {
    // The empty line ends the headers. mail.text follows unchanged, since line breaks there cannot
    // add a header.
    return "From: " + header_safe(from) + "\r\nTo: " + header_safe(mail.to) + "\r\nSubject: " + header_safe(mail.subject) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + mail.text + "\r\n";
}

OutboxMailer::OutboxMailer(std::filesystem::path folder, std::string from) : folder_(std::move(folder)), from_(std::move(from)) {
    server::make_private_folder(folder_);
}

void OutboxMailer::send(const Mail& mail) {
    // A random file name: the folder may be shared, and names must not collide or be guessable.
    const auto name = random_secret().substr(0, 16);
    const auto path = folder_ / (name + ".eml");
    // Written under another name and renamed when whole, so whoever picks mails up never reads half of one.
    const auto partial = folder_ / (name + ".partial");
    {
        std::ofstream out(partial, std::ios::binary);
        // Narrowed to the owner while the file is still empty, before the mail's text goes in.
        std::filesystem::permissions(partial, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        out << format_mail(from_, mail);
        // Closing flushes what is still buffered, so a full disk may show only here; the stream is
        // therefore tested after it, not before.
        out.close();
        if (!out) throw std::runtime_error("cannot write mail file " + partial.string());
    }
    std::filesystem::rename(partial, path);
    spdlog::info("mail event=outbox_written path={}", path.string());
}

SmtpMailer::SmtpMailer(std::string url, std::string from, std::string user, std::string password)
    : url_(std::move(url)), from_(std::move(from)), user_(std::move(user)), password_(std::move(password)) {}

namespace {
// The message and how much of it libcurl has taken; sent never exceeds data.size(), so the
// subtraction in read_upload() cannot wrap.
struct Upload {
    std::string data;
    std::size_t sent = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    // With 1000 bytes to send and room for 600, successive calls return 600, 400 and then 0, which
    // tells libcurl that the upload is complete.
    const std::size_t n = std::min(size * count, upload->data.size() - upload->sent);
    std::copy_n(upload->data.data() + upload->sent, n, buffer);
    upload->sent += n;
    return n;
}
} // namespace

void SmtpMailer::send(const Mail& mail) {
    // The unique_ptr frees the handle on the throwing paths too.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw std::runtime_error("libcurl cannot start");
    Upload upload{format_mail(from_, mail)};
    // The envelope takes a bare address in angle brackets. The sender may be configured with a
    // display name, which is cut off here; mail.to is used whole, so it must be an address alone.
    const std::string from_address = "<" + bare_address(from_) + ">";
    const std::string to_address = "<" + header_safe(mail.to) + ">";
    // libcurl does not copy this list, so it has to outlive curl_easy_perform(), as does upload.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(curl_slist_append(nullptr, to_address.c_str()),
                                                                           &curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    // With no user configured, no login is set up.
    if (!user_.empty()) {
        curl_easy_setopt(curl.get(), CURLOPT_USERNAME, user_.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, password_.c_str());
    }
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from_address.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, &read_upload);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    // Limits the whole transfer to 30 seconds, during which the calling thread is blocked.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    const CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK) throw std::runtime_error(std::string("smtp: ") + curl_easy_strerror(result));
    spdlog::info("mail event=smtp_sent");
}

} // namespace wickspin::api
