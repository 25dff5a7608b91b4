#include "server/api/api_role.h"

#include "server/api/api_server.h"

namespace wickspin::api {

namespace {
class ApiRole final : public server::Role {
public:
    ApiRole(boost::asio::io_context& io, ApiSettings settings) : server_(io, std::move(settings)) {}
    void stop() override { server_.stop(); }
    void reload(const server::ServerConfig& config) override { server_.reload(read_api_settings(config)); }
    boost::asio::ip::tcp::endpoint local_endpoint() const override { return server_.local_endpoint(); }

private:
    ApiServer server_;
};
} // namespace

std::unique_ptr<server::Role> start_api(boost::asio::io_context& io, ApiSettings settings) {
    return std::make_unique<ApiRole>(io, std::move(settings));
}

} // namespace wickspin::api
