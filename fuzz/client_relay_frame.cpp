// The client's reading of one relay frame into the event it reports: whatever the relay sends,
// the reader gives an event, an Error event for what is not the protocol, or nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/net/relay/relay_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)wickspin::net::event_from_frame(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
