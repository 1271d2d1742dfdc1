/*
 * Works out which XDG_DESKTOP_PORTAL_DIR the desktop portal runs with, by asking systemd's user
 * manager over the session bus. The live portal process is the preferred source, read through
 * /proc; only when that fails are the unit's settings collected and stacked into layers, where the
 * last assignment wins. Bus failures turn into empty results, while text that cannot be
 * interpreted comes back as a reason string. The parsing functions work on plain values and need
 * no bus. Two further entry points tell whether the graphical session target is active and run
 * systemctl on the portal's unit.
 */
#include "tw-core/integration/portal_service.hpp"

#include <gio/gio.h>

#include <cerrno>

#include <fstream>
#include <memory>
#include <sstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {

namespace {

// Applies to each call separately. portal_service_environment makes several calls in a row, so a
// bus that does not answer can hold the worker for a multiple of this.
constexpr int kCallTimeoutMs = 5000;
constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";

struct VariantFree {
  void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantFree>;

// An entry without '=' comes back whole, because find then gives npos and substr reads that as "to
// the end".
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// With an explicit length, g_utf8_validate also rejects text that contains a NUL byte.
bool valid_utf8(std::string_view text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }

// Reads to the end of the stream instead of asking for a size first, since files under /proc
// report a size of 0.
std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  // Copying an empty file sets the fail bit on `text`, not on `in`, so an empty file gives an
  // empty string and not nullopt.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// The value of one systemd property, or null when the call fails or the type is not the expected
// one. Callers can therefore use the typed getters on a non-null result without checking again.
Variant property(GDBusConnection* bus, const char* path, const char* interface, const char* name,
                       const GVariantType* type) {
  // The call takes over the floating parameters, so they need no unref here.
  GVariant* reply = g_dbus_connection_call_sync(bus, kSystemd, path, "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return {};
  GVariant* value = nullptr;
  // "v" hands out a reference of its own, so the value outlives the reply that is released next.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  if (value == nullptr || !g_variant_is_of_type(value, type)) {
    if (value != nullptr) g_variant_unref(value);
    return {};
  }
  return Variant(value);
}

// A failed call and an empty list look the same to the caller. The "&s" strings are borrowed from
// `value`, so they are copied into `out` while it is still alive.
std::vector<std::string> strings_property(GDBusConnection* bus, const char* path, const char* interface,
                                          const char* name) {
  std::vector<std::string> out;
  Variant value = property(bus, path, interface, name, G_VARIANT_TYPE("as"));
  if (!value) return out;
  GVariantIter iter;
  g_variant_iter_init(&iter, value.get());
  const char* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
  return out;
}

// GetUnit knows only the units systemd has in memory, and LoadUnit also reads them from disk. With
// `load` false a unit that is not loaded gives nullopt, and asking does not load it.
std::optional<std::string> unit_path(GDBusConnection* bus, const char* unit, bool load) {
  for (const char* method : {"GetUnit", "LoadUnit"}) {
    if (!load && std::string_view(method) == "LoadUnit") break;
    GVariant* reply = g_dbus_connection_call_sync(bus, kSystemd, kManagerPath, "org.freedesktop.systemd1.Manager",
                                                  method, g_variant_new("(s)", unit), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
    if (reply == nullptr) continue;
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // "&o" points into the reply, so the path must be copied before the unref.
    std::string out = path;
    g_variant_unref(reply);
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> process_environment(GDBusConnection* bus, const std::string& unit) {
  Variant pid = property(bus, unit.c_str(), "org.freedesktop.systemd1.Service", "MainPID", G_VARIANT_TYPE_UINT32);
  // systemd reports a MainPID of 0 while the service has no main process.
  if (!pid || g_variant_get_uint32(pid.get()) == 0) return std::nullopt;
  return read_whole("/proc/" + std::to_string(g_variant_get_uint32(pid.get())) + "/environ");
}

}  // namespace

// An entry without '=' is skipped, and an empty value counts as found. With the layers {"A=1"} and
// {"A=2", "A=3"}, the name "A" gives "3".
std::optional<std::string> find_in_environment(const std::vector<std::vector<std::string>>& layers,
                                               std::string_view name) {
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
    for (auto entry = layer->rbegin(); entry != layer->rend(); ++entry)
      if (std::size_t eq = entry->find('='); eq != std::string::npos && std::string_view(*entry).substr(0, eq) == name)
        return entry->substr(eq + 1);
  return std::nullopt;
}

// A bare name removes the variable whatever its value, while "A=1" removes it only when the value
// is exactly "1".
bool unset_removes(const std::vector<std::string>& unset, std::string_view name, std::string_view value) {
  for (const std::string& entry : unset) {
    if (entry == name) return true;
    // Equal names in a longer entry mean the character at name.size() is '=', so the value starts
    // one further. For "A=" that is the end of the string, which substr accepts as an empty value.
    if (name_of(entry) == name && entry.size() > name.size() && std::string_view(entry).substr(name.size() + 1) == value)
      return true;
  }
  return false;
}

// One value that cannot be read gives up the whole file, even when it belongs to another variable.
// A line such as `A = "x y"` becomes the entry `A=x y`.
std::optional<std::vector<std::string>> parse_environment_file(std::string_view text) {
  std::vector<std::string> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline; the remaining text is then emptied, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.empty() || line.starts_with('#') || line.starts_with(';')) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = trim_white_space(line.substr(0, eq));
    std::string_view value = trim_white_space(line.substr(eq + 1));
    // A backslash can be an escape or join the next line to this one, so either case is refused
    // here. The test comes before the quotes are removed and so covers quoted values too.
    if (value.find('\\') != std::string_view::npos) return std::nullopt;
    // The size test keeps a lone quote from serving as both opening and closing mark; the next
    // check refuses it instead.
    if (value.size() > 1 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // Quotes left inside mean several quoted pieces: `"a""b"` loses its outer pair and is refused
    // for the two in the middle.
    if (value.find_first_of("'\"") != std::string_view::npos) return std::nullopt;
    entries.push_back(std::string(name) + "=" + std::string(value));
  }
  return entries;
}

// The first match wins here, as with getenv, unlike the layered search. An empty value is returned
// as an empty string, which is distinct from unset.
std::expected<std::optional<std::string>, std::string> portal_dir_of_process(std::string_view environ) {
  while (!environ.empty()) {
    const std::size_t end = environ.find('\0');
    const std::string_view entry = environ.substr(0, end);
    environ = end == std::string_view::npos ? std::string_view() : environ.substr(end + 1);
    // The length test must come first, since it makes the index in the last test valid. That last
    // test turns away longer names that merely begin with the same text.
    if (entry.size() < kPortalDirVariable.size() + 1 || !entry.starts_with(kPortalDirVariable) ||
        entry[kPortalDirVariable.size()] != '=')
      continue;
    const std::string_view value = entry.substr(kPortalDirVariable.size() + 1);
    if (!valid_utf8(value)) return std::unexpected("its " + std::string(kPortalDirVariable) + " is not UTF-8");
    return std::string(value);
  }
  return std::nullopt;
}

// Later layers override earlier ones: the manager's environment, then the unit's own, then its
// files in the order listed.
std::expected<std::optional<std::string>, std::string> portal_dir_of_unit(const PortalUnitSettings& unit) {
  std::vector<std::vector<std::string>> layers{unit.manager_environment, unit.environment};
  for (const std::string& path : unit.environment_files) {
    // A pattern may match any number of files, so it is reported instead of being opened as a
    // literal path.
    if (path.find_first_of("*?[") != std::string::npos)
      return std::unexpected("its environment file " + path + " names several files");
    std::optional<std::string> text = read_whole(path);
    // A file that cannot be read adds no layer, and the search goes on with the others.
    if (!text) continue;
    if (!valid_utf8(*text)) return std::unexpected("its environment file " + path + " is not UTF-8");
    std::optional<std::vector<std::string>> entries = parse_environment_file(*text);
    if (!entries) return std::unexpected("its environment file " + path + " uses escapes or continued lines");
    layers.push_back(std::move(*entries));
  }
  std::optional<std::string> found = find_in_environment(layers, kPortalDirVariable);
  // Removal is tested against the winning value only. When it applies, the result is unset, and a
  // value from an earlier layer does not come back.
  if (!found || unset_removes(unit.unset_environment, kPortalDirVariable, *found)) return std::nullopt;
  return found;
}

std::expected<std::optional<std::string>, std::string> portal_service_environment() {
  Ref<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return std::nullopt;
  PortalUnitSettings unit;
  unit.manager_environment = strings_property(bus.get(), kManagerPath, "org.freedesktop.systemd1.Manager", "Environment");
  std::optional<std::string> path = unit_path(bus.get(), "xdg-desktop-portal.service", true);
  // Without the unit, the manager's environment is the only layer left to search.
  if (!path) return find_in_environment({unit.manager_environment}, kPortalDirVariable);
  std::optional<std::string> environ = process_environment(bus.get(), *path);
  // No readable process: one Ping gives the bus the chance to start the portal, and the process is
  // looked up once more only if the Ping was answered.
  if (!environ) {
    // Started by D-Bus activation when it is not running yet.
    GVariant* pong = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.portal.Desktop",
                                                 "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Peer", "Ping",
                                                 nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                                 nullptr);
    if (pong != nullptr) {
      g_variant_unref(pong);
      environ = process_environment(bus.get(), *path);
    }
  }
  // The process has the last word: if it runs without the variable the answer is none, and the
  // unit's settings are not consulted.
  if (environ) return portal_dir_of_process(*environ);
  const char* service = "org.freedesktop.systemd1.Service";
  unit.environment = strings_property(bus.get(), path->c_str(), service, "Environment");
  if (Variant files = property(bus.get(), path->c_str(), service, "EnvironmentFiles", G_VARIANT_TYPE("a(sb)"))) {
    GVariantIter iter;
    g_variant_iter_init(&iter, files.get());
    const char* file = nullptr;
    // Read only to step over the pair's second member; portal_dir_of_unit skips unreadable files
    // whatever it says.
    gboolean flag = FALSE;
    while (g_variant_iter_next(&iter, "(&sb)", &file, &flag)) unit.environment_files.emplace_back(file);
  }
  unit.unset_environment = strings_property(bus.get(), path->c_str(), service, "UnsetEnvironment");
  return portal_dir_of_unit(unit);
}

// Other states, "activating" among them, count as not active, and so does a target that systemd
// has not loaded.
bool graphical_session_active() {
  Ref<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  std::optional<std::string> path = unit_path(bus.get(), "graphical-session.target", false);
  if (!path) return false;
  Variant state =
      property(bus.get(), path->c_str(), "org.freedesktop.systemd1.Unit", "ActiveState", G_VARIANT_TYPE_STRING);
  return state && std::string_view(g_variant_get_string(state.get(), nullptr)) == "active";
}

namespace {

// GLib's spawn errors stand for the errno of the failed start.
int spawn_errno(const GError* error) {
  // Error codes have a meaning only within their domain, so one from elsewhere cannot go through
  // the table below.
  if (error->domain != G_SPAWN_ERROR) return EIO;
  switch (error->code) {
    case G_SPAWN_ERROR_FORK: case G_SPAWN_ERROR_NOMEM: return ENOMEM;
    case G_SPAWN_ERROR_CHDIR: return ENOTDIR;
    case G_SPAWN_ERROR_ACCES: return EACCES;
    case G_SPAWN_ERROR_PERM: return EPERM;
    case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
    case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT: return ENOENT;
    case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
    case G_SPAWN_ERROR_LOOP: return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY: return ETXTBSY;
    case G_SPAWN_ERROR_IO: return EIO;
    case G_SPAWN_ERROR_NFILE: return ENFILE;
    case G_SPAWN_ERROR_MFILE: return EMFILE;
    case G_SPAWN_ERROR_INVAL: return EINVAL;
    case G_SPAWN_ERROR_ISDIR: return EISDIR;
    case G_SPAWN_ERROR_LIBBAD: return ELIBBAD;
    default: return EIO;
  }
}

}  // namespace

std::expected<bool, IoError> run_systemctl(std::string_view verb) {
  // A string_view need not end in NUL, which argv requires; the copy must live until the spawn
  // returns.
  const std::string v(verb);
  const char* argv[] = {"systemctl", "--user", v.c_str(), "--quiet", "xdg-desktop-portal.service", nullptr};
  GError* error = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL |
                                G_SPAWN_STDIN_FROM_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr, &status, &error)) {
    const int number = spawn_errno(error);
    g_error_free(error);
    return std::unexpected(IoError::from_errno(number));
  }
  // A non-zero exit or death by a signal is false, not an error; the error side is kept for a
  // systemctl that could not be started.
  return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace tw
