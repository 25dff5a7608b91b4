#pragma once

namespace wickspin::server {

// What the server tells a service manager that waits for it (systemd's Type=notify, through
// NOTIFY_SOCKET; nothing when no manager asked): ready once every role listens, reloading while a
// SIGHUP is applied, stopping when it stops.
void tell_ready();
void tell_reloading();
void tell_stopping();

} // namespace wickspin::server
