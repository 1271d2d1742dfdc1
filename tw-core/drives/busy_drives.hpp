// The drives whose rename runs: their folders vanish for a moment while the drive is unmounted
// and mounted again, and the listing must not take that for a pulled-out drive. One list per
// thread; every user runs on the UI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

[[nodiscard]] const std::vector<std::string>& busy_drives();
// The same address may stand twice while two renames of it run.
void busy_drives_add(std::string address);
// Takes out the first entry equal to the address.
void busy_drives_remove(std::string_view address);

}  // namespace tw
