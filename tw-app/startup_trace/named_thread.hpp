// Threads that carry a name: the full name is kept for the crash log, the kernel gets at
// most 15 bytes of it (cut at a character boundary).
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace tw {

// The name the kernel keeps for a thread name: at most 15 bytes, never half a character.
std::string kernel_thread_name(std::string_view name);

// Names the calling thread (full name for the crash log, cut name for the kernel).
void set_current_thread_name(std::string_view name);

// The calling thread's full name as set above, or empty.
const std::string& current_thread_name();

// The name the calling thread was given through the system (GLib's threads, other libraries'),
// or empty when it only carries the name of the process.
std::string system_thread_name();

// True on the process's first thread.
bool on_first_thread();

// Starts a thread that names itself before running the body; the error is the system's.
std::expected<std::thread, std::string> start_named_thread(std::string name,
                                                           std::function<void()> body);

// The same, detached.
std::expected<void, std::string> start_detached_thread(std::string name,
                                                       std::function<void()> body);

}  // namespace tw
