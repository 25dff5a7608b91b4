/*
 * Sends systemd one state message per call; the 0 keeps NOTIFY_SOCKET set, so later calls still
 * reach it.
 */
#include "server/common/service_manager.h"

#include <systemd/sd-daemon.h>

namespace wickspin::server {

void tell_ready() { sd_notify(0, "READY=1\nSTATUS=Serving"); }

void tell_reloading() { sd_notify(0, "RELOADING=1\nSTATUS=Reloading the config"); }

void tell_stopping() { sd_notify(0, "STOPPING=1\nSTATUS=Stopping"); }

} // namespace wickspin::server
