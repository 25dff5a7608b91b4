// wickspin-idp: a stand-in for the social network's identity provider, for tests and the local
// demo on machines that cannot reach the real one. Not part of the game or its servers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "tools/idp/stand_in_provider.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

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

void Serve(tcp::socket socket, wickspin::idp::StandInProvider& provider) {
    // A browser that goes quiet is let go after a while.
    timeval idle{30, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(64 * 1024);
        beast::error_code error;
        http::read(socket, buffer, parser, error);
        if (error) return;
        const auto& request = parser.get();
        wickspin::idp::Response answer;
        try {
            answer = provider.Handle({std::string(request.method_string()), std::string(request.target()),
                                      std::string(request[http::field::content_type]),
                                      std::string(request[http::field::authorization]), request.body()});
        } catch (const std::exception& failure) {
            answer = {500, "text/plain", std::string("stand-in failure: ") + failure.what(), {}};
        }
        http::response<http::string_body> response(static_cast<http::status>(answer.status), request.version());
        response.set(http::field::content_type, answer.content_type);
        response.set(http::field::cache_control, "no-store");
        if (!answer.location.empty()) response.set(http::field::location, answer.location);
        response.body() = std::move(answer.body);
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        http::write(socket, response, error);
        if (error || !response.keep_alive()) return;
    }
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
        const auto colon = listen.rfind(':');
        if (colon == std::string::npos) throw std::runtime_error("--listen needs HOST:PORT");
        auto host = listen.substr(0, colon);
        if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
        boost::asio::io_context io;
        tcp::acceptor acceptor(io, {boost::asio::ip::make_address(host), static_cast<unsigned short>(std::stoi(listen.substr(colon + 1)))});
        wickspin::idp::StandInProvider provider(Applications());
        const auto bound = acceptor.local_endpoint();
        const std::string address = bound.address().to_string() + ":" + std::to_string(bound.port());
        std::cout << "wickspin-idp listening on http://" << address << std::endl;
        if (!ready_file.empty()) {
            const auto partial = ready_file + ".partial";
            std::ofstream(partial) << address << "\n";
            std::filesystem::rename(partial, ready_file);
        }
        for (;;) {
            tcp::socket socket(io);
            acceptor.accept(socket);
            std::thread([socket = std::move(socket), &provider]() mutable { Serve(std::move(socket), provider); }).detach();
        }
    } catch (const std::exception& failure) {
        std::cerr << "wickspin-idp: " << failure.what() << "\n";
        return 1;
    }
}
