/*
 * Finds out which program holds the FileManager1 name on the session bus.
 * lookup_file_manager_owner asks the bus daemon for the owner and, unless that is this program's
 * own service, for the owner's process id, whose command name is then read from /proc. Both
 * questions are asynchronous and chained through callbacks, and a failure at any step still leads
 * to done, with whatever is known by then.
 */
#include "tw-core/integration/file_manager_owner.hpp"

#include <glib.h>

#include <memory>
#include <utility>

#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

bool is_space(gunichar c) { return g_unichar_isspace(c) != 0; }

using Reply = std::function<void(GVariant*)>;

// A question to the bus daemon; the reply is null on any error, which is dropped unlogged.
void call_bus_daemon(GDBusConnection* connection, const char* method, const std::string& argument, Reply done) {
  // No reply type is given, so each callback checks the type before unpacking. The wait is limited
  // to 1000 ms.
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                         g_variant_new("(s)", argument.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000,
                         nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           // Takes back the heap copy made for this call, so it is freed once the
                           // callback has run.
                           std::unique_ptr<Reply> done(static_cast<Reply*>(data));
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                           (*done)(reply);
                           // The reply dies here, so a callback must copy any text it keeps.
                           if (reply != nullptr) g_variant_unref(reply);
                         },
                         new Reply(std::move(done)));
}

}  // namespace

// Trims white space at both ends and keeps at most 80 characters: "files\n" gives "files". Text
// that is not valid UTF-8 gives an empty string, since the stepping below relies on whole
// characters.
std::string command_name_text(std::string_view comm) {
  if (!g_utf8_validate(comm.data(), static_cast<gssize>(comm.size()), nullptr)) return {};
  const char* begin = comm.data();
  const char* end = comm.data() + comm.size();
  while (begin < end && is_space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr || !is_space(g_utf8_get_char(last))) break;
    end = last;
  }
  const char* cut = begin;
  // Counts characters, not bytes, so a multi-byte letter is not split: 100 two-byte letters are
  // cut to 160 bytes.
  for (int count = 0; count < 80 && cut < end; ++count) cut = g_utf8_next_char(cut);
  return std::string(begin, cut);
}

std::string process_command_name(std::uint32_t pid) {
  if (pid == 0) return {};
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  gchar* contents = nullptr;
  gsize length = 0;
  // The process may have ended since its id was reported; that gives an empty name, not an error.
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
  std::string text = command_name_text(std::string_view(contents, length));
  g_free(contents);
  return text;
}

// With no connection, done runs before this returns; otherwise it runs later, from the callback of
// the first or second question.
void lookup_file_manager_owner(GDBusConnection* connection, bool service_holds_name,
                               std::function<void(FileManagerOwner)> done) {
  if (connection == nullptr) return done({});
  // The callbacks hold this reference, which keeps the connection usable for the second question.
  Ref<GDBusConnection> bus = Ref<GDBusConnection>::share(connection);
  call_bus_daemon(connection, "GetNameOwner", "org.freedesktop.FileManager1",
                  [bus, service_holds_name, done = std::move(done)](GVariant* reply) {
                    FileManagerOwner answer;
                    if (reply != nullptr && g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
                      const char* name = nullptr;
                      g_variant_get(reply, "(&s)", &name);
                      answer.owner = name;
                    }
                    const char* own = g_dbus_connection_get_unique_name(bus.get());
                    // A connection without a unique name can match only an absent owner.
                    const bool same = own == nullptr ? !answer.owner : answer.owner && *answer.owner == own;
                    // The bus's answer and the caller's flag must both agree. If this connection
                    // owns the name but service_holds_name is false, the lookup goes on to the
                    // process id as for a stranger.
                    answer.ours = same && service_holds_name;
                    if (answer.ours) {
                      answer.process_name = "Tidewell";
                      return done(std::move(answer));
                    }
                    if (!answer.owner) return done(std::move(answer));
                    // Copied out because answer is moved into the next callback.
                    const std::string owner = *answer.owner;
                    call_bus_daemon(bus.get(), "GetConnectionUnixProcessID", owner,
                                    [answer = std::move(answer), done](GVariant* pid_reply) mutable {
                                      // If the owner has left the bus in between, the reply is
                                      // null and the answer still carries the owner without a
                                      // looked-up process name.
                                      if (pid_reply != nullptr && g_variant_is_of_type(pid_reply, G_VARIANT_TYPE("(u)"))) {
                                        guint32 pid = 0;
                                        g_variant_get(pid_reply, "(u)", &pid);
                                        answer.process_name = process_command_name(pid);
                                      }
                                      done(std::move(answer));
                                    });
                  });
}

}  // namespace tw
