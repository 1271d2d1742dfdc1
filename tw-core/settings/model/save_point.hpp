#pragma once
// A hook into the settings transactions of one thread.

#include <functional>

namespace tw {

struct Settings;

// Called on this thread, within each transaction that saves, with the changed copy just before
// it is written (settings.lock still held), so the caller may show the change while the write
// and its fsync finish. Empty to stop.
void set_settings_save_point(std::function<void(const Settings& changed)> point);

}  // namespace tw
