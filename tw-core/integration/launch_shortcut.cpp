/*
 * Moves the Super+E key between this program's launch action and whoever held it before, on KDE
 * Plasma. KdeShortcuts talks to the shortcut service over the session bus, and
 * LaunchShortcutRecords keeps small JSON files that name the earlier holder, so the key can be
 * returned in a later run. In LaunchShortcut, take and give_back first lock the records, then let
 * reconcile clear up after a removed sibling build, and only then move the key. repair_at_start
 * does the clearing alone, and status reads without locking. Each call to the service is
 * synchronous and waits up to 5 s.
 */
#include "tw-core/integration/launch_shortcut.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "tw-core/base/json_keys_once.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecordPrefix = "launch-shortcut-";

LaunchShortcutFileError file_error(const fs::path& path, IoError io) { return {path, std::move(io)}; }

LaunchShortcutFileError storage_error(const fs::path& path, const PrivateStorageError& error) {
  if (const auto* system = std::get_if<PrivateStorageError::System>(&error.value)) return file_error(path, system->error);
  return file_error(path, IoError::with_text(IoErrorKind::Other, error.message()));
}

// Accepts the four strings as an array in the order of `fields` or as an object with the names in
// `keys`. A missing or non-text value rejects the whole action, while unknown members of an object
// are ignored.
std::optional<ShortcutAction> action_of(const nlohmann::json& value) {
  ShortcutAction action;
  std::string* fields[] = {&action.component, &action.action, &action.component_name, &action.action_name};
  if (value.is_array()) {
    if (value.size() != 4) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
      if (!value[i].is_string()) return std::nullopt;
      *fields[i] = value[i].get<std::string>();
    }
    return action;
  }
  if (!value.is_object()) return std::nullopt;
  const char* keys[] = {"component", "action", "component_name", "action_name"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto found = value.find(keys[i]);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    *fields[i] = found->get<std::string>();
  }
  return action;
}

bool is_launch_action(const ShortcutAction& action) { return action.action == "NewWindow" || action.action == "_launch"; }

// Purely textual: "/a/./b" equals "/a/b", but links are not followed and the files need not exist.
bool same_path(const fs::path& a, const fs::path& b) {
  return a.native() == b.native() || a.lexically_normal() == b.lexically_normal();
}

}  // namespace

// `stranded` is written only when true, and parse_launch_shortcut_record accepts a record without
// it.
std::string launch_shortcut_record_text(const LaunchShortcutRecord& record) {
  nlohmann::ordered_json previous = nlohmann::ordered_json::object();
  previous["component"] = record.previous.component;
  previous["action"] = record.previous.action;
  previous["component_name"] = record.previous.component_name;
  previous["action_name"] = record.previous.action_name;
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["previous"] = std::move(previous);
  if (record.stranded) object["stranded"] = true;
  return object.dump(2);
}

// Reads both the object form and a positional array, [previous] or [previous, stranded]. Anything
// malformed yields no record at all, never a half-filled one.
std::optional<LaunchShortcutRecord> parse_launch_shortcut_record(std::string_view text) {
  // A member given twice makes the file invalid.
  const nlohmann::json parsed = parse_json_keys_once(text);
  if (parsed.is_discarded()) return std::nullopt;
  LaunchShortcutRecord record;
  const nlohmann::json* previous = nullptr;
  const nlohmann::json* stranded = nullptr;
  if (parsed.is_array()) {
    if (parsed.empty() || parsed.size() > 2) return std::nullopt;
    previous = &parsed[0];
    if (parsed.size() == 2) stranded = &parsed[1];
  } else if (parsed.is_object()) {
    auto found = parsed.find("previous");
    if (found == parsed.end()) return std::nullopt;
    previous = &*found;
    if (auto mark = parsed.find("stranded"); mark != parsed.end()) stranded = &*mark;
  } else {
    return std::nullopt;
  }
  std::optional<ShortcutAction> action = action_of(*previous);
  if (!action) return std::nullopt;
  record.previous = std::move(*action);
  if (stranded != nullptr) {
    if (!stranded->is_boolean()) return std::nullopt;
    record.stranded = stranded->get<bool>();
  }
  return record;
}

namespace {

// Returns a floating reference that the enclosing tuple takes over, so callers do not free it.
GVariant* action_id(const ShortcutAction& action) {
  const char* parts[] = {action.component.c_str(), action.action.c_str(), action.component_name.c_str(),
                         action.action_name.c_str()};
  return g_variant_new_strv(parts, 4);
}

// Builds "(ai)", a tuple round one array of four codes, which is also the element type of the
// "a(ai)" list in set_foreign_shortcut_keys.
GVariant* key_sequence(const KeySequence& keys) {
  GVariant* codes[4];
  for (std::size_t i = 0; i < 4; ++i) codes[i] = g_variant_new_int32(keys[i]);
  GVariant* array = g_variant_new_array(G_VARIANT_TYPE_INT32, codes, 4);
  return g_variant_new_tuple(&array, 1);
}

std::string failure_text(GError* error) {
  std::string sentence = system_error_from_glib(error).text();
  g_error_free(error);
  return sentence;
}

// Consumes `parameters` on every path and returns a reply that the caller must unref. The service
// is not started if it is not running, and the reply's type is not checked here, so the readers
// test its shape themselves.
std::expected<GVariant*, std::string> call_kglobalaccel(const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    // The call that would have sunk the floating reference is never reached here, so it is sunk
    // and dropped by hand.
    g_variant_unref(g_variant_ref_sink(parameters));
    return std::unexpected(shortcut_service_silent_text(failure_text(error)));
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                                                method, parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
                                                nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) return std::unexpected(shortcut_service_silent_text(failure_text(error)));
  return reply;
}

// For the calls whose reply is not looked at.
std::expected<void, std::string> call_without_answer(const char* method, GVariant* parameters) {
  auto reply = call_kglobalaccel(method, parameters);
  if (!reply) return std::unexpected(std::move(reply.error()));
  g_variant_unref(*reply);
  return {};
}

}  // namespace

std::string shortcut_service_silent_text(std::string_view sentence) {
  return translate("KDE's shortcut service did not answer: ") + std::string(sentence);
}

// A reply of another shape gives an empty list, the same answer as for an action without keys. The
// reply stays the caller's.
std::vector<KeySequence> read_shortcut_keys(GVariant* reply) {
  std::vector<KeySequence> sequences;
  if (reply == nullptr || !g_variant_is_container(reply) || g_variant_n_children(reply) == 0) return sequences;
  GVariant* list = g_variant_get_child_value(reply, 0);
  if (g_variant_is_of_type(list, G_VARIANT_TYPE("a(ai)"))) {
    for (gsize i = 0, n = g_variant_n_children(list); i < n; ++i) {
      GVariant* element = g_variant_get_child_value(list, i);
      GVariant* codes = g_variant_get_child_value(element, 0);
      gsize count = 0;
      const auto* values = static_cast<const std::int32_t*>(g_variant_get_fixed_array(codes, &count, sizeof(std::int32_t)));
      KeySequence keys{0, 0, 0, 0};
      // A shorter sequence is filled up with zeros and a longer one cut after four codes: [5]
      // becomes {5, 0, 0, 0}.
      for (gsize k = 0; k < count && k < 4; ++k) keys[k] = values[k];
      if (keys != KeySequence{0, 0, 0, 0}) sequences.push_back(keys);
      g_variant_unref(codes);
      g_variant_unref(element);
    }
  }
  g_variant_unref(list);
  return sequences;
}

// No value means that nobody holds the key, and a reply without exactly four strings is read the
// same way.
std::optional<ShortcutAction> read_action_list(GVariant* reply) {
  if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(reply) == 0)
    return std::nullopt;
  GVariant* names = g_variant_get_child_value(reply, 0);
  std::optional<ShortcutAction> holder;
  if (g_variant_is_of_type(names, G_VARIANT_TYPE_STRING_ARRAY) && g_variant_n_children(names) == 4) {
    // Only the pointer array is ours; the strings belong to `names`, so they are copied into the
    // ShortcutAction before both are released.
    const gchar** parts = g_variant_get_strv(names, nullptr);
    holder = ShortcutAction{parts[0], parts[1], parts[2], parts[3]};
    g_free(parts);
  }
  g_variant_unref(names);
  return holder;
}

namespace {

// Wraps the single argument in a tuple and lets `read` copy what it needs before the reply is
// released. The read(nullptr) in the return type is never run.
template <typename Read>
auto call_and_read(const char* method, GVariant* argument, Read read)
    -> std::expected<decltype(read(nullptr)), std::string> {
  auto reply = call_kglobalaccel(method, g_variant_new_tuple(&argument, 1));
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto answer = read(*reply);
  g_variant_unref(*reply);
  return answer;
}

}  // namespace

std::expected<std::vector<KeySequence>, std::string> KdeShortcuts::shortcut_keys(const ShortcutAction& action) const {
  return call_and_read("shortcutKeys", action_id(action), read_shortcut_keys);
}

std::expected<std::optional<ShortcutAction>, std::string> KdeShortcuts::action_list(const KeySequence& keys) const {
  return call_and_read("actionList", key_sequence(keys), read_action_list);
}

std::expected<void, std::string> KdeShortcuts::do_register(const ShortcutAction& action) const {
  GVariant* id = action_id(action);
  return call_without_answer("doRegister", g_variant_new_tuple(&id, 1));
}

// `keys` is the action's full list and not an addition, which is why add_super_e and
// remove_super_e read the present keys first.
std::expected<void, std::string> KdeShortcuts::set_foreign_shortcut_keys(const ShortcutAction& action,
                                                                         const std::vector<KeySequence>& keys) const {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(ai)"));
  for (const KeySequence& sequence : keys) g_variant_builder_add_value(&list, key_sequence(sequence));
  GVariant* parts[] = {action_id(action), g_variant_builder_end(&list)};
  return call_without_answer("setForeignShortcutKeys", g_variant_new_tuple(parts, 2));
}

// Reads the list, adds Super+E if it is absent, and writes it all back, so the action's other keys
// survive. A failed read stops before anything is written.
std::expected<void, std::string> KdeShortcuts::add_super_e(const ShortcutAction& action) const {
  auto keys = shortcut_keys(action);
  if (!keys) return std::unexpected(std::move(keys.error()));
  if (std::ranges::find(*keys, kSuperE) == keys->end()) keys->push_back(kSuperE);
  return set_foreign_shortcut_keys(action, *keys);
}

std::expected<void, std::string> KdeShortcuts::remove_super_e(const ShortcutAction& action) const {
  auto keys = shortcut_keys(action);
  if (!keys) return std::unexpected(std::move(keys.error()));
  std::erase(*keys, kSuperE);
  return set_foreign_shortcut_keys(action, *keys);
}

std::string display_name(const ShortcutAction& action) {
  if (!action.component_name.empty()) return action.component_name;
  std::string_view name = action.component;
  while (name.ends_with(".desktop")) name.remove_suffix(8);
  return std::string(name);
}

// A dash in a desktop id can stand for a folder. For "a-b-c.desktop" it tries the file itself,
// then "b-c.desktop" in a/, which recurses to a/b/c.desktop, then "c.desktop" in a-b/. Errors
// count as not found.
bool find_desktop_entry(const fs::path& folder, std::string_view id) {
  std::error_code failed;
  if (fs::is_regular_file(folder / std::string(id), failed)) return true;
  for (std::size_t dash = id.find('-', 1); dash != std::string_view::npos; dash = id.find('-', dash + 1)) {
    const fs::path sub = folder / std::string(id.substr(0, dash));
    if (fs::is_directory(sub, failed) && find_desktop_entry(sub, id.substr(dash + 1))) return true;
  }
  return false;
}

// Says whether the holder's program still seems installed. An id that cannot be looked up as a
// desktop file, such as one without the suffix or with a slash, counts as present, so its key is
// not treated as free.
bool desktop_entry_present(const ShortcutAction& action) {
  const std::string_view id = action.component;
  if (id.size() < 8 || !id.ends_with(".desktop") || id.starts_with('.') || id.find('/') != std::string_view::npos ||
      id.find('\0') != std::string_view::npos)
    return true;
  std::vector<fs::path> folders{g_get_user_data_dir()};
  for (const char* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) folders.emplace_back(*dir);
  folders.emplace_back("/usr/local/share");
  folders.emplace_back("/usr/share");
  for (const fs::path& folder : folders)
    if (find_desktop_entry(folder / "applications", id)) return true;
  return false;
}

fs::path LaunchShortcutRecords::record_path(std::string_view of_component) const {
  return settings / (std::string(kRecordPrefix) + std::string(of_component) + ".json");
}

// Missing, unreadable and malformed files all give the same answer, no record.
std::optional<LaunchShortcutRecord> LaunchShortcutRecords::read_record_file(const fs::path& path) {
  // Read whole and through links, as an earlier run or the other build left it; reading changes nothing.
  gchar* data = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) return std::nullopt;
  const std::string text(data, length);
  g_free(data);
  return parse_launch_shortcut_record(text);
}

// The flag beside the record tells whether it came from the legacy file, which is tried only if
// this build's own file gives no valid record.
std::optional<std::pair<LaunchShortcutRecord, bool>> LaunchShortcutRecords::load_record(bool legacy_fallback) const {
  if (auto own = read_record_file(record_path(component))) return std::pair{std::move(*own), false};
  if (!legacy_fallback) return std::nullopt;
  if (auto legacy = read_record_file(legacy_path())) return std::pair{std::move(*legacy), true};
  return std::nullopt;
}

std::expected<void, LaunchShortcutFileError> LaunchShortcutRecords::save_record(const LaunchShortcutRecord& record) const {
  const fs::path path = record_path(component);
  std::error_code made;
  fs::create_directories(settings, made);
  if (made) return std::unexpected(file_error(path, IoError::from_errno(made.value())));
  return save_record_at(path, record);
}

// Creates no folder, unlike save_record: its other callers rewrite a file they have just read.
std::expected<void, LaunchShortcutFileError> LaunchShortcutRecords::save_record_at(const fs::path& path,
                                                                                 const LaunchShortcutRecord& record) {
  if (auto written = write_data_file_atomically(path, ".orvalend-", launch_shortcut_record_text(record)); !written)
    return std::unexpected(storage_error(path, written.error()));
  return {};
}

void LaunchShortcutRecords::delete_records(bool also_legacy) const {
  (void)::unlink(record_path(component).c_str());
  if (also_legacy) (void)::unlink(legacy_path().c_str());
}

// Marks a record whose action should have had the key back but could not get it; take can pick it
// up later. A record found in the legacy file is written to this build's own path, and with no
// record nothing happens.
void LaunchShortcutRecords::mark_stranded(bool legacy_fallback) const {
  auto found = load_record(legacy_fallback);
  if (!found) return;
  found->first.stranded = true;
  (void)save_record(found->first);
}

// Collects the readable records beside this build's own, the legacy file included. If the folder
// cannot be listed further, what was found so far is returned.
std::vector<std::pair<fs::path, LaunchShortcutRecord>> LaunchShortcutRecords::other_records() const {
  std::vector<std::pair<fs::path, LaunchShortcutRecord>> found;
  std::error_code failed;
  fs::directory_iterator entries(settings, failed);
  if (failed) return found;
  const fs::path own = record_path(component);
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(failed)) {
    if (failed) break;
    const fs::path path = settings / entry->path().filename();
    if (same_path(path, own)) continue;
    const std::string name = entry->path().filename().string();
    if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) continue;
    // "launch-shortcut.lock" fails both tests, having a dot where the prefix has its last dash.
    if (!name.starts_with(kRecordPrefix) && name != "launch-shortcut.json") continue;
    if (auto record = read_record_file(path)) found.emplace_back(path, std::move(*record));
  }
  return found;
}

// Finds the record with which the other build notes that it took the key from this one. It asks
// for a launch action of that build as the holder and for this component as the record's previous
// launcher.
std::optional<std::pair<fs::path, LaunchShortcutRecord>> LaunchShortcutRecords::sibling_record_for(
    const ShortcutAction& action) const {
  if (!is_launch_action(action) || action.component == component) return std::nullopt;
  if (action.component != kOwnDesktopComponent && action.component != kNativeDesktopComponent) return std::nullopt;
  const fs::path wanted[] = {record_path(action.component), legacy_path()};
  for (auto& [path, record] : other_records()) {
    if (!same_path(path, wanted[0]) && !same_path(path, wanted[1])) continue;
    if (record.previous.component == component && is_launch_action(record.previous))
      return std::pair{std::move(path), std::move(record)};
  }
  return std::nullopt;
}

// Blocks until no other process holds the lock. The lock is tied to the open descriptor moved into
// the returned object, so callers keep that object in a local variable for the whole change.
std::expected<LaunchShortcutLock, LaunchShortcutFileError> LaunchShortcutRecords::lock_records() const {
  const fs::path path = settings / "launch-shortcut.lock";
  std::error_code made;
  fs::create_directories(settings, made);
  if (made) return std::unexpected(file_error(path, IoError::from_errno(made.value())));
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(file_error(path, IoError::last_os_error()));
  while (::flock(fd.get(), LOCK_EX) != 0)
    if (errno != EINTR) return std::unexpected(file_error(path, IoError::last_os_error()));
  return LaunchShortcutLock(std::move(fd));
}

// Splits at colons, drops empty parts and those with a slash, and lowers ASCII letters: "KDE::X"
// gives "kde" and "x". LaunchShortcut::available relies on the lower case.
std::vector<std::string> desktop_names(std::string_view current_desktop) {
  std::vector<std::string> names;
  while (!current_desktop.empty()) {
    const std::size_t colon = current_desktop.find(':');
    std::string_view part = current_desktop.substr(0, colon);
    current_desktop = colon == std::string_view::npos ? std::string_view() : current_desktop.substr(colon + 1);
    if (part.empty() || part.find('/') != std::string_view::npos) continue;
    std::string name(part);
    for (char& c : name) c = g_ascii_tolower(c);
    names.push_back(std::move(name));
  }
  return names;
}

// Compares whole path components, so /opt/app2/bin is not inside /opt/app although the text begins
// alike.
bool path_inside_image(const fs::path& executable, std::string_view appdir) {
  if (appdir.empty()) return false;
  const fs::path image(appdir);
  auto inside = executable.begin();
  for (auto part = image.begin(); part != image.end(); ++part, ++inside) {
    if (part->empty()) continue;  // a trailing slash
    if (inside == executable.end() || *inside != *part) return false;
  }
  return true;
}

// APPDIR alone proves nothing, since a process started by an image program inherits it; the
// running executable has to lie in that folder too.
bool running_from_appdir() {
  const char* appdir = g_getenv("APPDIR");
  if (appdir == nullptr) return false;
  std::error_code failed;
  const fs::path executable = fs::read_symlink("/proc/self/exe", failed);
  return !failed && path_inside_image(executable, appdir);
}

LaunchShortcut LaunchShortcut::create(fs::path settings, std::string component, std::vector<std::string> desktops,
                                      bool sandbox) {
  LaunchShortcut shortcut;
  shortcut.settings = std::move(settings);
  shortcut.ours = ShortcutAction{std::move(component), "NewWindow", "Tidewell", "New window"};
  shortcut.desktops = std::move(desktops);
  shortcut.sandbox = sandbox;
  shortcut.from_image = running_from_appdir();
  return shortcut;
}

bool LaunchShortcut::available() const {
  return !sandbox && !from_image && std::ranges::find(desktops, "kde") != desktops.end();
}

LaunchShortcutStatus LaunchShortcut::status() const {
  using Kind = LaunchShortcutStatus::Kind;
  if (!available()) return {Kind::Unavailable, {}};
  auto holder = shortcuts.action_list(kSuperE);
  if (!holder) return {Kind::Failed, holder.error()};
  if (!*holder) return {Kind::Free, {}};
  // Our component under another action, "_launch" for instance, is reported as Taken; Ours needs
  // both names to match.
  const ShortcutAction& held = **holder;
  if (held.component == ours.component && held.action == ours.action) return {Kind::Ours, {}};
  // A holder whose program is gone leaves the key free to take.
  if (held.component == ours.component || desktop_entry_present(held)) return {Kind::Taken, display_name(held)};
  return {Kind::Free, {}};
}

std::string LaunchShortcutError::text() const {
  switch (kind) {
    case Kind::NoAnswer: return message;
    case Kind::KeptElsewhere:
      return translate(
          "KDE kept Super+E for another shortcut. Change it in System Settings > Shortcuts, then try again.");
    case Kind::Unsupported: return translate("Super+E can be changed here only on KDE Plasma, with the installed package.");
    case Kind::File: return file.io.description() + ": " + file.path.string();
  }
  return {};
}

namespace {

bool same_action(const ShortcutAction& a, const ShortcutAction& b) {
  return a.component == b.component && a.action == b.action;
}

LaunchShortcutError no_answer(std::string message) {
  return {LaunchShortcutError::Kind::NoAnswer, std::move(message), {}};
}

LaunchShortcutError file_failure(LaunchShortcutFileError error) {
  return {LaunchShortcutError::Kind::File, {}, std::move(error)};
}

void remove_quietly(const fs::path& path) { (void)::unlink(path.c_str()); }

}  // namespace

bool LaunchShortcut::is_other_own_id(std::string_view component) const {
  return component != ours.component && (component == kOwnDesktopComponent || component == kNativeDesktopComponent);
}

// True for a launcher of the other build that the shortcut service still names after its desktop
// entry was removed.
bool LaunchShortcut::is_stale_sibling_launcher(const ShortcutAction& action) const {
  return is_launch_action(action) && is_other_own_id(action.component) && !desktop_entry_present(action);
}

// Follows the records from `start` to an action that can receive the key, and returns it with the
// files read on the way. Nobody is returned when the chain breaks or loops. Say `start` is a
// removed sibling whose record names an installed file manager: the first pass reads that record,
// and the second returns the file manager's action with one consumed path.
std::pair<std::optional<ShortcutAction>, std::vector<fs::path>> LaunchShortcut::resolve_previous(
    const ShortcutAction& start, bool follow_own) const {
  std::vector<std::string> visited;
  std::vector<fs::path> consumed;
  ShortcutAction current = start;
  const LaunchShortcutRecords own = records();
  for (;;) {
    if (current.component == ours.component) {
      if (!is_launch_action(current)) return {current, consumed};
      // With follow_own the walk goes on through this build's own record; without it, a chain that
      // leads back here has no one to offer.
      if (!follow_own) return {std::nullopt, consumed};
    } else if (desktop_entry_present(current)) {
      return {current, consumed};
    } else if (!is_stale_sibling_launcher(current)) {
      return {std::nullopt, consumed};
    }
    // Records of removed builds are followed; a loop among them ends with nobody.
    if (std::ranges::find(visited, current.component) != visited.end()) return {std::nullopt, consumed};
    visited.push_back(current.component);
    const fs::path path = own.record_path(current.component);
    auto record = LaunchShortcutRecords::read_record_file(path);
    if (!record) return {std::nullopt, consumed};
    consumed.push_back(path);
    current = record->previous;
  }
}

// Needs the records lock, which its three callers take first. It works in three steps: it frees
// the key from a removed sibling, shortens this build's records past removed builds, and deletes
// records of a removed build that are no longer needed. A failure in the first step is returned,
// but the later steps still run.
std::expected<void, LaunchShortcutError> LaunchShortcut::reconcile() const {
  std::expected<void, LaunchShortcutError> result;
  const LaunchShortcutRecords own = records();
  std::vector<fs::path> kept;
  // A removed sibling build still holds Super+E: hand it on to whoever that build took it from.
  if (auto holder = shortcuts.action_list(kSuperE); holder && *holder && is_stale_sibling_launcher(**holder)) {
    const ShortcutAction& stale = **holder;
    auto record = LaunchShortcutRecords::read_record_file(own.record_path(stale.component));
    if (!record) record = LaunchShortcutRecords::read_record_file(own.legacy_path());
    std::vector<fs::path> paths{own.record_path(stale.component), own.legacy_path()};
    std::optional<ShortcutAction> target;
    if (record) {
      auto [found, consumed] = resolve_previous(record->previous, true);
      target = std::move(found);
      paths.insert(paths.end(), consumed.begin(), consumed.end());
    }
    // Read before the removal so that the stale action can get its list back if the target cannot
    // be given the key.
    auto keys = shortcuts.shortcut_keys(stale);
    std::optional<std::string> failure;
    if (auto removed = shortcuts.remove_super_e(stale); !removed) {
      failure = removed.error();
    } else if (target) {
      if (auto added = shortcuts.add_super_e(*target); !added) {
        failure = added.error();
        if (keys) (void)shortcuts.set_foreign_shortcut_keys(stale, *keys);
      }
    }
    if (!failure) {
      for (const fs::path& path : paths) remove_quietly(path);
    } else {
      // The files still describe an unfinished hand-over, so the last step must not delete them
      // and a later run can try again.
      kept.insert(kept.end(), paths.begin(), paths.end());
      result = std::unexpected(no_answer(std::move(*failure)));
    }
  }
  // This build's records that name an action of a removed build.
  for (const fs::path& path : {own.record_path(ours.component), own.legacy_path()}) {
    auto record = LaunchShortcutRecords::read_record_file(path);
    if (!record) continue;
    if (record->previous.component == ours.component || desktop_entry_present(record->previous)) continue;
    auto [found, consumed] = resolve_previous(record->previous, false);
    if (!found) {
      remove_quietly(path);
      continue;
    }
    // The record now names the found action directly and keeps its mark. If it cannot be saved,
    // the consumed records are still the way to that action, so they are kept.
    if (!LaunchShortcutRecords::save_record_at(path, {*found, record->stranded}))
      kept.insert(kept.end(), consumed.begin(), consumed.end());
  }
  // Records of a build that is gone and holds nothing.
  auto holder = shortcuts.action_list(kSuperE);
  // Without an answer we cannot tell whether a removed build holds the key, so the last step
  // deletes nothing.
  if (!holder) return result;
  for (std::string_view id : {kOwnDesktopComponent, kNativeDesktopComponent}) {
    const fs::path path = own.record_path(id);
    if (id == ours.component) continue;
    if (*holder && is_launch_action(**holder) && (*holder)->component == id) continue;
    if (desktop_entry_present({std::string(id), "NewWindow", "", ""})) continue;
    if (std::ranges::any_of(kept, [&](const fs::path& p) { return same_path(p, path); })) continue;
    remove_quietly(path);
  }
  return result;
}

// Takes Super+E from our action first, then gives it back as the plan says. For RecordedOwner the
// record was written by this same take, so it goes once the owner has the key again; if that
// fails, it is marked stranded and keeps the owner's name.
void LaunchShortcut::undo_take(const UndoPlan& plan) const {
  (void)shortcuts.remove_super_e(ours);
  if (plan.kind == UndoPlan::Kind::Nothing) return;
  const bool restored = shortcuts.add_super_e(plan.action).has_value();
  const LaunchShortcutRecords own = records();
  if (plan.kind == UndoPlan::Kind::RecordedOwner) {
    if (restored)
      own.delete_records(false);
    else
      own.mark_stranded(false);
  } else if (!restored) {
    own.mark_stranded(true);
  }
}

// Sets aside the present holder, registers our action, gives it the key and asks the service who
// holds it now. A failure in these last three steps goes through undo_take.
std::expected<void, LaunchShortcutError> LaunchShortcut::take() const {
  if (!available()) return std::unexpected(LaunchShortcutError{LaunchShortcutError::Kind::Unsupported, {}, {}});
  const LaunchShortcutRecords own = records();
  auto lock = own.lock_records();
  if (!lock) return std::unexpected(file_failure(std::move(lock.error())));
  if (auto reconciled = reconcile(); !reconciled) return reconciled;
  auto holder = shortcuts.action_list(kSuperE);
  if (!holder) return std::unexpected(no_answer(std::move(holder.error())));
  std::optional<ShortcutAction> restore_to, resave;
  UndoPlan plan;
  bool nobody = !*holder;
  if (*holder) {
    const ShortcutAction& held = **holder;
    if (same_action(held, ours)) return {};
    if (held.component == ours.component || desktop_entry_present(held)) {
      // The key only moves between two actions of our own, so an existing record of the earlier
      // holder stays right and none is written.
      if (held.component == ours.component && is_launch_action(held)) {
        if (auto removed = shortcuts.remove_super_e(held); !removed) return std::unexpected(no_answer(removed.error()));
        plan = {UndoPlan::Kind::OwnLaunch, held};
      } else if (own.sibling_record_for(held)) {
        if (auto removed = shortcuts.remove_super_e(held); !removed) return std::unexpected(no_answer(removed.error()));
        // The other build took the key from us. Recording it as our previous holder would make two
        // records that point at each other, so it is only remembered for the rest of this call.
        restore_to = held;
      } else {
        // Saved before the key is removed, so that a stop in between does not lose the owner's
        // name.
        if (auto saved = own.save_record({held, false}); !saved) return std::unexpected(file_failure(saved.error()));
        if (auto removed = shortcuts.remove_super_e(held); !removed) {
          own.delete_records(false);
          return std::unexpected(no_answer(removed.error()));
        }
        plan = {UndoPlan::Kind::RecordedOwner, held};
      }
    } else {
      // Its program is gone: nothing to give the key back to.
      if (auto removed = shortcuts.remove_super_e(held); !removed) return std::unexpected(no_answer(removed.error()));
      nobody = true;
    }
  }
  if (nobody) {
    auto record = own.load_record(false);
    // A stranded record means that an earlier return of the key failed. Its action is carried over
    // as the one to give the key back to. Without the mark, a record is out of date once nobody
    // holds the key, and it is deleted.
    if (record && record->first.stranded) {
      const ShortcutAction& previous = record->first.previous;
      resave = previous;
      auto legacy = LaunchShortcutRecords::read_record_file(own.legacy_path());
      const bool keep_legacy = legacy && !same_action(legacy->previous, previous) && is_other_own_id(previous.component);
      if (!keep_legacy) remove_quietly(own.legacy_path());
    } else {
      own.delete_records(true);
    }
  }
  std::optional<LaunchShortcutError> failure;
  if (auto registered = shortcuts.do_register(ours); !registered) {
    failure = no_answer(registered.error());
  } else if (auto added = shortcuts.add_super_e(ours); !added) {
    failure = no_answer(added.error());
  } else if (auto now = shortcuts.action_list(kSuperE); !now) {
    failure = no_answer(now.error());
  } else if (!*now || !same_action(**now, ours)) {
    // The calls succeeded, but the service still names another holder, or none.
    failure = LaunchShortcutError{LaunchShortcutError::Kind::KeptElsewhere, {}, {}};
  }
  if (failure) {
    undo_take(plan);
    // `plan` was not set for a sibling holder, so that holder gets its key back here.
    if (restore_to) (void)shortcuts.add_super_e(*restore_to);
    return std::unexpected(std::move(*failure));
  }
  // The sibling's note that it took the key from us is no longer true.
  if (restore_to)
    if (auto sibling = own.sibling_record_for(*restore_to)) remove_quietly(sibling->first);
  // Written with the mark cleared, and only now, so that a failed take leaves the stranded record
  // as it was.
  if (resave) (void)own.save_record({*resave, false});
  return {};
}

// Returns Super+E to the recorded holder, if we hold it and that holder can be found. GivenBack is
// reported only when the service confirms the new holder; with no previous holder the key is just
// freed, which gives Released.
std::expected<ReleaseOutcome, LaunchShortcutError> LaunchShortcut::give_back() const {
  if (!available()) return std::unexpected(LaunchShortcutError{LaunchShortcutError::Kind::Unsupported, {}, {}});
  const LaunchShortcutRecords own = records();
  auto lock = own.lock_records();
  if (!lock) return std::unexpected(file_failure(std::move(lock.error())));
  (void)reconcile();
  auto holder = shortcuts.action_list(kSuperE);
  if (!holder) return std::unexpected(no_answer(std::move(holder.error())));
  std::optional<ShortcutAction> held;
  if (*holder && is_launch_action(**holder) && (*holder)->component == ours.component) held = **holder;
  auto loaded = own.load_record(held.has_value());
  std::optional<ShortcutAction> previous;
  bool stranded = false;
  if (loaded) {
    const ShortcutAction& named = loaded->first.previous;
    if (named.component == ours.component || desktop_entry_present(named))
      previous = named;
    else
      previous = resolve_previous(named, false).first;
    stranded = loaded->first.stranded;
  }
  // Suppose the other build's record says it took the key from us, and ours names a file manager.
  // That record is rewritten to name the file manager, so when the other build gives the key back
  // it skips us. Without a previous holder the other record is removed.
  if (!held) {
    // The other build may have taken the key from this one: point its record past this build.
    for (const auto& [path, record] : own.other_records()) {
      if (!is_launch_action(record.previous) || record.previous.component != ours.component) continue;
      if (!previous) {
        remove_quietly(path);
        continue;
      }
      if (auto saved = LaunchShortcutRecords::save_record_at(path, {*previous, stranded}); !saved)
        return std::unexpected(file_failure(saved.error()));
    }
    // Comes last, so a failed rewrite above leaves our record in place.
    own.delete_records(false);
    return ReleaseOutcome::NotHeld;
  }
  const bool keep_legacy = previous && is_other_own_id(previous->component);
  auto keys = shortcuts.shortcut_keys(*held);
  if (!keys) return std::unexpected(no_answer(std::move(keys.error())));
  if (auto removed = shortcuts.remove_super_e(*held); !removed) return std::unexpected(no_answer(removed.error()));
  ReleaseOutcome outcome = ReleaseOutcome::Released;
  if (previous) {
    if (auto added = shortcuts.add_super_e(*previous); !added) {
      // Puts back the full list read before the removal. If that fails too, the record is marked
      // so that a later take can find the holder.
      if (!shortcuts.set_foreign_shortcut_keys(*held, *keys)) own.mark_stranded(true);
      return std::unexpected(no_answer(added.error()));
    }
    if (auto now = shortcuts.action_list(kSuperE); now && *now && same_action(**now, *previous))
      outcome = ReleaseOutcome::GivenBack;
  }
  own.delete_records(false);
  // The legacy file goes if it was the record used now, or if the previous holder is not the other
  // build.
  if ((loaded && loaded->second) || !keep_legacy) remove_quietly(own.legacy_path());
  return outcome;
}

// Does no more than look when there is nothing to repair: without a stale holder or a record file
// it returns before lock_records, which would create the settings folder and the lock file.
// Trouble listing the folder also ends it quietly.
std::expected<void, LaunchShortcutError> LaunchShortcut::repair_at_start() const {
  if (!available()) return {};
  auto holder = shortcuts.action_list(kSuperE);
  const bool stale = holder && *holder && is_stale_sibling_launcher(**holder);
  if (!stale) {
    std::error_code failed;
    fs::directory_iterator entries(settings, failed);
    if (failed) return {};
    bool any = false;
    for (auto entry = entries; entry != fs::directory_iterator() && !any; entry.increment(failed)) {
      if (failed) return {};
      const std::string name = entry->path().filename().string();
      any = name == "launch-shortcut.json" ||
            (g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr) &&
             name.starts_with(kRecordPrefix) && entry->path().extension() == ".json");
    }
    if (!any) return {};
  }
  auto lock = records().lock_records();
  if (!lock) return std::unexpected(file_failure(std::move(lock.error())));
  (void)reconcile();
  return {};
}

}  // namespace tw
