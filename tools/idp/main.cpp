// wickspin-idp: a stand-in for the social network's identity provider, for tests and the local
// demo on machines that cannot reach the real one. Not part of the game or its servers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "tools/idp/stand_in_server.h"

namespace {

// Applications from WICKSPIN_IDP_APPS ("id=secret,id=secret"), beside the demo application.
std::map<std::string, std::string> Applications() {
    std::map<std::string, std::string> apps{{wickspin::idp::kDemoAppId, wickspin::idp::kDemoAppSecret}};
    const char* listed = std::getenv("WICKSPIN_IDP_APPS");
    std::string text = listed ? listed : "";
    std::stringstream entries(text);
    for (std::string entry; std::getline(entries, entry, ',');) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) throw std::runtime_error("WICKSPIN_IDP_APPS: each entry is id=secret");
        apps[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return apps;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"wickspin-idp: stand-in identity provider for Wickspin's tests and local demo (not the real service)"};
    std::string listen = "127.0.0.1:7360";
    std::string ready_file;
    cli.add_option("--listen", listen, "address to serve on, HOST:PORT (port 0: any free one)");
    cli.add_option("--ready-file", ready_file, "once listening, write the bound HOST:PORT to this file");
    CLI11_PARSE(cli, argc, argv);
    try {
        wickspin::idp::StandInProvider provider(Applications());
        wickspin::idp::StandInServer server(provider, listen);
        std::cout << "wickspin-idp listening on " << server.base_url() << std::endl;
        if (!ready_file.empty()) {
            const auto partial = ready_file + ".partial";
            std::ofstream(partial) << server.address() << "\n";
            std::filesystem::rename(partial, ready_file);
        }
        // Serves until the process is stopped; everything it holds is in memory.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } catch (const std::exception& failure) {
        std::cerr << "wickspin-idp: " << failure.what() << "\n";
        return 1;
    }
}
