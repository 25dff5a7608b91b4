/*
 * Builds a whole HTTP answer as one string, head and body together, ready to be written in one go.
 */
#include "server/common/refused_connection.h"

namespace wickspin::server {

std::string service_unavailable(unsigned retry_after_seconds, std::string_view json_body) {
    // Content-Length counts bytes, so the body must follow unchanged.
    std::string response = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: " + std::to_string(retry_after_seconds) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json_body.size()) +
                           "\r\nConnection: close\r\n\r\n";
    response += json_body;
    return response;
}

} // namespace wickspin::server
