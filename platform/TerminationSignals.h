#pragma once
// SIGTERM, SIGINT and SIGHUP as an orderly end: the handler runs later on the thread of the
// event loop (whichever loop runs then, also a dialog's), so it may close windows and write
// settings.
#include <functional>

namespace platform {

// Call once, from the GUI thread, after the application object exists. Returns false when the
// signals cannot be caught (they then keep their default action).
bool HandleTerminationSignals(std::function<void()> onSignal);

} // namespace platform
