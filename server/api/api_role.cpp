#include "server/api/api_role.h"

#include "server/api/api_server.h"
#include "server/common/listen_address.h"

namespace wickspin::api {

namespace {
class ApiRole final : public server::Role {
  public:
    ApiRole(boost::asio::io_context& io, ApiSettings settings, boost::asio::ip::tcp::endpoint asked)
        : server_(io, std::move(settings)), endpoint_(asked.address(), server_.port()) {}
    void stop() override { server_.stop(); }
    boost::asio::ip::tcp::endpoint local_endpoint() const override { return endpoint_; }

  private:
    ApiServer server_;
    boost::asio::ip::tcp::endpoint endpoint_;
};
} // namespace

std::unique_ptr<server::Role> start_api(boost::asio::io_context& io, const server::ServerConfig& config) {
    return std::make_unique<ApiRole>(io, read_api_settings(config), server::parse_listen_address(config.api_listen));
}

} // namespace wickspin::api
