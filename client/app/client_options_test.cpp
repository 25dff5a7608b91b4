// The client's settings: the config file's social keys and the one-provider shortcut.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "client/app/client_options.h"

namespace wickspin::app {
namespace {

// The process id keeps test processes running at once apart, but within one process each call
// overwrites the same file, so a text must be read before the next Write. The temporary stream
// closes at the end of its statement, which puts the text on disk before the path is returned.
std::filesystem::path Write(const std::string& text) {
    const auto file = std::filesystem::temp_directory_path() / ("wickspin-options-" + std::to_string(::getpid()) + ".toml");
    std::ofstream(file) << text;
    return file;
}

TEST(ClientOptions, the_config_file_sets_the_social_application_and_its_addresses) {
    ClientOptions options;
    const auto file = Write(R"(SocialAppId = "123"
SocialDialogUrl = "https://dialogs.example/v1"
SocialTokenUrl = "https://graph.example/v1/oauth/access_token"
SocialGraphUrl = "https://graph.example/v1"
SocialBrowser = ["firefox", "--new-window"]
ShareLinkUrl = "https://site.example/"
SharePictureUrl = "https://site.example/p.png"
)");
    // An empty optional is success, so ASSERT_FALSE here means that no error text came back.
    ASSERT_FALSE(ReadConfigFile(file, options));
    EXPECT_EQ(options.social_app_id, "123");
    EXPECT_EQ(options.social_dialog_url, "https://dialogs.example/v1");
    EXPECT_EQ(options.social_token_url, "https://graph.example/v1/oauth/access_token");
    EXPECT_EQ(options.social_graph_url, "https://graph.example/v1");
    EXPECT_EQ(options.social_browser, (std::vector<std::string>{"firefox", "--new-window"}));
    EXPECT_EQ(options.share_link_url, "https://site.example/");
    EXPECT_EQ(options.share_picture_url, "https://site.example/p.png");

    ClientOptions single;
    ASSERT_FALSE(ReadConfigFile(Write("SocialBrowser = \"sensible-browser\"\n"), single));
    EXPECT_EQ(single.social_browser, (std::vector<std::string>{"sensible-browser"}));
    // The second element is an integer, which has no text value, so the whole file is refused
    // rather than the element skipped.
    EXPECT_TRUE(ReadConfigFile(Write("SocialBrowser = [\"a\", 3]\n"), single).has_value()) << "a browser command of texts only";
    // One removal is enough, because the three Write calls share a path.
    std::filesystem::remove(file);
}

// A password given where `ps` does not show it: from standard input or the environment, never both
// with --password.
TEST(ClientOptions, the_password_comes_from_standard_input_or_the_environment) {
    struct Case {
        const char* what;
        bool given;
        bool from_stdin;
        const char* input;
        const char* environment;
        const char* password; // nullptr: refused
    };
    // The first row checks three rules at once: only the first line is taken, its carriage return
    // is dropped, and standard input wins over a set environment variable. The last two rows are
    // the refusals: two sources for one password, and input without a line.
    const std::vector<Case> cases{
        {"standard input", false, true, "line one\r\nline two\n", "from env", "line one"},
        {"the environment", false, false, "", "from env", "from env"},
        {"--password wins over the environment", true, false, "", "from env", "typed"},
        {"neither", false, false, "", nullptr, ""},
        {"both --password and --password-stdin", true, true, "line\n", nullptr, nullptr},
        {"an empty standard input", false, true, "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ClientOptions options;
        // Stands for the command-line parser, which has already stored --password by the time
        // TakePassword runs.
        if (c.given) options.password = "typed";
        std::istringstream in(c.input);
        const auto refused = TakePassword(options, c.given, c.from_stdin, in, c.environment);
        EXPECT_EQ(refused.has_value(), c.password == nullptr) << c.what;
        if (c.password) {
            EXPECT_EQ(options.password, c.password) << c.what;
        }
    }
}

TEST(ClientOptions, the_config_file_lists_the_relay_nodes_of_a_cluster) {
    ClientOptions options;
    const auto file = Write("relay_urls = [\"ws://relay1.example:7350/relay\", \"ws://relay2.example:7350/relay\"]\n");
    ASSERT_FALSE(ReadConfigFile(file, options));
    EXPECT_EQ(options.relay_urls, (std::vector<std::string>{"ws://relay1.example:7350/relay", "ws://relay2.example:7350/relay"}));
    // The first text fails because relay_urls is not a list, the second at its integer element,
    // after one good address has been read.
    for (const char* bad : {"relay_urls = \"ws://one.example/relay\"\n", "relay_urls = [\"ws://a.example/relay\", 7]\n"}) {
        ClientOptions refused;
        EXPECT_TRUE(ReadConfigFile(Write(bad), refused).has_value()) << bad;
    }
    std::filesystem::remove(file);
}

TEST(ClientOptions, one_provider_base_url_serves_pages_token_and_graph_with_the_stand_ins_application) {
    ClientOptions options;
    // The trailing slash is deliberate: the expected addresses show it removed, with no double
    // slash before "oauth".
    UseSocialProvider("http://127.0.0.1:7360/", options);
    EXPECT_EQ(options.social_dialog_url, "http://127.0.0.1:7360");
    EXPECT_EQ(options.social_token_url, "http://127.0.0.1:7360/oauth/access_token");
    EXPECT_EQ(options.social_graph_url, "http://127.0.0.1:7360");
    EXPECT_EQ(options.social_app_id, kStandInAppId);
    ClientOptions own;
    // An id set beforehand must survive the call; only an empty one is replaced by kStandInAppId.
    own.social_app_id = "mine";
    UseSocialProvider("http://127.0.0.1:7360", own);
    EXPECT_EQ(own.social_app_id, "mine");
    // The port stays with the host while "/api/" is replaced; the second address checks the same
    // with https and no port.
    EXPECT_EQ(SocialSignupUrlBeside("http://127.0.0.1:8080/api/"), "http://127.0.0.1:8080/spinwicket/api/signup_api.php");
    EXPECT_EQ(SocialSignupUrlBeside("https://b.example/api/"), "https://b.example/spinwicket/api/signup_api.php");
}

// A wallet of 1000 in a case means the number was not taken, as that is the initial
// starting_wallet of ClientOptions; a change of that default must be made in these cases too.
struct WalletCase {
    const char* text;
    int wallet;
};

class ClientOptionsWallet : public ::testing::TestWithParam<WalletCase> {};

TEST_P(ClientOptionsWallet, a_starting_wallet_is_read_only_when_an_int_holds_it) {
    ClientOptions options;
    // Parses the text directly, without a file. A wallet that does not fit is not an error: the
    // call still succeeds and the default stays.
    EXPECT_FALSE(ReadConfigTable(toml::parse(GetParam().text), "client.toml", options));
    EXPECT_EQ(options.starting_wallet, GetParam().wallet) << GetParam().text;
}

// The cases take different ways through ReadConfigTable. 250 is an integer and 250.0 a float small
// enough to convert. 3000000000 is an integer above 2147483647, so it passes the float check and
// value_or turns it down. The infinity, the NaN and 1e125 are stopped by the float check before
// any conversion.
INSTANTIATE_TEST_SUITE_P(Cases, ClientOptionsWallet,
                         ::testing::Values(WalletCase{"starting_wallet = 250", 250}, WalletCase{"starting_wallet = 250.0", 250},
                                           WalletCase{"starting_wallet = 3000000000", 1000},
                                           WalletCase{"starting_wallet = inf", 1000}, WalletCase{"starting_wallet = nan", 1000},
                                           // Found by the client_config fuzz target.
                                           WalletCase{"rrl = \"<<<<<<<<<<<<<n.\"\nstarting_wallet = 1e125\nSoc = \"wicks3g\"\n",
                                                      1000}));

} // namespace
} // namespace wickspin::app
