#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/engine/engine.h"
#include "client/game/platform/local_room.h"
#include "client/game/platform/random_source.h"
#include "client/platform/browser.h"
#include "client/platform/credential_stores.h"
#include "client/platform/http_web_client.h"
#include "client/platform/oauth_social_client.h"
#include "testsupport/client/test_device.h"

namespace wickspin::app::testing {

// The social network as a device of the tests reaches it: the real client, with a browser of the
// test's choosing.
struct SocialSetup {
    SocialSettings settings;
    Browser* browser = nullptr;
    std::string social_signup_url;
    std::string share_link_url = "https://wickspin.example/";
    std::string share_picture_url = "https://wickspin.example/share.png";
};

// One device at the opening scene: a room service inside the client (for the connection), real HTTP
// to `api_base_url`, the remembered sign-in in a private file of `data_dir`, and with `social` the
// real social client.
class AccountDevice : public testsupport::TestDevice {
public:
    AccountDevice(std::string api_base_url, std::filesystem::path data_dir, std::optional<SocialSetup> social = std::nullopt);
    ~AccountDevice() { Close(); }

    // Ticks 50 ms frames (about forty times real time, so HTTP keeps up) until `done` or `seconds`.
    bool Until(const std::function<bool()>& done, double seconds = 20);
    // On the device's thread: the first label at or under a named child of a named screen.
    std::string Text(const std::string& screen, const std::string& child) const { return Label(screen + "/" + child); }
    void Fill(const std::string& screen, const std::vector<std::pair<std::string, std::string>>& fields);
    void Press(const std::string& screen, const std::string& button);
    FileCredentialStore& credentials() { return *credentials_; }
    OAuthSocialClient* social() { return social_; }

private:
    std::shared_ptr<game::LocalRoomHub> hub_ = std::make_shared<game::LocalRoomHub>();
    game::LocalMultiplayer* network_ = nullptr;
    FileCredentialStore* credentials_ = nullptr;
    game::SystemRandom random_{1};
    HttpWebClient web_;
    OAuthSocialClient* social_ = nullptr;
};

} // namespace wickspin::app::testing
