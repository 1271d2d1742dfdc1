/*
 * Finds phones that can take files through KDE Connect or GSConnect and hands them URIs, with
 * asynchronous D-Bus calls made one after another. Listing gets candidates from a service, asks
 * each whether it can share, then moves to the next service; sending walks the URIs the same way.
 * A chain keeps its place as an index and its lists in shared pointers copied into the callbacks,
 * because the starting function has returned by the time a reply comes. A failed call arrives as a
 * null reply, read as no devices, no sharing or not sent, so the final callback still runs.
 */
#include "tw-core/integration/phone_link.hpp"

#include <algorithm>
#include <memory>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

constexpr const char* kGsConnectRoot = "/org/gnome/Shell/Extensions/GSConnect";
constexpr const char* kGsConnectDevice = "org.gnome.Shell.Extensions.GSConnect.Device";

using Reply = std::shared_ptr<GVariant>;  // null: the call failed

// Every call: no auto-start, a bounded wait, and a failure dropped.
void phone_bus_call(GDBusConnection* bus, PhoneService service, const std::string& path, const char* interface,
                    const char* method, GVariant* arguments, std::function<void(Reply)> done) {
  const std::string name(phone_bus_name(service));
  // No reply type is demanded here, so each reader must check the type before unpacking. A
  // floating `arguments` is consumed by the call.
  g_dbus_connection_call(
      bus, name.c_str(), path.c_str(), interface, method, arguments, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kPhoneCallTimeout, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap copy made for this call and frees it once it has run; GIO runs this
        // callback once per call.
        std::unique_ptr<std::function<void(Reply)>> done(static_cast<std::function<void(Reply)>*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        (*done)(reply != nullptr ? Reply(reply, g_variant_unref) : Reply());
      },
      new std::function<void(Reply)>(std::move(done)));
}

// Keeps the candidates for which `check` says yes, one call after another.
void keep_those(std::shared_ptr<std::vector<PhoneDevice>> candidates, std::size_t at,
                std::function<void(const PhoneDevice&, std::function<void(bool)>)> check,
                std::shared_ptr<std::vector<PhoneDevice>> kept, std::function<void(std::vector<PhoneDevice>)> done) {
  // Also the way out for an empty candidate list, which reaches `done` without any bus call.
  if (at >= candidates->size()) {
    sort_phones(*kept);
    return done(std::move(*kept));
  }
  const PhoneDevice& phone = (*candidates)[at];
  // The copies keep both lists and the callbacks alive until the answer. The next check starts
  // after this one has answered, so `kept` has one writer at a time: with three candidates and a
  // no for the second, it ends up with the first and third.
  check(phone, [=](bool yes) {
    if (yes) kept->push_back((*candidates)[at]);
    keep_those(candidates, at + 1, check, kept, done);
  });
}

void kde_connect_phones(Ref<GDBusConnection> bus, std::function<void(std::vector<PhoneDevice>)> done) {
  // The two TRUE arguments ask for devices that are both reachable and paired, matching the
  // Connected and Paired test for GSConnect.
  phone_bus_call(bus.get(), PhoneService::KdeConnect, "/modules/kdeconnect", "org.kde.kdeconnect.daemon",
                 "deviceNames", g_variant_new("(bb)", TRUE, TRUE), [bus, done = std::move(done)](Reply reply) {
                   auto candidates = std::make_shared<std::vector<PhoneDevice>>();
                   // Unpacking with a format that does not match the value is a programming error
                   // in GLib, so another reply type is treated like a failed call and leaves the
                   // list empty.
                   if (reply && g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(a{ss})"))) {
                     GVariantIter* iter = nullptr;
                     g_variant_get(reply.get(), "(a{ss})", &iter);
                     const gchar* id = nullptr;
                     const gchar* name = nullptr;
                     // `id` and `name` point into the reply and are copied into strings here. An
                     // id that does not form a valid device path is dropped by phone_device.
                     while (g_variant_iter_next(iter, "{&s&s}", &id, &name))
                       if (auto phone = phone_device(PhoneService::KdeConnect,
                                                     std::string(phone_device_prefix(PhoneService::KdeConnect)) + id, name))
                         candidates->push_back(std::move(*phone));
                     g_variant_iter_free(iter);
                   }
                   keep_those(
                       candidates, 0,
                       [bus](const PhoneDevice& phone, std::function<void(bool)> yes) {
                         phone_bus_call(bus.get(), PhoneService::KdeConnect, phone.object_path,
                                        "org.kde.kdeconnect.device", "hasPlugin",
                                        g_variant_new("(s)", "kdeconnect_share"), [yes](Reply r) {
                                          // Stays FALSE on a failed call or another reply type.
                                          // The answer must be passed on in those cases too, or
                                          // the chain in keep_those would stop without calling
                                          // `done`.
                                          gboolean has = FALSE;
                                          if (r && g_variant_is_of_type(r.get(), G_VARIANT_TYPE("(b)")))
                                            g_variant_get(r.get(), "(b)", &has);
                                          yes(has != FALSE);
                                        });
                       },
                       std::make_shared<std::vector<PhoneDevice>>(), done);
                 });
}

// A missing key and a value that is not a boolean both give null from the lookup, and so count as
// false.
bool true_property(GVariant* properties, const char* key) {
  GVariant* value = g_variant_lookup_value(properties, key, G_VARIANT_TYPE_BOOLEAN);
  if (value == nullptr) return false;
  const bool yes = g_variant_get_boolean(value);
  g_variant_unref(value);
  return yes;
}

void gsconnect_phones(Ref<GDBusConnection> bus, std::function<void(std::vector<PhoneDevice>)> done) {
  phone_bus_call(
      bus.get(), PhoneService::GsConnect, kGsConnectRoot, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects",
      nullptr, [bus, done = std::move(done)](Reply reply) {
        auto candidates = std::make_shared<std::vector<PhoneDevice>>();
        if (reply && g_variant_n_children(reply.get()) > 0) {
          // The reply is a tuple; its first child is the dictionary of objects, returned as a new
          // reference that is released below.
          GVariant* objects = g_variant_get_child_value(reply.get(), 0);
          if (g_variant_is_of_type(objects, G_VARIANT_TYPE("a{oa{sa{sv}}}"))) {
            GVariantIter iter;
            g_variant_iter_init(&iter, objects);
            const gchar* path = nullptr;
            GVariant* interfaces = nullptr;
            // `path` is borrowed from the reply, but `interfaces` is a new reference on each pass
            // and has to be released at the end of the loop body, also for objects without the
            // device interface.
            while (g_variant_iter_next(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
              GVariant* device = g_variant_lookup_value(interfaces, kGsConnectDevice, G_VARIANT_TYPE_VARDICT);
              if (device != nullptr) {
                GVariant* name = g_variant_lookup_value(device, "Name", G_VARIANT_TYPE_STRING);
                if (name != nullptr && true_property(device, "Connected") && true_property(device, "Paired"))
                  if (auto phone = phone_device(PhoneService::GsConnect, path, g_variant_get_string(name, nullptr)))
                    candidates->push_back(std::move(*phone));
                if (name != nullptr) g_variant_unref(name);
                g_variant_unref(device);
              }
              g_variant_unref(interfaces);
            }
          }
          g_variant_unref(objects);
        }
        keep_those(
            candidates, 0,
            [bus](const PhoneDevice& phone, std::function<void(bool)> yes) {
              gsconnect_can_share(bus.get(), phone.object_path, std::move(yes));
            },
            std::make_shared<std::vector<PhoneDevice>>(), done);
      });
}

void list_from(std::shared_ptr<std::vector<PhoneBus>> services, std::size_t at,
               std::shared_ptr<std::vector<PhoneDevice>> all, std::function<void(std::vector<PhoneDevice>)> done) {
  if (at >= services->size()) return done(std::move(*all));
  const auto [service, connection] = (*services)[at];
  // Phones are appended in the order of the services. Sorting was done per service, so the first
  // service's phones all come before the second's, whatever their names.
  auto next = [=](std::vector<PhoneDevice> phones) {
    std::ranges::move(phones, std::back_inserter(*all));
    list_from(services, at + 1, all, done);
  };
  if (service == PhoneService::KdeConnect) kde_connect_phones(Ref<GDBusConnection>::share(connection), next);
  else gsconnect_phones(Ref<GDBusConnection>::share(connection), next);
}

void send_next(Ref<GDBusConnection> bus, std::shared_ptr<PhoneDevice> phone,
               std::shared_ptr<std::vector<std::string>> uris, std::size_t at, std::function<void(bool)> done) {
  // Reached when every URI got a reply, and at once for an empty list, which counts as success.
  if (at >= uris->size()) return done(true);
  const std::string& uri = (*uris)[at];
  auto after = [=](Reply sent) {
    // The first failure ends the chain. If the second of three URIs fails, the first has already
    // been sent, the third is not tried, and the result is false.
    if (!sent) return done(false);
    send_next(bus, phone, uris, at + 1, done);
  };
  if (phone->service == PhoneService::KdeConnect)
    return phone_bus_call(bus.get(), phone->service, phone->object_path + "/share", "org.kde.kdeconnect.device.share",
                          "shareUrl", g_variant_new("(s)", uri.c_str()), after);
  // Asked again before each URI, so a phone that stops offering the action midway ends the sending
  // with false.
  gsconnect_can_share(bus.get(), phone->object_path, [=](bool enabled) {
    if (!enabled) return done(false);
    GVariantBuilder parameters;
    g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
    // The action's parameter is one (sb) tuple, wrapped in a variant because Activate takes its
    // parameters as an array of variants. Building the message below consumes the builder, so it
    // needs no clearing.
    g_variant_builder_add(&parameters, "v", g_variant_new("(sb)", (*uris)[at].c_str(), FALSE));
    phone_bus_call(bus.get(), phone->service, phone->object_path, "org.gtk.Actions", "Activate",
                   g_variant_new("(sava{sv})", "shareFile", &parameters, nullptr), after);
  });
}

}  // namespace

std::string_view phone_bus_name(PhoneService service) {
  return service == PhoneService::KdeConnect ? "org.kde.kdeconnect" : "org.gnome.Shell.Extensions.GSConnect";
}

// The closing slash matters: what follows it in a path is the device id alone, as phone_device
// expects.
std::string_view phone_device_prefix(PhoneService service) {
  return service == PhoneService::KdeConnect ? "/modules/kdeconnect/devices/"
                                             : "/org/gnome/Shell/Extensions/GSConnect/Device/";
}

std::string_view phone_menu_prefix(PhoneService service) {
  return service == PhoneService::KdeConnect ? "kdeconnect" : "gsconnect";
}

// Every PhoneDevice made in this code passes through here, so its path is valid for bus calls and
// belongs to its service.
std::optional<PhoneDevice> phone_device(PhoneService service, std::string object_path, std::string name) {
  const std::string_view prefix = phone_device_prefix(service);
  if (!object_path.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = std::string_view(object_path).substr(prefix.size());
  // For KDE Connect, "/modules/kdeconnect/devices/abc" passes, while the same path with "/share"
  // added, or with nothing after "devices/", is refused.
  if (rest.empty() || rest.find('/') != std::string_view::npos || !g_variant_is_object_path(object_path.c_str()))
    return std::nullopt;
  return PhoneDevice{std::move(object_path), std::move(name), service};
}

std::string phone_id(const PhoneDevice& phone) {
  return std::string(phone_menu_prefix(phone.service)) + ":" + phone.object_path;
}

// Reverses phone_id, except that the name is not part of the id and comes back empty. The path is
// checked again by phone_device, so "kdeconnect:" followed by a GSConnect path gives nothing.
std::optional<PhoneDevice> parse_phone_id(std::string_view id) {
  const std::size_t colon = id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view prefix = id.substr(0, colon);
  for (PhoneService service : {PhoneService::KdeConnect, PhoneService::GsConnect})
    if (prefix == phone_menu_prefix(service)) return phone_device(service, std::string(id.substr(colon + 1)), {});
  return std::nullopt;
}

bool path_visible_to_host(std::string_view path, bool in_flatpak) {
  if (!in_flatpak) return true;
  // In a Flatpak these folders are the sandbox's own, so the host would not find the same file
  // there. Whole components are compared: "/usr" and "/usr/share/a" are refused, "/usrdata/a" is
  // not.
  for (std::string_view inside : {"/app", "/usr", "/etc", "/lib", "/lib64", "/bin", "/sbin"})
    if (path == inside || (path.starts_with(inside) && path.size() > inside.size() && path[inside.size()] == '/'))
      return false;
  return true;
}

void sort_phones(std::vector<PhoneDevice>& phones) {
  const auto lowered = [](const std::string& text) {
    gchar* down = g_utf8_strdown(text.c_str(), -1);
    std::string out = down;
    g_free(down);
    return out;
  };
  // Names differing only in case compare equal, so "Anna" and "anna" are ordered by object path
  // and keep their places from one listing to the next.
  std::ranges::stable_sort(phones, [&](const PhoneDevice& a, const PhoneDevice& b) {
    const std::string la = lowered(a.name), lb = lowered(b.name);
    if (la != lb) return la < lb;
    return a.object_path < b.object_path;
  });
}

void list_phones(std::vector<PhoneBus> services, std::function<void(std::vector<PhoneDevice>)> done) {
  list_from(std::make_shared<std::vector<PhoneBus>>(std::move(services)), 0,
            std::make_shared<std::vector<PhoneDevice>>(), std::move(done));
}

void gsconnect_can_share(GDBusConnection* bus, std::string device_path, std::function<void(bool)> done) {
  phone_bus_call(bus, PhoneService::GsConnect, device_path, "org.gtk.Actions", "Describe",
                 g_variant_new("(s)", "shareFile"), [done = std::move(done)](Reply reply) {
                   // Remains FALSE when the device does not answer or does not know the action,
                   // which then reads as unable to share.
                   gboolean enabled = FALSE;
                   if (reply && g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("((bgav))"))) {
                     GVariant* state = nullptr;
                     const gchar* signature = nullptr;
                     // `signature` is borrowed from the reply, while `state` is a new reference
                     // that must be released although its content is not used.
                     g_variant_get(reply.get(), "((b&g@av))", &enabled, &signature, &state);
                     g_variant_unref(state);
                   }
                   done(enabled != FALSE);
                 });
}

void send_uris_to_phone(GDBusConnection* bus, PhoneDevice phone, std::vector<std::string> uris,
                        std::function<void(bool)> done) {
  send_next(Ref<GDBusConnection>::share(bus), std::make_shared<PhoneDevice>(std::move(phone)),
            std::make_shared<std::vector<std::string>>(std::move(uris)), 0, std::move(done));
}

std::string phone_send_error_text() {
  return translate("The files could not be sent to the phone. Check that it is connected, then send them again.");
}

}  // namespace tw
