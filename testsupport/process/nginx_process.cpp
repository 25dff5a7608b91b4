/*
 * Writes an nginx config into a scratch folder, starts nginx on it and waits until its port
 * accepts a connection. The constructor repeats Start with a newly probed port until one attempt
 * works. The process handle, the port and the folder live in the object, and the destructor stops
 * nginx before deleting the folder it writes to.
 */
#include "testsupport/process/nginx_process.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace wickspin::testsupport {

NginxProcess::NginxProcess(const std::vector<std::string>& upstreams) : dir_(FreshScratchFolder("nginx")) {
    // The free port is found by binding port 0 and letting it go, so another process may take it
    // first: nginx then exits at once, and another port is tried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Start(upstreams)) return;
    }
    // The destructor does not run when a constructor throws, so the folder is removed here.
    std::filesystem::remove_all(dir_);
    throw std::runtime_error("nginx did not start from /usr/sbin/nginx (Debian's nginx-light)");
}

bool NginxProcess::Start(const std::vector<std::string>& upstreams) {
    {
        // The probe's scope ends before nginx starts, which frees the port for it.
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        port_ = probe.local_endpoint().port();
    }
    const auto dir = dir_.string();
    std::ofstream config(dir_ / "nginx.conf");
    config << "worker_processes 1;\npid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log warn;\n"
           << "events { worker_connections 1024; }\nhttp {\n  access_log off;\n";
    // nginx's built-in temp paths may lie where this user cannot write, so they are moved into the
    // scratch folder.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        config << "  " << temp << "_temp_path " << dir << "/" << temp << ";\n";
    }
    config << "  upstream wickspin_api {\n";
    for (const auto& upstream : upstreams) config << "    server " << upstream << " max_fails=1 fail_timeout=2s;\n";
    config << "    keepalive 16;\n  }\n  server {\n    listen 127.0.0.1:" << port_ << ";\n"
           << "    location / {\n      proxy_pass http://wickspin_api;\n      proxy_http_version 1.1;\n"
           << "      proxy_set_header Connection \"\";\n      proxy_set_header Host $host;\n"
           << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
           << "      proxy_next_upstream error timeout;\n    }\n  }\n}\n";
    // Closing flushes the text to the file before nginx reads it.
    config.close();
    process_ = std::make_unique<ChildProcess>(
        ChildStart{{"/usr/sbin/nginx", "-p", dir + "/", "-c", dir + "/nginx.conf", "-e", dir + "/error.log", "-g", "daemon off;"},
                   dir_ / "nginx.log"});
    // Up to 1000 tries with 10 ms between them, so at least ten seconds, unless nginx ends or
    // accepts a connection sooner.
    for (int i = 0; i < 1000; ++i) {
        if (!process_->Running()) return false;
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        boost::system::error_code error;
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, error);
        if (!error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    process_->Stop(SIGKILL);
    return false;
}

NginxProcess::~NginxProcess() {
    if (process_) process_->Stop(SIGTERM);
    std::filesystem::remove_all(dir_);
}

} // namespace wickspin::testsupport
