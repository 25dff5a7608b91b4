/*
 * Publishes a listening endpoint through a file; the temporary stream is flushed and closed at its
 * statement's end, before the rename.
 */
#include "server/common/ready_file.h"

#include <fstream>

namespace wickspin::server {

void write_ready_file(const std::filesystem::path& file, const boost::asio::ip::tcp::endpoint& endpoint) {
    const auto partial = file.string() + ".partial";
    std::ofstream(partial) << endpoint.address().to_string() << ":" << endpoint.port() << "\n";
    std::filesystem::rename(partial, file);
}

} // namespace wickspin::server
