// The backend's reading of a form body and of a query: %-decoding, the fields in order, and a
// field looked up by name. A field the form reads must be what the query lookup finds by its name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/api/call_context.h"
#include "server/api/form.h"

using namespace wickspin::api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)url_decode(text);
    (void)parse_id(text);
    const auto form = Form::parse(text);
    if (!form) return 0;
    for (const auto& [name, value] : form->fields()) {
        // Both the form and the query take the first field of a name.
        const auto first = form->get(name);
        if (!first) __builtin_trap();
        const auto queried = query_value(text, name);
        if (queried != first) __builtin_trap();
        (void)parse_id(value);
    }
    return 0;
}
