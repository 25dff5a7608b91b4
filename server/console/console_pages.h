#pragma once

#include <string>
#include <vector>

#include "server/console/relay_nodes.h"
#include "server/store/store.h"

namespace wickspin::console {

// Who a page is for: the operator signed in, the token its forms carry back (OperatorSessions::
// form_token) and the section of the site it belongs to (its link in the header is marked).
struct PageFrame {
    std::string operator_name;
    std::string form_token;
    std::string section;
};

// A notice over a page's content: what an action did, or why it was refused.
struct Notice {
    std::string text;
    bool refused = false;
};

// The console's pages, whole HTML documents. Every text that came from outside is escaped.
std::string page(const PageFrame& frame, const std::string& title, const std::string& body, const Notice& notice = {});
// The hidden field every form of a page carries.
std::string form_token_field(const std::string& form_token);

std::string sign_in_page(const std::string& form_token, const std::string& problem);
std::string accounts_page(const PageFrame& frame, const std::string& query, const std::vector<store::Account>& accounts);
std::string account_page(const PageFrame& frame, const store::Account& account, const std::vector<store::WalletEntry>& ledger,
                         const Notice& notice);
std::string tournaments_page(const PageFrame& frame, const std::vector<store::TournamentSummary>& tournaments);
// One edition drawn as a bracket (the league's four matches, the semifinals, the final and the
// champion), with links to the tournament's other editions and the refused reports kept for it.
// `newest` is the number of the tournament's newest edition.
std::string bracket_page(const PageFrame& frame, const store::EditionView& view, int newest);
std::string relays_page(const PageFrame& frame, const std::vector<RelayNodeRooms>& nodes, const Notice& notice);
std::string audit_page(const PageFrame& frame, const std::vector<store::AuditEntry>& entries);

} // namespace wickspin::console
