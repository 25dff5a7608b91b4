#include "server/api/api_role.h"

namespace wickspin::api {

std::unique_ptr<ApiRole> start_api(boost::asio::io_context& io, ApiSettings settings) {
    return std::make_unique<ApiRole>(io, std::move(settings));
}

} // namespace wickspin::api
