/*
 * Joins questions about the same address into one asynchronous GIO query. The first asker starts
 * it, later ones just add their callback to the map entry, and the completion hands all of them
 * the same result, which is empty if the query failed.
 */
#include "tw-app/window/this_pc/capacity_queries.hpp"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

struct Outstanding {
  std::vector<CapacityAnswer> waiters;
};

std::map<std::string, Outstanding>& outstanding() {
  static std::map<std::string, Outstanding> queries;
  return queries;
}

std::uint64_t started = 0;

}  // namespace

void query_capacity(const std::string& address, CapacityAnswer answer) {
  auto [at, fresh] = outstanding().try_emplace(address);
  at->second.waiters.push_back(std::move(answer));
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
        std::vector<CapacityAnswer> waiters = std::move(at->second.waiters);
        // The entry is removed before the callbacks run, so one that asks again starts a fresh
        // query, and its change to the map does not disturb this loop over the moved vector.
        outstanding().erase(at);
        for (CapacityAnswer& answer : waiters) answer(space);
      },
      new std::string(address));
}

std::uint64_t capacity_queries_started() { return started; }

}  // namespace tw
