// The shipped binary, run headless as a script or a bot would run it.
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/app/practice_run.h"

namespace {

// status is the exit code, or -1 when the pipe could not be opened or the client did not exit
// normally; output mixes both streams, because the command ends in 2>&1.
struct Run {
    int status;
    std::string output;
};

// `prefix` goes before the binary (an environment, a time limit).
Run RunClient(const std::string& arguments, const std::string& prefix = {}, const char* mode = "--headless") {
    const auto data = std::filesystem::temp_directory_path() / ("wickspin-headless-" + std::to_string(::getpid()));
    const std::string command =
        prefix + std::string(WICKSPIN_CLIENT_BINARY) + " " + mode + " --data " + data.string() + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    Run run{-1, {}};
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) run.output += buffer.data();
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::filesystem::remove_all(data);
    return run;
}

// Skips the newlines at the end: in "Go!\nverdict: win\n" end is 15 and start is 3, so 12
// characters from index 4 are taken. For empty text end is npos, the length wraps to 0 and the
// result is empty.
std::string LastLine(const std::string& text) {
    auto end = text.find_last_not_of('\n');
    auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(HeadlessPractice, plays_a_whole_match_and_ends_with_the_verdict) {
    const auto run = RunClient("--practice --seed 7 --speed 0");
    EXPECT_EQ(run.status, 0) << run.output;
    const auto last = LastLine(run.output);
    EXPECT_TRUE(last == "verdict: win" || last == "verdict: loss") << last;
    for (const char* shown :
         {"Match Start in 3 Seconds", "Go!", "Your opponent player bat First", "runs  to win ", "Target : "}) {
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown;
    }
    // Headless prints error-level lines as "log: ..."; practice has no failure to tell.
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("log: ", 0) == 0) {
            EXPECT_EQ(line, "log: opponent is  AI");
        }
    }
}

TEST(HeadlessPractice, the_same_seed_plays_the_same_match_and_another_seed_another) {
    const auto first = RunClient("--practice --seed 11 --speed 0");
    const auto again = RunClient("--practice --seed 11 --speed 0");
    EXPECT_EQ(first.output, again.output);
    // Two seeds might print the same match by chance, so one difference among three is enough.
    bool any_differs = false;
    for (const char* seed : {"12", "13", "14"})
        any_differs |= RunClient(std::string("--practice --speed 0 --seed ") + seed).output != first.output;
    EXPECT_TRUE(any_differs);
}

TEST(HeadlessPractice, the_binary_prints_what_a_run_of_every_frame_prints) {
    for (const std::uint64_t seed : {7U, 99U}) {
        std::ostringstream every;
        wickspin::app::PlayHeadlessPractice(seed, every, false);
        EXPECT_EQ(RunClient("--practice --speed 0 --seed " + std::to_string(seed)).output, every.str()) << "seed " << seed;
    }
}

TEST(HeadlessPractice, a_bad_option_is_refused_with_a_message) {
    // An abnormal end gives -1, which is nonzero too, so the message check is what tells a refusal
    // from a crash.
    const auto run = RunClient("--speed -3");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("speed"), std::string::npos) << run.output;
}

// Without a display SDL would pick its offscreen driver by itself and play in a window nobody sees.
TEST(HeadlessPractice, without_a_display_the_window_says_so_and_the_match_is_played_headless) {
    const auto run = RunClient("--practice --seed 7 --speed 0",
                               "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 120 ", "");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("cannot open a window (no display"), std::string::npos) << run.output;
    const auto last = LastLine(run.output);
    EXPECT_TRUE(last == "verdict: win" || last == "verdict: loss") << run.output;
}

// The window is a module the binary loads: one that needs a symbol the binary does not carry fails
// to load, and the game would fall back to headless in front of the player. A window that opens
// plays until it is stopped; SDL's offscreen driver needs no display.
TEST(HeadlessPractice, the_binary_loads_its_window_module_and_opens_the_window) {
    const auto run =
        RunClient("--practice --seed 7", "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s TERM 3 ", "");
    EXPECT_EQ(run.output.find("cannot open a window"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("verdict:"), std::string::npos) << run.output;
}

} // namespace
