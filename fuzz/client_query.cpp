// The query of the browser's redirect to the client's loopback port after a social login, read
// as the client reads it. Fields written out by the client's encoder must read back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/net/oauth/url_query.h"

using namespace wickspin::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto fields = ParseQueryFields(text);
    (void)ParseQuery(text);
    if (ParseQueryFields(EncodeQuery(fields)) != fields) __builtin_trap();
    return 0;
}
