// wickspin-test-proxy: the tests' TCP proxy on its own, for trying a client on a bad network by
// hand. It prints the address to connect to, then takes one command a line on its input:
//   hold MS | hold | release | delay MS | reset | cut MS | quit
#include <iostream>
#include <sstream>
#include <string>

#include "testsupport/net/tcp_proxy.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: wickspin-test-proxy HOST:PORT (the server to pass connections on to)\n";
        return 2;
    }
    wickspin::testsupport::TcpProxy proxy(argv[1]);
    std::cout << "proxy listening on " << proxy.address() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        long long ms = -1;
        words >> command >> ms;
        const std::chrono::milliseconds span(ms < 0 ? 0 : ms);
        if (command == "hold" && ms >= 0) {
            proxy.Hold(span);
        } else if (command == "hold") {
            proxy.HoldUntilReleased();
        } else if (command == "release") {
            proxy.Release();
        } else if (command == "delay" && ms >= 0) {
            proxy.Delay(span);
        } else if (command == "reset") {
            proxy.Reset();
        } else if (command == "cut" && ms >= 0) {
            proxy.Cut(span);
        } else if (command == "quit") {
            break;
        } else if (!command.empty()) {
            std::cout << "commands: hold MS | hold | release | delay MS | reset | cut MS | quit" << std::endl;
            continue;
        }
        std::cout << "ok " << line << " (open " << proxy.Open() << ", accepted " << proxy.Accepted() << ")" << std::endl;
    }
    return 0;
}
