#include "tw-app/startup_trace/named_thread.hpp"

#include <glib.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

namespace tw {

namespace {
thread_local std::string g_thread_name;
}

std::string kernel_thread_name(std::string_view name) {
  constexpr size_t kLimit = 15;
  if (name.size() <= kLimit) return std::string(name);
  size_t cut = kLimit;
  // Step back over UTF-8 continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

void set_current_thread_name(std::string_view name) {
  g_thread_name = std::string(name);
  std::string short_name = kernel_thread_name(name);
  pthread_setname_np(pthread_self(), short_name.c_str());
}

const std::string& current_thread_name() { return g_thread_name; }

bool on_first_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

std::expected<std::thread, std::string> start_named_thread(std::string name,
                                                           std::function<void()> body) {
  try {
    return std::thread([name = std::move(name), body = std::move(body)] {
      set_current_thread_name(name);
      body();
    });
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<void, std::string> start_detached_thread(std::string name,
                                                       std::function<void()> body) {
  auto thread = start_named_thread(std::move(name), std::move(body));
  if (!thread) return std::unexpected(thread.error());
  thread->detach();
  return {};
}

}  // namespace tw
