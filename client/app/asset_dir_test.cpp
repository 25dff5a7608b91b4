// Where the client finds its assets: installed beside the executable, else the source tree's.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "client/app/asset_dir.h"

namespace wickspin::app {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh tree under the temporary folder: a bin folder for the executable and a
// source asset folder. The installed folder is left out, so each test makes what it needs there.
class AssetDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folders.
        root_ = fs::temp_directory_path() / ("wickspin-assets-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "prefix/bin");
        fs::create_directories(root_ / "source/assets");
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(AssetDirTest, the_environment_then_the_installed_folder_then_the_source_tree) {
    struct Case {
        const char* what;
        std::string environment;
        bool installed;
        bool executable_known;
        const char* expected; // under root_, or the environment's value
    };
    const Case cases[] = {
        {"installed beside the executable", "", true, true, "prefix/share/wickspin/assets"},
        {"run from the build folder", "", false, true, "source/assets"},
        {"the executable's path unknown", "", true, false, "source/assets"},
        {"WICKSPIN_ASSETS wins over the installed folder", "/elsewhere/assets", true, true, "/elsewhere/assets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one root, so the folder made for an earlier case has to go before one
        // that expects it absent.
        fs::remove_all(root_ / "prefix/share");
        if (c.installed) fs::create_directories(root_ / "prefix/share/wickspin/assets");
        // No file is ever made at the executable's path: the lookup uses only its parent folder.
        const AssetPlaces places{c.environment, c.executable_known ? root_ / "prefix/bin/wickspin" : fs::path(),
                                 "../share/wickspin/assets", root_ / "source/assets"};
        const fs::path expected = c.environment.empty() ? root_ / c.expected : fs::path(c.expected);
        EXPECT_EQ(FindAssetDir(places), expected);
    }
}

// The path exists here but is a plain file, so the lookup must test for a directory and not for
// mere existence.
TEST_F(AssetDirTest, a_file_where_the_installed_folder_would_be_is_not_taken_for_it) {
    fs::create_directories(root_ / "prefix/share/wickspin");
    std::ofstream(root_ / "prefix/share/wickspin/assets") << "not a folder";
    const AssetPlaces places{"", root_ / "prefix/bin/wickspin", "../share/wickspin/assets", root_ / "source/assets"};
    EXPECT_EQ(FindAssetDir(places), root_ / "source/assets");
}

// A value set in the caller's shell would win over the other places, so it is cleared before
// AssetDir reads the environment.
TEST(AssetDir, a_test_run_from_the_build_folder_uses_the_source_trees_assets) {
    ::unsetenv("WICKSPIN_ASSETS");
    EXPECT_TRUE(fs::exists(AssetDir() / "audio" / "runs4.wav")) << AssetDir();
}

} // namespace
} // namespace wickspin::app
