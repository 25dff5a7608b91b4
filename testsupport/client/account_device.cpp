/*
 * Builds a device whose sign-in goes over real HTTP and lets a test drive its screens. The
 * constructor fills the device's services with the network, credential store and optional social
 * client, has the engine's inbox pump poll them, and opens the login scene last. The other methods
 * hand their steps to the device through Run, so the test's own thread does not touch the engine
 * directly.
 */
#include "testsupport/client/account_device.h"

#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"
#include "client/game/match/game_scene.h"
#include "client/game/menu/login_scene.h"
#include "client/game/online/menu_scene.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/services.h"

namespace wickspin::app::testing {

AccountDevice::AccountDevice(std::string api_base_url, std::filesystem::path data_dir, std::optional<SocialSetup> social)
    : TestDevice(engine::EngineSettings{"device", data_dir / "preferences.json", {1280, 720}}) {
    Run([&] {
        network_ = &Keep(std::make_unique<game::LocalMultiplayer>(hub_));
        credentials_ = &Keep(std::make_unique<FileCredentialStore>(data_dir / "credentials.json", engine().log()));
        game::CurrentServices() = game::Services{.multiplayer = network_,
                                                 .random = &random_,
                                                 .credentials = credentials_,
                                                 .web = &web_,
                                                 .api_base_url = std::move(api_base_url)};
        if (social) {
            social_ = &Keep(std::make_unique<OAuthSocialClient>(social->settings, *social->browser, engine().log()));
            auto& services = game::CurrentServices();
            services.social = social_;
            services.social_signup_url = social->social_signup_url;
            services.share_link_url = social->share_link_url;
            services.share_picture_url = social->share_picture_url;
        }
        engine().AddInboxPump([this] {
            network_->Pump();
            web_.Pump();
            // social_ stays null when no setup was given, so this pump skips it on such a device.
            if (social_) social_->Pump();
        });
        OpenLoginScene();
    });
}

// Checks `done` before each frame and once more after the last, so a condition met by the final
// tick still counts. The default 20 s makes about 400 frames, each with at least 1.2 ms of real
// sleep, so a wait that fails takes about half a second or more.
bool AccountDevice::Until(const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
        if (Run([&] { return done(); })) return true;
        Run([this] { engine().Tick(0.05); });
        std::this_thread::sleep_for(std::chrono::microseconds(1200));
    }
    return Run([&] { return done(); });
}

// Writes straight into the inputs' text. The screen, each named child and its TextInput must
// already exist.
void AccountDevice::Fill(const std::string& screen, const std::vector<std::pair<std::string, std::string>>& fields) {
    Run([&] {
        for (const auto& [name, value] : fields)
            engine().Find(screen)->FindChild(name)->GetComponent<engine::TextInput>()->text = value;
    });
}

void AccountDevice::Press(const std::string& screen, const std::string& button) {
    Run([&] { engine().Find(screen)->FindChild(button)->GetComponent<engine::Button>()->Press(); });
}

} // namespace wickspin::app::testing
