#pragma once

#include <filesystem>

namespace wickspin::server {

// The data folder and the database files hold password hashes and session digests, so the server
// keeps them to its own user: folders it makes are 0700, files 0600. One that already exists and
// grants others any right (what a default umask gives: 0755, 0644) is made the owner's alone; one
// that only lets its group read (0750, 0640: an operator's backup group, as PostgreSQL allows) keeps
// that and loses only a group's write. Each change is logged as a warning; a folder or file the
// server may not change (another user's) is only warned about.

// Makes `folder` (and any missing parent, with the usual modes) and keeps it private.
void make_private_folder(const std::filesystem::path& folder);

// Makes `file` empty when it is missing, with mode 0600, or tightens it like a folder.
void make_private_file(const std::filesystem::path& file);

// Tightens `file` when it exists; a missing file is left missing.
void keep_private_if_present(const std::filesystem::path& file);

} // namespace wickspin::server
