#include "client/engine/preferences.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "client/engine/log.h"

namespace wickspin::engine {
namespace {

struct PreferencesFixture : ::testing::Test {
    std::filesystem::path dir;
    std::filesystem::path file;
    Log log{"test"};
    void SetUp() override {
        log.set_console(false);
        dir = std::filesystem::temp_directory_path() / ("prefs-" + std::to_string(::getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        file = dir / "prefs.json";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Write(const std::string& text) {
        std::filesystem::create_directories(dir);
        std::ofstream(file) << text;
    }
};

TEST_F(PreferencesFixture, values_survive_a_restart_and_absent_keys_read_as_zero_and_empty) {
    {
        Preferences prefs(file, log);
        prefs.SetInt("Coins", 900);
        prefs.SetString("PlayerName", "Asha");
        prefs.Save();
    }
    Preferences again(file, log);
    EXPECT_EQ(again.GetInt("Coins"), 900);
    EXPECT_EQ(again.GetString("PlayerName"), "Asha");
    EXPECT_EQ(again.GetInt("Win"), 0);
    EXPECT_EQ(again.GetString("LoggedType"), "");
    EXPECT_EQ(again.GetInt("PlayerName"), 0) << "a text read as an integer is absent";
}

TEST_F(PreferencesFixture, delete_all_removes_every_key_from_the_file) {
    {
        Preferences prefs(file, log);
        prefs.SetInt("MatchPlayed", 3);
        prefs.Save();
        prefs.DeleteAll();
        prefs.Save();
    }
    Preferences again(file, log);
    EXPECT_FALSE(again.HasKey("MatchPlayed"));
}

TEST_F(PreferencesFixture, a_corrupt_or_unreadable_file_is_reported_once_and_read_as_empty) {
    for (const std::string text : {"{\"Coins\": 5", "[1,2]", "\xff\xfe garbage"}) {
        log.Clear();
        Write(text);
        Preferences prefs(file, log);
        EXPECT_FALSE(prefs.HasKey("Coins")) << text;
        EXPECT_EQ(log.lines().size(), 1U) << text;
        prefs.SetInt("Coins", 7);
        prefs.Save();
        EXPECT_EQ(Preferences(file, log).GetInt("Coins"), 7) << "the game goes on and saves again";
    }
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(file); // a folder where the file should be
    log.Clear();
    Preferences prefs(file, log);
    EXPECT_EQ(log.lines().size(), 1U);
}

TEST_F(PreferencesFixture, a_write_cut_short_leaves_the_previous_file_whole) {
    {
        Preferences prefs(file, log);
        prefs.SetInt("Coins", 400);
        prefs.Save();
    }
    // A crash mid-write leaves only a partial temporary file beside the real one.
    std::ofstream(file.string() + ".tmp") << "{\"Coins\": 1";
    Preferences after_crash(file, log);
    EXPECT_EQ(after_crash.GetInt("Coins"), 400);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace wickspin::engine
