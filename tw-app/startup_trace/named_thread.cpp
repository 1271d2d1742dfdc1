/*
 * Starts named threads and tells the calling thread its name. A name set here is kept twice: in
 * full in a thread-local string, and shortened in the kernel. Both belong to the calling thread,
 * so a new thread names itself before its body runs.
 */
#include "tw-app/startup_trace/named_thread.hpp"

#include <glib.h>
#include <fcntl.h>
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
  // name[cut] is the first byte dropped. With 14 ASCII bytes and then a two-byte letter, name[15]
  // is a continuation byte, so cut falls to 14 and the letter goes whole.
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

std::string system_thread_name() {
  char own[32] = {};
  if (pthread_getname_np(pthread_self(), own, sizeof own) != 0 || own[0] == '\0') return {};
  // A thread nobody named carries the name of the thread that started it, which is at first
  // the process's own: that is no name of its own.
  char first[32] = {};
  const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const ssize_t n = ::read(fd, first, sizeof first - 1);
    ::close(fd);
    if (n > 0) first[n] = '\0';
    // The kernel ends comm with a newline, which would spoil the comparison below. If the file
    // can't be read, first stays empty and own is returned.
    for (char& c : first)
      if (c == '\n') c = '\0';
  }
  if (std::string_view(own) == std::string_view(first)) return {};
  return own;
}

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
  // Destroying a std::thread that is still joinable terminates the process, so it is detached
  // before leaving scope.
  thread->detach();
  return {};
}

}  // namespace tw
