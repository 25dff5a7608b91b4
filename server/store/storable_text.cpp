/*
 * Throws on the first parameter that fails the text check; a null parameter has no text and
 * passes.
 */
#include "server/store/storable_text.h"

#include <stdexcept>
#include <string>

#include "server/common/outside_text.h"

namespace wickspin::store {

void require_storable_text(const SqlStatement& statement, const std::vector<SqlValue>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i] && server::text_fault(*params[i], server::TextRule::any) != server::TextFault::none) {
            // Parameters are counted from 1 like the placeholders, so index 0 is reported as
            // parameter 1.
            throw std::invalid_argument(std::string(statement.name) + ": parameter " + std::to_string(i + 1) +
                                        " is not storable text (not UTF-8, or a NUL)");
        }
    }
}

} // namespace wickspin::store
