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

AccountDevice::AccountDevice(std::string api_base_url, std::filesystem::path data_dir, std::optional<SocialSetup> social) {
    thread_.Run([&] {
        engine_ = std::make_unique<engine::Engine>(engine::EngineSettings{"device", data_dir / "preferences.json", {1280, 720}});
        engine_->log().set_console(false);
        network_ = std::make_unique<game::LocalMultiplayer>(hub_);
        credentials_ = std::make_unique<FileCredentialStore>(data_dir / "credentials.json", engine_->log());
        game::CurrentServices() = game::Services{.multiplayer = network_.get(),
                                                 .random = &random_,
                                                 .credentials = credentials_.get(),
                                                 .web = &web_,
                                                 .api_base_url = std::move(api_base_url)};
        if (social) {
            social_ = std::make_unique<OAuthSocialClient>(social->settings, *social->browser, engine_->log());
            auto& services = game::CurrentServices();
            services.social = social_.get();
            services.social_signup_url = social->social_signup_url;
            services.share_link_url = social->share_link_url;
            services.share_picture_url = social->share_picture_url;
        }
        engine_->AddInboxPump([this] {
            network_->Pump();
            web_.Pump();
            if (social_) social_->Pump();
        });
        engine_->RegisterScene(game::kLoginScene, game::BuildLoginScene);
        engine_->RegisterScene(game::kMenuScene, game::BuildMenuScene);
        engine_->RegisterScene(game::kGameScene, game::BuildGameScene);
        engine_->LoadScene(game::kLoginScene);
    });
}

AccountDevice::~AccountDevice() {
    thread_.Run([this] {
        engine_.reset();
        social_.reset();
        network_.reset();
        game::CurrentServices() = game::Services{};
    });
}

bool AccountDevice::Until(const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
        if (Run([&] { return done(); })) return true;
        Run([this] { engine_->Tick(0.05); });
        std::this_thread::sleep_for(std::chrono::microseconds(1200));
    }
    return Run([&] { return done(); });
}

bool AccountDevice::Shown(const std::string& name) {
    auto* object = engine_->Find(name);
    return object && object->activeInHierarchy();
}

std::string AccountDevice::Text(const std::string& screen, const std::string& child) {
    auto* object = engine_->Find(screen);
    auto* target = object ? object->FindChild(child) : nullptr;
    auto* text = target ? target->GetComponentInChildren<engine::Text>() : nullptr;
    return text ? text->text : "<none>";
}

void AccountDevice::Fill(const std::string& screen, const std::vector<std::pair<std::string, std::string>>& fields) {
    Run([&] {
        for (const auto& [name, value] : fields)
            engine_->Find(screen)->FindChild(name)->GetComponent<engine::TextInput>()->text = value;
    });
}

void AccountDevice::Press(const std::string& screen, const std::string& button) {
    Run([&] { engine_->Find(screen)->FindChild(button)->GetComponent<engine::Button>()->Press(); });
}

} // namespace wickspin::app::testing
