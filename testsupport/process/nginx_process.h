#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/process/child_process.h"

namespace wickspin::testsupport {

// nginx (/usr/sbin/nginx, Debian's nginx-light) as this user, with its own prefix and config in a
// scratch folder, on a free loopback port, balancing HTTP over `upstreams` (HOST:PORT each) as
// deploy/nginx does and passing the caller's address in X-Forwarded-For.
class NginxProcess {
public:
    explicit NginxProcess(const std::vector<std::string>& upstreams);
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;
    [[nodiscard]] unsigned short port() const { return port_; }
    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); } // HOST:PORT

private:
    bool Start(const std::vector<std::string>& upstreams);
    std::filesystem::path dir_;
    unsigned short port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace wickspin::testsupport
