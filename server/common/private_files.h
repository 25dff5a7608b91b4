#pragma once

#include <filesystem>

namespace wickspin::server {

// The data folder and the database files hold password hashes and session digests, so the server
// keeps them to its own user: folders it makes are 0700, files 0600. A folder or file that already
// exists keeps a group's read access (an operator's backup group, as PostgreSQL allows) but loses
// every right of others and a group's write; each such change is logged as a warning. A folder the
// server may not change (another user's) is only warned about.

// Makes `folder` (and any missing parent, with the usual modes) and keeps it private.
void make_private_folder(const std::filesystem::path& folder);

// Makes `file` empty when it is missing, with mode 0600, or tightens it like a folder.
void make_private_file(const std::filesystem::path& file);

// Tightens `file` when it exists; a missing file is left missing.
void keep_private_if_present(const std::filesystem::path& file);

} // namespace wickspin::server
