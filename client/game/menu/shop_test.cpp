// The shop and the out-of-coins dialog of a guest, whose wallet and daily gift live on the device.
#include <gtest/gtest.h>

#include "client/engine/button.h"
#include "client/engine/text.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/menu/wallet_display.h"
#include "client/game/platform/services.h"
#include "testsupport/client/menu_device.h"

namespace wickspin::game {
namespace {

// A local clock the test sets, in seconds from 24 December 2026 at 10:00.
class TestClock final : public LocalClock {
public:
    // 36000 seconds, ten hours after midnight, so the next midnight is 14 * 3600 seconds away.
    static constexpr std::int64_t kStart = 10 * 3600;
    std::int64_t now = kStart;
    LocalDateTime Now() const override {
        // Whole days are added to the 24th and the month never carries, so the dates hold up to
        // the 31st: 86399 gives the 24th at 23:59:59.
        const auto day = now / 86400;
        const auto second = now % 86400;
        return {2026,
                12,
                static_cast<int>(24 + day),
                static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60),
                0};
    }
};

engine::GameObject& Child(engine::GameObject& root, const char* name) {
    auto* found = root.FindChild(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

std::string TextOf(engine::GameObject& object) { return object.GetComponentInChildren<engine::Text>()->text; }

struct GuestShop : ::testing::Test {
    // Declared before the device, which is handed its address: members are built in order and
    // destroyed in reverse, so the clock outlives the device.
    TestClock clock;
    MenuDevice device{std::make_shared<LocalRoomHub>(), &clock};

    engine::GameObject& ShopCard() { return Child(Child(*device.engine().Find("GameModeScreen"), "ShopDialog"), "Card"); }
    // Closes the shop and opens it again with the plus button, as a player would.
    void ReopenShop() {
        Press(Child(ShopCard(), "Close"));
        device.Tick(0.1);
        // Enabling the panel again makes it ask for a new gift status, which picks up a clock the
        // test has moved.
        Press(*StartScriptController::instance->gameModeScreen->FindChild("PlusButton"));
        device.Tick(0.1);
    }
    void Press(engine::GameObject& object) { object.GetComponent<engine::Button>()->Press(); }
};

// Walks one guest through two days: an empty wallet opens the notice, the notice leads to the
// shop, the first claim pays 300, a repeat pays nothing, and the next day's claim brings the
// wallet to 600, enough for a random match.
TEST_F(GuestShop, out_of_coins_the_guest_claims_the_daily_gift_once_a_day_and_can_play) {
    device.Run([&] {
        // Zero is below the 50 coins needed, so choosing mode 0 opens the dialog instead of
        // joining a room.
        ShowWallet(0);
        StartScriptController::instance->SelectMode(0);
        device.Tick(0.1);
        ASSERT_TRUE(device.Shown("InsufficientCoins"));
        auto& notice = *device.engine().Find("InsufficientCoins");
        EXPECT_EQ(TextOf(Child(Child(notice, "Card"), "Message")),
                  "A random match needs at least 50 coins. Your daily gift of 300 coins is ready.");

        Press(Child(Child(notice, "Card"), "OpenShopButton"));
        device.Tick(0.1);
        EXPECT_FALSE(device.Shown("InsufficientCoins"));
        auto& card = ShopCard();
        EXPECT_EQ(TextOf(Child(card, "WalletText")), "Your coins: 0");
        Press(Child(card, "ClaimGiftButton"));
        device.Tick(0.1);
        EXPECT_EQ(TextOf(Child(card, "ShopMessage")), "+300 coins!");
        EXPECT_EQ(TextOf(Child(card, "WalletText")), "Your coins: 300");
        EXPECT_EQ(TextOf(Child(card, "Message")), "Next daily gift in 14 h 0 min.") << "at the device's next midnight";
        EXPECT_FALSE(Child(card, "ClaimGiftButton").GetComponent<engine::Button>()->interactable);
        EXPECT_EQ(device.engine().prefs().GetInt("Coins"), 300);
        EXPECT_EQ(TextOf(Child(*device.engine().Find("GameModeScreen"), "Coins")), "300");

        // A second claim the same day gives nothing, even pressed from a fresh dialog.
        ReopenShop();
        Press(Child(ShopCard(), "ClaimGiftButton"));
        device.Tick(0.1);
        EXPECT_EQ(device.engine().prefs().GetInt("Coins"), 300);

        // One second before the next local midnight, then the next day.
        clock.now = TestClock::kStart + 14 * 3600 - 1;
        ReopenShop();
        // One second is left, yet the text says 1 min: the remaining time is rounded up, not shown
        // as 0 min.
        EXPECT_EQ(TextOf(Child(ShopCard(), "Message")), "Next daily gift in 1 min.");
        // Now 36000 + 50400 = 86400, which TestClock turns into the 25th at 00:00:00.
        clock.now += 1;
        ReopenShop();
        Press(Child(ShopCard(), "ClaimGiftButton"));
        device.Tick(0.1);
        EXPECT_EQ(device.engine().prefs().GetInt("Coins"), 600);
        Press(Child(ShopCard(), "Close"));
        device.Tick(0.1);

        StartScriptController::instance->SelectMode(0);
        device.Tick(0.2);
        // Being in a room shows that SelectMode went on to RandomRoomjoined instead of opening the
        // dialog.
        EXPECT_TRUE(Network().InRoom()) << "the gift pays for a random match";
    });
}

} // namespace
} // namespace wickspin::game
