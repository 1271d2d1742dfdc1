#include "tw-app/window/this_pc/capacity_queries.hpp"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

struct Waiter {
  std::uint64_t id = 0;
  CapacityAnswer answer;
};

struct Outstanding {
  std::vector<Waiter> waiters;
};

std::map<std::string, Outstanding>& outstanding() {
  static std::map<std::string, Outstanding> queries;
  return queries;
}

std::uint64_t started = 0;
std::uint64_t next_waiter = 0;

// The deadline passed: this asker hears nothing; the query itself stays outstanding.
void give_up(const std::string& address, std::uint64_t id) {
  auto at = outstanding().find(address);
  if (at == outstanding().end()) return;
  auto& waiters = at->second.waiters;
  for (auto it = waiters.begin(); it != waiters.end(); ++it) {
    if (it->id != id) continue;
    CapacityAnswer answer = std::move(it->answer);
    waiters.erase(it);
    answer(std::nullopt);
    return;
  }
}

}  // namespace

void query_capacity(const std::string& address, CapacityAnswer answer) {
  const std::uint64_t id = ++next_waiter;
  auto [at, fresh] = outstanding().try_emplace(address);
  at->second.waiters.push_back({id, std::move(answer)});
  struct Deadline {
    std::string address;
    std::uint64_t id;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kCapacityDeadlineMs,
      +[](gpointer data) -> gboolean {
        const auto* deadline = static_cast<Deadline*>(data);
        give_up(deadline->address, deadline->id);
        return G_SOURCE_REMOVE;
      },
      new Deadline{address, id}, +[](gpointer data) { delete static_cast<Deadline*>(data); });
  if (!fresh) return;
  ++started;
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  g_file_query_filesystem_info_async(
      file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE "," G_FILE_ATTRIBUTE_FILESYSTEM_SIZE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> address(static_cast<std::string*>(data));
        Ref<GFileInfo> info = adopt(g_file_query_filesystem_info_finish(G_FILE(source), result, nullptr));
        const std::optional<FilesystemSpace> space = info ? filesystem_space(info.get()) : std::nullopt;
        auto at = outstanding().find(*address);
        if (at == outstanding().end()) return;
        std::vector<Waiter> waiters = std::move(at->second.waiters);
        outstanding().erase(at);
        for (Waiter& waiter : waiters) waiter.answer(space);
      },
      new std::string(address));
}

std::uint64_t capacity_queries_started() { return started; }

}  // namespace tw
