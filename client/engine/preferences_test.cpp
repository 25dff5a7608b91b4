/*
 * Checks the preferences store against real files and against an in-memory storage. The usual
 * pattern is to change and save one store inside an inner scope, then build a second one on the
 * same file or storage, so that what is read has passed through the saved text. The log's line
 * count shows whether trouble was reported and how often. The parameterised cases at the end pin
 * down which texts and integers survive the trip.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "client/engine/log.h"
#include "client/engine/preferences.h"

namespace wickspin::engine {
namespace {

// Gives each test its own directory, named after the process and the test, so parallel runs do not
// share files. SetUp clears leftovers but does not create the directory, so a test that saves
// first also relies on Save to create it. Write plants a file's raw text without going through the
// store.
struct PreferencesFixture : ::testing::Test {
    std::filesystem::path dir;
    std::filesystem::path file;
    Log log{"test"};
    void SetUp() override {
        log.set_console(false);
        dir = std::filesystem::temp_directory_path() /
              ("prefs-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
    // The key exists but holds the other kind, so GetInt falls back to 0 rather than converting.
    EXPECT_EQ(again.GetInt("PlayerName"), 0) << "a text read as an integer is absent";
}

TEST_F(PreferencesFixture, delete_all_removes_every_key_from_the_file) {
    {
        Preferences prefs(file, log);
        prefs.SetInt("MatchPlayed", 3);
        // The key must reach the disk first; otherwise an empty file map would prove nothing about
        // DeleteAll.
        prefs.Save();
        prefs.DeleteAll();
        prefs.Save();
    }
    Preferences again(file, log);
    EXPECT_FALSE(again.HasKey("MatchPlayed"));
}

TEST_F(PreferencesFixture, a_corrupt_or_unreadable_file_is_reported_once_and_read_as_empty) {
    // An object cut off before its brace, valid JSON that is not an object, and bytes that are not
    // JSON: each must give exactly one log line.
    for (const std::string text : {"{\"Coins\": 5", "[1,2]", "\xff\xfe garbage"}) {
        log.Clear();
        Write(text);
        Preferences prefs(file, log);
        EXPECT_FALSE(prefs.HasKey("Coins")) << text;
        EXPECT_EQ(log.lines().size(), 1U) << text;
        prefs.SetInt("Coins", 7);
        // Saving replaces the corrupt file, so the fresh store on the next line reads 7 back.
        prefs.Save();
        EXPECT_EQ(Preferences(file, log).GetInt("Coins"), 7) << "the game goes on and saves again";
    }
    std::filesystem::remove_all(dir);
    // The path exists, so loading does not take the silent route of a missing file, yet no
    // preferences can be read from it.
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
    // Loading looks only at the real file, so the partial one beside it neither changes the value
    // nor logs anything.
    Preferences after_crash(file, log);
    EXPECT_EQ(after_crash.GetInt("Coins"), 400);
    EXPECT_TRUE(log.lines().empty());
}

// A device's own storage of the text (the browser's local storage), which can refuse a write.
struct MemoryStorage final : PreferencesStorage {
    // Stays without a value until the first accepted write, like a device with nothing kept.
    std::optional<std::string> text;
    // While non-empty, it is returned as the error of each write, and `text` keeps its old
    // content.
    std::string refusal;
    int writes = 0;
    std::optional<std::string> Read() override { return text; }
    std::string Write(const std::string& written) override {
        ++writes;
        if (refusal.empty()) text = written;
        return refusal;
    }
    [[nodiscard]] std::string Where() const override { return "the test's storage"; }
};

TEST(PreferencesInStorage, values_survive_a_restart_and_a_refused_write_is_reported_once_and_tried_again) {
    Log log{"test"};
    log.set_console(false);
    MemoryStorage storage;
    {
        Preferences prefs(storage, log);
        prefs.SetString("PlayerName", "Asha");
        prefs.Save();
        storage.refusal = "the quota is exceeded";
        prefs.SetInt("Coins", 900);
        prefs.Save();
        prefs.SetInt("Coins", 800);
        // The second refusal still reaches the storage but adds no log line, because no save has
        // succeeded in between.
        prefs.Save();
        EXPECT_EQ(log.Count("cannot save preferences to the test's storage: the quota is exceeded"), 1U);
        storage.refusal.clear();
        // Left unsaved on purpose: the destructor has to write it.
        prefs.SetInt("Coins", 700);
    } // saved as it goes
    // One accepted save, two refused ones and the destructor's save make four.
    EXPECT_EQ(storage.writes, 4);
    Preferences again(storage, log);
    EXPECT_EQ(again.GetInt("Coins"), 700);
    EXPECT_EQ(again.GetString("PlayerName"), "Asha");
}

TEST(PreferencesInStorage, a_corrupt_text_is_reported_and_read_as_empty) {
    Log log{"test"};
    log.set_console(false);
    MemoryStorage storage;
    storage.text = "{not json";
    Preferences prefs(storage, log);
    EXPECT_FALSE(prefs.HasKey("Coins"));
    // The whole message is compared, including the plural "are" that the storage route passes to
    // Take.
    EXPECT_TRUE(
        log.Contains("preferences in the test's storage are corrupt; starting with empty preferences", Log::Level::Error));
}

struct TextCase {
    std::string stored;
    std::string read_back;
};

class PreferencesTexts : public PreferencesFixture, public ::testing::WithParamInterface<TextCase> {};

// A name given on the command line need not be UTF-8: the save keeps it, its bad bytes replaced.
TEST_P(PreferencesTexts, a_text_that_is_not_utf8_is_saved_with_its_bad_bytes_replaced) {
    {
        Preferences prefs(file, log);
        prefs.SetString("PlayerName", GetParam().stored);
        prefs.Save();
    }
    Preferences again(file, log);
    EXPECT_EQ(again.GetString("PlayerName"), GetParam().read_back);
}

// Valid UTF-8 comes back unchanged. A stray byte, a lead byte without its follower and a lone
// continuation byte each become one U+FFFD, the three bytes EF BF BD.
INSTANTIATE_TEST_SUITE_P(Cases, PreferencesTexts,
                         ::testing::Values(TextCase{"Ana", "Ana"}, TextCase{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
                                           TextCase{"Ana\xff", "Ana\xef\xbf\xbd"}, TextCase{"\xc3", "\xef\xbf\xbd"},
                                           // Found by the client_preferences fuzz target.
                                           TextCase{"\x8a", "\xef\xbf\xbd"}));

// `value` is compared only when `kept` is true; the skipped cases fill it with 0.
struct IntegerCase {
    const char* text;
    bool kept;
    std::int64_t value;
};

class PreferencesIntegers : public ::testing::TestWithParam<IntegerCase> {};

// The integer under "e" of a file's text, as read at start.
TEST_P(PreferencesIntegers, an_integer_64_bits_cannot_hold_is_skipped_not_cut) {
    const auto values = ParsePreferences(GetParam().text);
    ASSERT_TRUE(values);
    const auto found = values->find("e");
    ASSERT_EQ(found != values->end(), GetParam().kept) << GetParam().text;
    if (GetParam().kept) {
        EXPECT_EQ(std::get<std::int64_t>(found->second), GetParam().value);
    }
    // Members skipped by the first parse are absent from the written text, so the second parse
    // must give an equal map.
    EXPECT_EQ(ParsePreferences(PreferencesText(*values)), values) << "what is read is written back the same";
}

// The cases sit on the edges: both ends of an int and one past each, the 64-bit maximum and one
// past it, and the unsigned maximum. The last case mixes in a fraction, an array, a null and a
// boolean, which are dropped while "e" and the text "f" stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesIntegers,
    ::testing::Values(
        IntegerCase{R"({"e":2147483647})", true, 2147483647}, IntegerCase{R"({"e":-2147483648})", true, -2147483648},
        IntegerCase{R"({"e":2147483648})", true, 2147483648},
        IntegerCase{R"({"e":9223372036854775807})", true, 9223372036854775807},
        IntegerCase{R"({"e":9223372036854775808})", false, 0}, IntegerCase{R"({"e":18446744073709551615})", false, 0},
        // Found by the client_preferences fuzz target.
        IntegerCase{R"({"a":1.5,"b":[1,2],"c":null,"d":true,"e":-2147483649,"f":"\u00e9t\u00e9"})", true, -2147483649}));

// The coin wallet above what an int holds: read whole as 64 bits, and as the fallback by GetInt.
TEST_F(PreferencesFixture, a_wallet_beyond_an_int_is_kept_whole) {
    {
        Preferences prefs(file, log);
        // Above 2147483647, the largest 32-bit int, but well within 64 bits.
        prefs.SetInt64("Coins", 3'000'000'000);
        prefs.Save();
    }
    Preferences again(file, log);
    EXPECT_EQ(again.GetInt64("Coins"), 3'000'000'000);
    // A fallback of -1 differs from the default 0, which shows that the caller's own value is
    // returned.
    EXPECT_EQ(again.GetInt("Coins", -1), -1) << "an int cannot hold it";
}

} // namespace
} // namespace wickspin::engine
