#pragma once
// The desktop's session bus for the launcher's own messages to the desktop (the launcher entry's
// progress, notifications): one connection of the launcher's own, made once and asynchronously,
// and only to a bus that runs already: where there is none, nothing starts one.
#include <gio/gio.h>

#include <functional>

namespace platform {

// Runs `use` on the calling thread's main loop once the bus is connected (at once when it is),
// in the order of the calls; never when there is no bus or it has gone. GUI thread.
void WithSessionBus(std::function<void(GDBusConnection* bus)> use);

}  // namespace platform
