#pragma once

#include <filesystem>

#include "server/common/server_config.h"

namespace wickspin::server {

// Makes spdlog's default logger the server's: at `config.log_level`, in its format (text lines with
// the time and its UTC offset, or one JSON object a line), to `config.log_file` when set. Without a
// file the lines go where a service manager files them: under systemd's journal (JOURNAL_STREAM
// names the stream) each line carries its syslog priority ("<3>" for an error), so `journalctl -p
// err` finds the errors; elsewhere warnings and errors go to stderr and the rest to stdout.
// Throws std::runtime_error when the log file cannot be opened.
void start_logging(const ServerConfig& config);

// For SIGHUP: the log file is closed and opened again at `file` (after a rotation the server writes
// to the new file); nothing when the server logs to its streams. Throws std::runtime_error when the
// file cannot be opened, and keeps writing to the old one.
void reopen_log(const std::filesystem::path& file);

} // namespace wickspin::server
