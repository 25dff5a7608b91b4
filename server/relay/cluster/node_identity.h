#pragma once
// Who a relay node is in the cluster's directory: the URL players reach it at (its name there), and
// the holder of that name (the node's own name and listen address), which its presence carries so
// that two processes configured with one URL are told apart.

#include <string>

#include "server/common/cluster_config.h"

namespace wickspin::relay::cluster {

// The node's public URL: `configured` ([cluster] public_url, or --public-url) with {port} replaced
// by the port of `listen` (HOST:PORT); ws://HOST:PORT/relay of `listen` when nothing is configured.
// Throws std::runtime_error when it cannot be told: a listen port of 0 where the URL needs it (it
// would change at every start), or a wildcard listen address with nothing configured.
std::string node_public_url(const std::string& configured, const std::string& listen);

// What the node's presence holds: NAME@HOST:PORT. A restart of the same node holds it again; a
// second process under the same URL cannot (it has another name or another address).
std::string presence_holder(const std::string& node_name, const std::string& listen);

// Returns once the node's name in the directory is free for `config.holder`: at once when no
// presence holds it or this holder does; a presence of another holder is watched until it expires
// (up to the presence time-to-live). Throws std::runtime_error, naming that holder, when it is
// renewed meanwhile: a live node announces itself under this URL. When Redis cannot be reached or
// asked just now, the check is left to the directory's scripts, which never take over a presence
// that another holder renews.
void claim_node_identity(const server::ClusterConfig& config);

} // namespace wickspin::relay::cluster
