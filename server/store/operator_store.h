#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/store/store_ids.h"

namespace wickspin::store {

// An operator of the console: a name and an argon2id password hash, never a player's account.
struct Operator {
    std::int64_t id = 0;
    std::string name;
    std::string password_hash;
};

// One action of an operator, as the audit log keeps it: who, when, what, on what, and how it went.
struct AuditEntry {
    TimeMs at_ms = 0;
    std::string operator_name;
    std::string action; // "grant", "disable", "close_room", ...
    std::string target; // "account 7", "room r1 on relay-a", ...
    std::string detail; // the reason, the message, the outcome
};

// The console's operators, their sessions (keyed by a digest of the token) and the audit log.
class OperatorStore {
public:
    OperatorStore() = default;
    OperatorStore(const OperatorStore&) = delete;
    OperatorStore& operator=(const OperatorStore&) = delete;
    virtual ~OperatorStore() = default;

    // nullopt when the name is taken.
    virtual std::optional<std::int64_t> create_operator(const std::string& name, const std::string& password_hash,
                                                        TimeMs now) = 0;
    virtual std::optional<Operator> find_operator(const std::string& name) = 0;
    virtual std::vector<std::string> operator_names() = 0;

    virtual void add_operator_session(const std::string& token_hash, std::int64_t operator_id, TimeMs now, TimeMs expires) = 0;
    virtual std::optional<Operator> session_operator(const std::string& token_hash, TimeMs now) = 0;
    virtual void end_operator_session(const std::string& token_hash) = 0;

    virtual void audit(const AuditEntry& entry) = 0;
    // The newest `limit` entries, newest first.
    virtual std::vector<AuditEntry> audit_log(int limit) = 0;
};

} // namespace wickspin::store
