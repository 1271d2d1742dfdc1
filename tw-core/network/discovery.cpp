/*
 * Turns what the GVfs network folder lists into network services with an address, a label and a
 * host. browse_network mounts the folder and reads it in batches; an entry can then become a
 * server address at once or a WebDAV service that Avahi has to resolve first. The WebDAV services
 * are resolved one after another, each by a D-Bus call through call_avahi. Browse holds the state
 * of a browse and WebDavRun that of a resolving pass; both are shared with the pending callback,
 * which keeps them alive. The probe functions stand apart and tell which discovery back ends are
 * present.
 */
#include "tw-core/network/discovery.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

using namespace location_detail;

// The name "dnssd-server-Study%20NAS._smb._tcp" gives "Study NAS". Both searches run from the
// right, so an instance name that itself holds "._" stays whole: "a._b._smb._tcp" gives "a._b".
std::optional<std::string> computer_name_of_entry_name(std::string_view name) {
  constexpr std::string_view kPrefix = "dnssd-server-";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  auto decoded = percent_decode_strict(name.substr(kPrefix.size()));
  if (!decoded) return std::nullopt;
  std::string_view text = *decoded;
  std::size_t cut = text.rfind("._");
  if (cut == std::string_view::npos) return std::nullopt;
  // An instance name, then a service type and a protocol: cut before the type.
  if (cut > 0) {
    // In "NAS._smb._tcp" the first search stops at 8, before "_tcp", and this one at 3, before
    // "_smb". With a single "._" in the text the first cut stands.
    std::size_t earlier = text.substr(0, cut).rfind("._");
    if (earlier != std::string_view::npos) cut = earlier;
  }
  if (cut == 0) return std::nullopt;
  return std::string(text.substr(0, cut));
}

std::optional<NetworkService> network_server_of_entry(const NetworkEntry& entry) {
  if (!entry.target_uri) return std::nullopt;
  auto normal = normalise_location(*entry.target_uri);
  if (!normal) return std::nullopt;
  auto parts = parse_address(*normal);
  if (!parts) return std::nullopt;
  SchemeKind kind = location_scheme_kind(parts->scheme);
  if (kind != SchemeKind::Smb && kind != SchemeKind::Server) return std::nullopt;
  // An address with user information is refused rather than stripped, because the authority goes
  // into the uri as it stands.
  if (parts->authority.find('@') != std::string::npos) return std::nullopt;
  auto host = authority_host(*parts);
  if (!host) return std::nullopt;
  NetworkService service;
  service.uri = parts->scheme + "://" + parts->authority;
  // The order matters: the name falls back to the label, and the label to the host, which is moved
  // away last.
  service.label = entry.display_name.empty() ? *host : entry.display_name;
  service.name = computer_name_of_entry_name(entry.name).value_or(service.label);
  service.host = std::move(*host);
  return service;
}

std::optional<WebDavService> webdav_service_of_entry(const NetworkEntry& entry) {
  if (!entry.target_uri) return std::nullopt;
  std::string_view target = *entry.target_uri;
  std::size_t sep = target.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string scheme = ascii_lowered(target.substr(0, sep));
  if (scheme != "dav+sd" && scheme != "davs+sd") return std::nullopt;
  std::string_view rest = target.substr(sep + 3);
  // The cut at the first slash comes before decoding, so an encoded slash ("%2F") in the instance
  // name doesn't end the authority early.
  auto authority = percent_decode_strict(rest.substr(0, rest.find('/')));
  if (!authority) return std::nullopt;
  std::string_view text = *authority;
  std::string_view marker = "._webdav._tcp.";
  // Searching from the right keeps an instance name whole even if it contains the marker text.
  std::size_t at = text.rfind(marker);
  if (at == std::string_view::npos) {
    marker = "._webdavs._tcp.";
    at = text.rfind(marker);
  }
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view domain = text.substr(at + marker.size());
  while (domain.ends_with('.')) domain.remove_suffix(1);
  if (at == 0 || domain.empty()) return std::nullopt;
  WebDavService service;
  service.name = std::string(text.substr(0, at));
  // Drops the marker's outer dots: of the 14 characters of "._webdav._tcp." the middle 12 remain.
  service.service_type = std::string(marker.substr(1, marker.size() - 2));
  service.domain = std::string(domain);
  service.target_uri = std::string(target);
  service.label = entry.display_name.empty() ? service.name : entry.display_name;
  return service;
}

void order_network_services(std::vector<NetworkService>& services) {
  // Pairs of folded label and index are sorted in place of the services, so casefold runs once per
  // service and not at every comparison.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(services.size());
  for (std::size_t i = 0; i < services.size(); ++i) keys.emplace_back(casefold(services[i].label), i);
  std::ranges::stable_sort(keys, {}, &std::pair<std::string, std::size_t>::first);
  std::vector<NetworkService> ordered;
  ordered.reserve(services.size());
  // Each index occurs once among the keys, so no service is moved from twice.
  for (const auto& [key, index] : keys) ordered.push_back(std::move(services[index]));
  services = std::move(ordered);
}

std::vector<NetworkService> collect_network_servers(const std::vector<NetworkEntry>& entries) {
  std::vector<NetworkService> services;
  for (const auto& entry : entries) {
    auto service = network_server_of_entry(entry);
    if (!service) continue;
    // On a repeated uri the later entry's label and name win. The place it takes over matters only
    // among equal labels, since the sort that follows is stable.
    auto same = std::ranges::find(services, service->uri, &NetworkService::uri);
    if (same != services.end())
      *same = std::move(*service);
    else
      services.push_back(std::move(*service));
  }
  order_network_services(services);
  return services;
}

// Returns a floating reference, which call_avahi sinks. g_variant_new copies the strings, so the
// service need not outlive the arguments.
GVariant* resolve_service_arguments(const WebDavService& service) {
  return g_variant_new("(iisssiu)", -1, -1, service.name.c_str(), service.service_type.c_str(),
                       service.domain.c_str(), -1, 0u);
}

// Checks the type of each child before reading it, because the call is made without an expected
// reply type.
std::optional<ResolvedService> parse_resolved_service(GVariant* reply) {
  if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE_TUPLE)) return std::nullopt;
  const gsize count = g_variant_n_children(reply);
  // The last child read has index 9, so ten are needed; further ones are ignored.
  if (count < 10) return std::nullopt;
  ResolvedService out;
  {
    GVariant* host = g_variant_get_child_value(reply, 5);
    // These are the three types that g_variant_get_string accepts.
    const bool text = g_variant_is_of_type(host, G_VARIANT_TYPE_STRING) ||
                      g_variant_is_of_type(host, G_VARIANT_TYPE_OBJECT_PATH) ||
                      g_variant_is_of_type(host, G_VARIANT_TYPE_SIGNATURE);
    // The string belongs to the variant, so it is copied before the unref.
    if (text) out.host = g_variant_get_string(host, nullptr);
    g_variant_unref(host);
    // Catches a child of the wrong type as well as an empty string, since both leave the host
    // empty.
    if (out.host.empty()) return std::nullopt;
  }
  {
    GVariant* port = g_variant_get_child_value(reply, 8);
    const bool ok = g_variant_is_of_type(port, G_VARIANT_TYPE_UINT16);
    if (ok) out.port = g_variant_get_uint16(port);
    g_variant_unref(port);
    if (!ok) return std::nullopt;
  }
  GVariant* txt = g_variant_get_child_value(reply, 9);
  const bool ok = g_variant_is_of_type(txt, G_VARIANT_TYPE("aay"));
  if (ok) {
    const gsize n = g_variant_n_children(txt);
    for (gsize i = 0; i < n; ++i) {
      GVariant* record = g_variant_get_child_value(txt, i);
      gsize length = 0;
      // A record is an array of bytes, hence the element size of 1. The pointer leads into the
      // record, so the text is copied by its length before the unref.
      const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(record, &length, 1));
      // A record that fails the check is skipped without failing the reply. The check also turns
      // down a record with a nul byte in it.
      if (g_utf8_validate_len(bytes, length, nullptr)) out.txt.emplace_back(bytes, length);
      g_variant_unref(record);
    }
  }
  g_variant_unref(txt);
  // Only a wrong type fails the reply; an empty array passes and leaves txt empty.
  if (!ok) return std::nullopt;
  return out;
}

std::optional<NetworkService> webdav_service_address(const WebDavService& service,
                                                     const ResolvedService& resolved) {
  const bool secure = service.service_type.size() > 8 && service.service_type.starts_with("_webdavs.");
  const std::string scheme = secure ? "davs" : "dav";
  const std::uint16_t default_port = secure ? 443 : 80;
  std::string path = "/";
  for (const auto& record : resolved.txt) {
    if (!record.starts_with("path=")) continue;
    std::string_view value = std::string_view(record).substr(5);
    if (value.starts_with('/')) path = value;
    // The first "path=" record decides, even when its value has no leading slash and the path
    // therefore stays "/".
    break;
  }
  std::string host = resolved.host;
  // The scheme's default port is left out, so the address matches one written without a port when
  // duplicates are looked for.
  if (resolved.port != default_port) host += ":" + std::to_string(resolved.port);
  auto normal = normalise_location(scheme + "://" + host + path);
  if (!normal) return std::nullopt;
  auto parts = parse_address(*normal);
  if (!parts || parts->authority.find('@') != std::string::npos) return std::nullopt;
  // The host is read back from the normalised address and not taken from the reply, so it agrees
  // with the uri.
  auto lower_host = authority_host(*parts);
  if (!lower_host) return std::nullopt;
  return NetworkService{*normal, service.label, service.name, std::move(*lower_host)};
}

// The uri keeps its dav+sd or davs+sd scheme here, unlike a resolved service, which gets dav or
// davs.
NetworkService unresolved_webdav_service(const WebDavService& service) {
  return {service.target_uri, service.label, service.name, ""};
}

namespace {

// Limits the method call alone; the wait for the bus connection before it isn't included.
constexpr int kAvahiTimeoutMs = 2000;
constexpr std::size_t kMostWebDavServices = 32;

// Calls a method of Avahi's server object; `done` gets the reply or nullptr.
void call_avahi(const char* method, GVariant* arguments, const GVariantType* reply_type,
                GCancellable* cancellable, std::function<void(GVariant*)> done) {
  // Carries one request across two asynchronous steps, getting the bus and calling the method. It
  // lives on the heap, and the last callback to need it deletes it.
  struct Call {
    std::string method;
    GVariant* arguments;  // owned until sent
    // The type isn't copied, so it has to stay valid until the reply, as the literals behind
    // G_VARIANT_TYPE do. Null accepts a reply of any type.
    const GVariantType* reply_type;
    GCancellable* cancellable;
    std::function<void(GVariant*)> done;
  };
  // Sinking the floating arguments gives the Call a reference of its own, which both the failure
  // path and the sending path drop again.
  auto* call = new Call{method, arguments ? g_variant_ref_sink(arguments) : nullptr, reply_type,
                        cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr, std::move(done)};
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable, +[](GObject*, GAsyncResult* result, gpointer data) {
    // Frees the Call on return unless it is released to the next step.
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
      g_clear_error(&error);
      if (call->arguments) g_variant_unref(call->arguments);
      if (call->cancellable) g_object_unref(call->cancellable);
      call->done(nullptr);
      return;
    }
    GVariant* arguments = call->arguments;
    GCancellable* cancellable = call->cancellable;
    // Ownership passes to the reply callback through this pointer. The arguments were copied to a
    // local because their reference is still dropped here, after sending.
    Call* raw = call.release();
    // The connection takes its own reference to the arguments while the message is built, so ours
    // can go straight afterwards. The cancellable's reference is kept until the reply.
    g_dbus_connection_call(bus, "org.freedesktop.Avahi", "/", "org.freedesktop.Avahi.Server",
                           raw->method.c_str(), arguments, raw->reply_type,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kAvahiTimeoutMs, cancellable,
                           +[](GObject* source, GAsyncResult* result, gpointer data) {
                             std::unique_ptr<Call> call(static_cast<Call*>(data));
                             GError* error = nullptr;
                             // The reply is null on any failure, such as Avahi not running, the
                             // time limit, cancelling or a reply of the wrong type. The reason is
                             // dropped, as callers only tell an answer from none.
                             GVariant* reply = g_dbus_connection_call_finish(
                                 G_DBUS_CONNECTION(source), result, &error);
                             g_clear_error(&error);
                             if (call->cancellable) g_object_unref(call->cancellable);
                             // The reply is only lent: a callback that wants to keep it beyond
                             // this call needs its own reference.
                             call->done(reply);
                             if (reply) g_variant_unref(reply);
                           },
                           raw);
    if (arguments) g_variant_unref(arguments);
    g_object_unref(bus);
  }, call);
}

// State of one pass over the entries. `next` is the index of the entry to look at, and `handled`
// counts the services handed to Avahi. One call is pending at a time, so no two callbacks change
// the lists at once.
struct WebDavRun {
  std::vector<NetworkEntry> entries;
  std::vector<NetworkService> services;
  GCancellable* cancellable = nullptr;
  std::function<void(std::vector<NetworkService>)> done;
  std::size_t next = 0;
  std::size_t handled = 0;

  ~WebDavRun() {
    if (cancellable) g_object_unref(cancellable);
  }
};

// The first service with a uri stays, whereas in collect_network_servers the last one wins.
// Servers already in the list are therefore not replaced.
void add(WebDavRun& run, NetworkService service) {
  if (std::ranges::find(run.services, service.uri, &NetworkService::uri) == run.services.end())
    run.services.push_back(std::move(service));
}

// Starts at most one call and returns; the callback comes back here for the next entry. Replies
// arrive through the main loop, so a long list doesn't nest calls on the stack.
void resolve_next(std::shared_ptr<WebDavRun> run) {
  while (run->next < run->entries.size()) {
    // The index moves on before the call starts, so the callback continues with the following
    // entry.
    auto service = webdav_service_of_entry(run->entries[run->next++]);
    if (!service) continue;
    // Entries of other kinds don't count towards the limit. The 33rd WebDAV service ends the walk,
    // and neither it nor any after it is listed.
    if (run->handled == kMostWebDavServices) break;
    ++run->handled;
    resolve_webdav_service(*service, run->cancellable,
                           [run, service = *service](std::optional<ResolvedService> resolved) {
                             // Without an answer the service is still listed under its own target.
                             // An answer that yields no valid address leaves it out altogether.
                             if (!resolved) {
                               add(*run, unresolved_webdav_service(service));
                             } else if (auto found = webdav_service_address(service, *resolved)) {
                               add(*run, std::move(*found));
                             }
                             resolve_next(run);
                           });
    return;
  }
  // Reached once per run, and without any wait when no entry is a WebDAV service.
  auto done = std::move(run->done);
  done(std::move(run->services));
}

}  // namespace

// Asks for no reply type, so a reply of any shape gets through and parse_resolved_service does the
// checking. That function also turns a null reply into none.
void resolve_webdav_service(const WebDavService& service, GCancellable* cancellable,
                            std::function<void(std::optional<ResolvedService>)> done) {
  call_avahi("ResolveService", resolve_service_arguments(service), nullptr, cancellable,
             [done = std::move(done)](GVariant* reply) { done(parse_resolved_service(reply)); });
}

// The state in the reply isn't read, so any number counts as an answer. A reply that isn't a
// single int32 fails the type check and counts as no answer.
void avahi_answers(GCancellable* cancellable, std::function<void(bool)> done) {
  call_avahi("GetState", nullptr, G_VARIANT_TYPE("(i)"), cancellable,
             [done = std::move(done)](GVariant* reply) { done(reply != nullptr); });
}

// `done` runs before this function returns when neither DNS-SD scheme is present, and later from
// the main loop otherwise; callers have to cope with both.
void probe_discovery_support_of(const std::vector<std::string>& schemes, GCancellable* cancellable,
                                std::function<void(DiscoverySupport)> done) {
  // Holds the schemes by reference, so it is used only before the asynchronous call and not inside
  // its callback.
  const auto has = [&](std::string_view scheme) { return std::ranges::find(schemes, scheme) != schemes.end(); };
  DiscoverySupport support;
  support.network_browser = has("network");
  if (has("wsdd")) {
    gchar* program = g_find_program_in_path("wsdd");
    support.wsdd_available = program != nullptr;
    g_free(program);
  }
  if (!has("dns-sd") && !has("dnssd")) {
    done(support);
    return;
  }
  // The callback gets a copy of the answers found so far; only avahi_running is still open.
  avahi_answers(cancellable, [support, done = std::move(done)](bool answered) mutable {
    support.avahi_running = answered;
    done(support);
  });
}

void probe_discovery_support(std::function<void(DiscoverySupport)> done) {
  std::vector<std::string> schemes;
  for (const gchar* const* s = g_vfs_get_supported_uri_schemes(g_vfs_get_default()); s && *s; ++s)
    schemes.emplace_back(*s);
  probe_discovery_support_of(schemes, nullptr, std::move(done));
}

// The given services come first and keep their places. As in the probe, `done` may run before this
// function returns.
void add_webdav_services(std::vector<NetworkEntry> entries, std::vector<NetworkService> services,
                         GCancellable* cancellable,
                         std::function<void(std::vector<NetworkService>)> done) {
  auto run = std::make_shared<WebDavRun>();
  run->entries = std::move(entries);
  run->services = std::move(services);
  run->cancellable = cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  run->done = std::move(done);
  resolve_next(std::move(run));
}

namespace {

// Covers mounting, listing and resolving together. Resolving 32 services at up to 2 s each could
// take 64 s by itself, so this limit can end a browse that is still making progress.
constexpr guint kBrowseLimitSeconds = 15;
constexpr int kBrowseBatch = 100;
constexpr std::size_t kMostBrowseEntries = 500;

// One browse from the mount to its outcome. It owns its GObjects and the timer source, and each
// pending file call holds it through a shared_ptr on the heap.
struct Browse {
  GFile* network = g_file_new_for_uri("network:///");
  GCancellable* cancellable = g_cancellable_new();
  GFileEnumerator* enumerator = nullptr;
  // Zero means that no source is pending. It is reset whenever the source goes, or the destructor
  // would remove an id that no longer exists.
  guint timer = 0;
  std::vector<NetworkEntry> entries;
  std::vector<std::string> problems;
  std::function<void(NetworkBrowse)> done;

  ~Browse() {
    if (timer != 0) g_source_remove(timer);
    if (enumerator) g_object_unref(enumerator);
    g_object_unref(cancellable);
    g_object_unref(network);
  }
  // The first outcome wins; later ones (a cancelled call after the timer) are dropped.
  void finish(NetworkBrowse outcome) {
    if (!done) return;
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    // The callback is taken out before it is called, so `done` is already empty should another
    // outcome arrive meanwhile. The explicit reset is needed because a moved-from std::function
    // need not be empty.
    auto callback = std::move(done);
    done = nullptr;
    callback(std::move(outcome));
  }
  // Takes over the error. The shared_ptr frees it even when finish drops the outcome.
  void fail(GError* error) {
    finish(std::unexpected(DiscoveryError{DiscoveryError::Kind::Gio, std::shared_ptr<GError>(error, g_error_free)}));
  }
};

NetworkEntry read_network_entry(GFileInfo* info) {
  NetworkEntry entry;
  if (const char* display = g_file_info_get_display_name(info)) entry.display_name = display;
  if (const char* name = g_file_info_get_name(info)) {
    // The name may hold bytes that aren't UTF-8, so a valid copy is made; the display name is
    // UTF-8 already.
    gchar* valid = g_utf8_make_valid(name, -1);
    entry.name = valid;
    g_free(valid);
  }
  if (const char* target = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI))
    entry.target_uri = target;
  return entry;
}

void finish_browse(std::shared_ptr<Browse> browse) {
  auto servers = collect_network_servers(browse->entries);
  GCancellable* cancellable = browse->cancellable;
  add_webdav_services(browse->entries, std::move(servers), cancellable,
                      [browse](std::vector<NetworkService> services) {
                        // Sorted again because the WebDAV services were appended behind servers
                        // already in order. The sort is stable, so a server stays ahead of a
                        // WebDAV service with the same label.
                        order_network_services(services);
                        browse->finish(NetworkListing{std::move(services), std::move(browse->problems)});
                      });
}

void next_batch(std::shared_ptr<Browse> browse) {
  // Once the timer has delivered its outcome, no further batch is requested.
  if (!browse->done) return;
  g_file_enumerator_next_files_async(
      browse->enumerator, kBrowseBatch, G_PRIORITY_DEFAULT, browse->cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // The heap copy kept the browse alive during the call. Moving it to a local and deleting
        // the shell lets every return below release it.
        std::shared_ptr<Browse> browse(std::move(*static_cast<std::shared_ptr<Browse>*>(data)));
        delete static_cast<std::shared_ptr<Browse>*>(data);
        GError* error = nullptr;
        GList* files = g_file_enumerator_next_files_finish(G_FILE_ENUMERATOR(source), result, &error);
        if (error != nullptr) {
          // An error before the first entry fails the whole browse. After that the entries already
          // read are kept, and the error's text becomes a problem of the listing.
          if (browse->entries.empty()) return browse->fail(error);
          browse->problems.push_back(system_error_from_glib(error).text());
          g_error_free(error);
          return finish_browse(browse);
        }
        // Files beyond the limit are passed over here but still freed with the list.
        for (GList* l = files; l != nullptr; l = l->next)
          if (browse->entries.size() < kMostBrowseEntries) browse->entries.push_back(read_network_entry(G_FILE_INFO(l->data)));
        // A null list without an error marks the end of the folder, while a short batch doesn't.
        const bool empty = files == nullptr;
        g_list_free_full(files, g_object_unref);
        if (empty || browse->entries.size() >= kMostBrowseEntries) return finish_browse(browse);
        next_batch(browse);
      },
      new std::shared_ptr<Browse>(browse));
}

// Requests just the three attributes that read_network_entry reads.
void list_network(std::shared_ptr<Browse> browse) {
  g_file_enumerate_children_async(
      browse->network, "standard::target-uri,standard::display-name,standard::name",
      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, G_PRIORITY_DEFAULT, browse->cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::shared_ptr<Browse> browse(std::move(*static_cast<std::shared_ptr<Browse>*>(data)));
        delete static_cast<std::shared_ptr<Browse>*>(data);
        GError* error = nullptr;
        // The browse owns the enumerator from here on, so it outlasts the batches and goes with
        // the destructor.
        browse->enumerator = g_file_enumerate_children_finish(G_FILE(source), result, &error);
        if (browse->enumerator == nullptr) return browse->fail(error);
        next_batch(browse);
      },
      new std::shared_ptr<Browse>(browse));
}

}  // namespace

// The steps follow one another by callback: mount, list_network, next_batch until the end,
// finish_browse. The timer starts first so that its limit includes the mount.
void browse_network(std::function<void(NetworkBrowse)> done) {
  auto browse = std::make_shared<Browse>();
  browse->done = std::move(done);
  // The timer holds the browse weakly: the last call to come back frees it.
  browse->timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kBrowseLimitSeconds,
      +[](gpointer data) -> gboolean {
        if (auto browse = static_cast<std::weak_ptr<Browse>*>(data)->lock()) {
          // Reset first, because G_SOURCE_REMOVE already takes the source away; otherwise finish
          // would remove it as well.
          browse->timer = 0;
          // The pending call comes back later with a cancelled error. By then finish has used up
          // `done`, so the TimedOut outcome stands.
          g_cancellable_cancel(browse->cancellable);
          browse->finish(std::unexpected(DiscoveryError{}));
        }
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<Browse>(browse), +[](gpointer data) { delete static_cast<std::weak_ptr<Browse>*>(data); });
  GMountOperation* operation = g_mount_operation_new();
  // The browse never asks for a password.
  g_signal_connect(operation, "ask-password", G_CALLBACK(+[](GMountOperation* op, const char*, const char*,
                                                             const char*, GAskPasswordFlags) {
                     // Stopping the emission keeps the default handler from replying as well. The
                     // abort lets the mount end with an error instead of waiting for a password.
                     g_signal_stop_emission_by_name(op, "ask-password");
                     g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
                   }),
                   nullptr);
  g_file_mount_enclosing_volume(
      browse->network, G_MOUNT_MOUNT_NONE, operation, browse->cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::shared_ptr<Browse> browse(std::move(*static_cast<std::shared_ptr<Browse>*>(data)));
        delete static_cast<std::shared_ptr<Browse>*>(data);
        GError* error = nullptr;
        // A folder that is mounted already is as good as a fresh mount. The error is set in that
        // case too, which is why it is cleared below.
        if (!g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error) &&
            !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED))
          return browse->fail(error);
        g_clear_error(&error);
        list_network(browse);
      },
      new std::shared_ptr<Browse>(browse));
  g_object_unref(operation);
}

}  // namespace tw
