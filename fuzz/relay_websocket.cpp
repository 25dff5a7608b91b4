// A client connection's bytes as the relay reads them: the HTTP upgrade request, then WebSocket
// frames (masked, possibly fragmented, control frames between them) taken as the session takes
// them, a message read in steps and handed to the request reader when whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "server/relay/outgoing.h"
#include "server/relay/relay_settings.h"
#include "server/relay/request.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace wickspin::relay;

// As the session reads: its header limit, its read step, and the default frame limit.
constexpr std::size_t max_request_header_bytes = 4096;
constexpr std::size_t read_step_bytes = 256;

void read_frames(websocket::stream<beast::test::stream>& ws) {
    beast::flat_buffer buffer;
    beast::error_code error;
    for (;;) {
        ws.read_some(buffer, read_step_bytes, error);
        if (error) return;
        if (!ws.is_message_done()) continue;
        const auto text = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        if (!ws.got_text()) continue;
        const auto parsed = parse_request(text);
        if (const auto* refused = std::get_if<RequestError>(&parsed)) (void)outgoing::error(refused->code, refused->message);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The request's bytes reach the relay first, the frames' only after it has answered the upgrade
    // (a client waits for that answer; the session drops what its request parser read beyond it).
    const auto header_end = bytes.find("\r\n\r\n");
    const auto request_bytes = header_end == std::string_view::npos ? bytes : bytes.substr(0, header_end + 4);
    const auto frame_bytes = bytes.substr(request_bytes.size());

    boost::asio::io_context io;
    beast::flat_buffer buffer{4096};
    http::request_parser<http::empty_body> parser;
    parser.header_limit(max_request_header_bytes);
    beast::error_code error;
    {
        beast::test::stream client(io);
        beast::test::stream server(io);
        client.connect(server);
        client.write_some(boost::asio::buffer(request_bytes.data(), request_bytes.size()));
        client.close(); // a request with a body would read on into the frames: here it reads the end
        http::read(server, buffer, parser, error);
    }
    if (error) return 0;
    const auto request = parser.release();
    if (!websocket::is_upgrade(request) || frame_bytes.empty()) return 0;

    beast::test::stream client(io);
    websocket::stream<beast::test::stream> ws(io);
    client.connect(ws.next_layer());
    ws.read_message_max(RelaySettings{}.max_frame_bytes);
    ws.auto_fragment(false);
    ws.accept(request, error);
    if (error) return 0;
    client.write_some(boost::asio::buffer(frame_bytes.data(), frame_bytes.size()));
    client.close();
    read_frames(ws);
    return 0;
}
