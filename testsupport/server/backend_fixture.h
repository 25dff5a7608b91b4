/*
 * Gives each test a live backend whose time and identity checks the test controls. SetUp goes
 * through start(), which a test can call again with other settings to restart the server. The
 * scratch folder and schema belong to the fixture, not the server, so they survive such a restart.
 * The request helpers look up the port on each call and so reach the current server.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "server/api/identity_verifier.h"
#include "testsupport/server/api_test_support.h"
#include "testsupport/server/manual_clock.h"

namespace wickspin::api::testing {

// Accepts every access token whose text is "valid-for-" + the social id: the provider's stand-in.
class FakeIdentityProvider final : public IdentityVerifier {
public:
    std::optional<VerifiedIdentity> verify(const std::string& social_id, const std::string& token) override {
        // For social id "42" only the token "valid-for-42" passes. The returned name is fixed,
        // whatever the id.
        if (token != "valid-for-" + social_id) return std::nullopt;
        return VerifiedIdentity{social_id, "Provider Name"};
    }
};

// A test of the backend over real HTTP on loopback, once per engine (SQLite, PostgreSQL), on a
// manual clock and with the fake identity provider; callers on several loopback addresses.
class BackendOnEngine : public ::testing::TestWithParam<Engine> {
public:
    // Where the manual clock starts: 2027-01-15T08:00:00Z.
    static constexpr std::int64_t start_ms = 1'800'000'000'000;

protected:
    void SetUp() override { start(test_settings(scratch_.path())); }

    void start(ApiSettings settings) {
        // The old server is stopped first, so two servers never work on the same storage. On the
        // skip below backend_ stays null, and the helpers that use it must not be called.
        backend_.reset();
        if (!place_database(GetParam(), settings, schema_)) GTEST_SKIP() << no_postgres_message;
        // Copied after place_database, so it includes the database URL the server is given.
        settings_ = settings;
        auto clock = std::make_unique<ManualClock>(start_ms);
        // Taken before ownership moves away. Every start() makes a new clock at start_ms: earlier
        // advances are lost, and a copy of the old pointer must not be used.
        clock_ = clock.get();
        ApiDependencies dependencies;
        dependencies.clock = std::move(clock);
        dependencies.verifier = std::make_unique<FakeIdentityProvider>();
        backend_ = std::make_unique<RunningBackend>(settings, std::move(dependencies));
    }

    unsigned short port() const { return backend_->port(); }
    store::Store& store() { return backend_->server().store(); }
    HttpAnswer post(const std::string& path, const Fields& fields, const std::optional<std::string>& bearer = {}) {
        return post_form(port(), path, fields, bearer);
    }
    HttpAnswer post_from(const std::string& address, const std::string& path, const Fields& fields,
                         const std::optional<std::string>& bearer = {}) {
        // The empty second field means no X-Forwarded-For header is sent.
        return post_form(port(), path, fields, bearer, {address, ""});
    }
    HttpAnswer login(const std::string& email, const std::string& password) {
        return post("/api/login_api.php", {{"email", email}, {"password", password}});
    }
    HttpAnswer login_from(const std::string& address, const std::string& email, const std::string& password) {
        return login_via({address, ""}, email, password);
    }
    HttpAnswer login_via(const CallOrigin& origin, const std::string& email, const std::string& password) {
        return post_form(port(), "/api/login_api.php", {{"email", email}, {"password", password}}, std::nullopt, origin);
    }

    std::string reset_link_from_outbox() {
        // Returns only the link's secret. The expectation is not fatal, so after a failed wait the
        // caller still goes on with an empty string.
        auto secret = wait_for_reset_secret(settings_.outbox());
        EXPECT_FALSE(secret.empty()) << "no reset mail in " << settings_.outbox();
        return secret;
    }

    // Members are destroyed in reverse order: the backend stops before its schema is dropped, and
    // the folder goes last. Keep backend_ below the others.
    ScratchDir scratch_;
    std::unique_ptr<ScratchSchema> schema_;
    ApiSettings settings_;
    ManualClock* clock_ = nullptr;
    std::unique_ptr<RunningBackend> backend_;
};

} // namespace wickspin::api::testing
