// The client's config file (client.toml) as the game reads it at start, and the relay address it
// names taken apart. A file is taken or refused with an error text; nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/app/client_options.h"
#include "client/net/relay/relay_url.h"

using namespace wickspin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    toml::table table;
    try {
        table = toml::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const toml::parse_error&) {
        return 0;
    }
    app::ClientOptions options;
    if (app::ReadConfigTable(table, "client.toml", options)) return 0;
    (void)net::parse_relay_url(options.relay_url);
    (void)app::SocialSignupUrlBeside(options.api_base_url);
    return 0;
}
