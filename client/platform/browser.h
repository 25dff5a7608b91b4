#pragma once

#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace wickspin::app {

// Where the provider's pages are shown: the player's browser, or an automatic one.
class Browser {
public:
    virtual ~Browser() = default;
    // Shows `url`; false when it could not even be started.
    virtual bool Open(const std::string& url) = 0;
    // The pages opened since the last call whose opener has ended in failure, so nobody sees them.
    virtual std::vector<std::string> FailedPages() { return {}; }
};

// The system browser: `command` (by default xdg-open) run directly, without a shell, with the URL
// as its one last argument, so no part of a URL is ever read as a command. An opener that exits
// with a failure (xdg-open on a machine with no browser) has shown nothing: its page is failed.
class SystemBrowser final : public Browser {
public:
    explicit SystemBrowser(std::vector<std::string> command) : command_(std::move(command)) {}
    ~SystemBrowser() override;
    SystemBrowser(const SystemBrowser&) = delete;
    SystemBrowser& operator=(const SystemBrowser&) = delete;
    bool Open(const std::string& url) override;
    std::vector<std::string> FailedPages() override;

private:
    struct Opener {
        pid_t pid;
        std::string url;
    };
    void Reap(bool wait);
    std::vector<std::string> command_;
    std::vector<Opener> started_;
    std::vector<std::string> failed_;
};

// A browser with nobody at it, for headless runs against the stand-in provider: it loads the page,
// submits its form with the first button that agrees (or the one that refuses, when told to), and
// follows the provider's redirect back to the game. When any step fails it returns to the game
// with an error in the redirect, as a provider would, so no flow is left waiting.
class AutomaticConsentBrowser final : public Browser {
public:
    enum class Choice { Agree, Refuse };
    explicit AutomaticConsentBrowser(Choice choice = Choice::Agree) : choice_(choice) {}
    ~AutomaticConsentBrowser() override;
    AutomaticConsentBrowser(const AutomaticConsentBrowser&) = delete;
    AutomaticConsentBrowser& operator=(const AutomaticConsentBrowser&) = delete;
    bool Open(const std::string& url) override;

private:
    Choice choice_;
    std::vector<std::jthread> visits_;
};

} // namespace wickspin::app
