/*
 * Opens the provider's pages in one of two ways. SystemBrowser spawns an opener process per page,
 * keeps its pid with the URL, and learns of failures when later calls collect the exits.
 * AutomaticConsentBrowser runs Visit on a thread per page: Consent loads the page and posts its
 * form through libcurl, and Visit then loads the address the provider redirects to. If Consent
 * throws, Visit sends the reason to the redirect_uri instead.
 */
#include "client/platform/browser.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <regex>
#include <utility>

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "client/net/oauth/url_query.h"

extern char** environ;

namespace wickspin::app {

// Blocks until every opener still running has exited.
SystemBrowser::~SystemBrowser() { Reap(true); }

bool SystemBrowser::Open(const std::string& url) {
    Reap(false);
    if (command_.empty()) return false;
    std::vector<std::string> words = command_;
    words.push_back(url);
    // These pointers lead into the strings of `words`, so they are taken after its last push_back,
    // which may move the strings. The null ends the list, as posix_spawnp requires.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    started_.push_back({pid, url});
    return true;
}

std::vector<std::string> SystemBrowser::FailedPages() {
    Reap(false);
    // The list is handed over and left empty, so each failed page is reported once.
    return std::exchange(failed_, {});
}

// Openers such as xdg-open hand the page on and exit; their exit is collected so none is left over,
// and one that failed marks its page.
void SystemBrowser::Reap(bool wait) {
    std::erase_if(started_, [this, wait](const Opener& opener) {
        int status = 0;
        // Zero means the opener still runs and is kept. Its own pid means it has ended: a non-zero
        // exit code or death by a signal marks the page as failed. On -1 there is nothing left to
        // wait for, so the entry is dropped without marking the page.
        const pid_t ended = ::waitpid(opener.pid, &status, wait ? 0 : WNOHANG);
        if (ended == 0) return false;
        if (ended == opener.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failed_.push_back(opener.url);
        return true;
    });
}

namespace {

struct Page {
    long status = 0;
    std::string body;
    std::string redirect; // where a 3xx answer points, absolute
    std::string error;    // set when no answer came
};

// libcurl may deliver a body in several chunks, hence the append; returning a count other than the
// one received would abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Sends a GET, or a POST when `form_body` is given; libcurl does not copy that body, so it must
// live until the transfer ends. Redirects are not followed, which lets Consent read where an
// answer points.
Page Load(const std::string& url, const std::string* form_body = nullptr) {
    Page page;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return {0, {}, {}, "libcurl cannot start"};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &page.body);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    // Loads run on the visit threads, where libcurl's signal-based timeouts must not be used.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    if (form_body) curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form_body->c_str());
    if (const auto code = curl_easy_perform(curl.get()); code != CURLE_OK) {
        page.error = curl_easy_strerror(code);
        return page;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &page.status);
    char* redirect = nullptr;
    // This string belongs to the curl handle, so it is copied before the handle is released.
    curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &redirect);
    if (redirect) page.redirect = redirect;
    return page;
}

std::string HtmlUnescape(std::string text) {
    // The ampersand goes last so that just one layer is removed: "&amp;lt;" becomes "&lt;" and not
    // "<".
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities) {
        for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::strlen(entity), plain);
        }
    }
    return text;
}

// Keeps the scheme and host of a URL; with no path, or no "://", the whole text comes back.
std::string Origin(const std::string& url) {
    const auto scheme_end = url.find("://");
    const auto path = scheme_end == std::string::npos ? std::string::npos : url.find('/', scheme_end + 3);
    return url.substr(0, path);
}

// Loads the page, presses the chosen button of its form, and answers where the provider sends the
// browser then; throws with the reason when the page is not what a provider shows.
std::string Consent(const std::string& url, AutomaticConsentBrowser::Choice choice) {
    const Page page = Load(url);
    if (!page.error.empty()) throw std::runtime_error("the provider's page did not load: " + page.error);
    if (!page.redirect.empty()) return page.redirect; // consent given before: straight back
    std::smatch found;
    static const std::regex form(R"re(<form[^>]*method="post"[^>]*action="([^"]*)")re", std::regex::icase);
    if (page.status != 200 || !std::regex_search(page.body, found, form)) {
        throw std::runtime_error("the provider's page has no form (HTTP " + std::to_string(page.status) + ")");
    }
    std::string action = HtmlUnescape(found[1]);
    // An action such as "/consent" gets the page's origin in front; other forms are used as they
    // stand.
    if (!action.empty() && action.front() == '/') action = Origin(url) + action;
    net::QueryFields fields;
    static const std::regex hidden(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)")re");
    for (std::sregex_iterator it(page.body.begin(), page.body.end(), hidden), end; it != end; ++it) {
        fields.emplace_back(HtmlUnescape((*it)[1]), HtmlUnescape((*it)[2]));
    }
    static const std::regex button(R"re(<button type="submit" name="([^"]*)" value="([^"]*)")re");
    bool pressed = false;
    for (std::sregex_iterator it(page.body.begin(), page.body.end(), button), end; it != end && !pressed; ++it) {
        // A button named "cancel" refuses and any other agrees. With "cancel" first and "allow"
        // second, Agree skips to the second and Refuse takes the first.
        const bool refuses = (*it)[1] == "cancel";
        if (refuses != (choice == AutomaticConsentBrowser::Choice::Refuse)) continue;
        fields.emplace_back(HtmlUnescape((*it)[1]), HtmlUnescape((*it)[2]));
        pressed = true;
    }
    if (!pressed) throw std::runtime_error("the provider's page has no button to press");
    const std::string body = net::EncodeQuery(fields);
    const Page answer = Load(action, &body);
    if (!answer.error.empty()) throw std::runtime_error("the provider did not answer the form: " + answer.error);
    if (answer.redirect.empty())
        throw std::runtime_error("the provider did not send the browser back (HTTP " + std::to_string(answer.status) + ")");
    return answer.redirect;
}

void Visit(const std::string& url, AutomaticConsentBrowser::Choice choice) {
    try {
        const Page back = Load(Consent(url, choice));
        if (!back.error.empty()) std::cerr << "wickspin: the game's redirect did not answer: " << back.error << '\n';
    } catch (const std::exception& failure) {
        // Back to the game with the reason, where the flow is waiting for the browser.
        const auto question = url.find('?');
        const auto query = net::ParseQuery(question == std::string::npos ? std::string() : url.substr(question + 1));
        const auto redirect = query.find("redirect_uri");
        // Without a redirect_uri there is nowhere to send the reason, so the visit just ends.
        if (redirect == query.end()) return;
        // The state goes back as it came, so that the waiting flow can match the answer to its
        // request.
        const auto state = query.find("state");
        Load(net::WithQuery(redirect->second, {{"error", "server_error"},
                                               {"error_description", failure.what()},
                                               {"error_code", "1"},
                                               {"error_message", failure.what()},
                                               {"state", state == query.end() ? "" : state->second}}));
    }
}

} // namespace

// Destroying the jthreads joins them, so this waits for running visits. A visit makes up to three
// requests of at most 30 seconds each, so that can take about 90 seconds.
AutomaticConsentBrowser::~AutomaticConsentBrowser() = default;

bool AutomaticConsentBrowser::Open(const std::string& url) {
    // The thread gets its own copies of the URL and the choice, so it never touches this object.
    // Finished threads stay in the list until destruction.
    visits_.emplace_back([url, choice = choice_] { Visit(url, choice); });
    return true;
}

} // namespace wickspin::app
