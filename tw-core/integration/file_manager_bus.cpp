/*
 * Serves the FileManager1 interface on a session bus connection. start() registers the object and
 * then asks for the name; from then on GDBus hands each call to dispatch, which checks it,
 * normalises its locations and passes one request to the handler. The object and its callbacks
 * meet in Shared, which holds the handler, the owner notice and the flag behind owned(). Name
 * changes set that flag first and then run the notice.
 */
#include "tw-core/integration/file_manager_bus.hpp"

#include "tw-core/base/session_bus.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/file_chooser_request.hpp"
#include "tw-core/network/fuse_paths.hpp"

namespace tw {

namespace {

// Each method takes a list of strings and one string, the "(ass)" that dispatch checks for, and
// returns nothing.
constexpr const char* kInterfaceXml =
    "<node><interface name=\"org.freedesktop.FileManager1\">\n"
    "<method name=\"ShowFolders\"><arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>\n"
    "<method name=\"ShowItems\"><arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>\n"
    "<method name=\"ShowItemProperties\"><arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
    "</method>\n"
    "</interface></node>";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr std::size_t kMostLocations = 100;
constexpr std::size_t kStartupIdLimit = 4096;

}  // namespace

// Held strongly by the bus object and the D-Bus registration, weakly by the name callbacks. The
// handler is looked up at each call, so a function put behind the pointer later takes effect.
struct FileManagerBus::Shared {
  std::shared_ptr<FileManagerHandler> handler;
  std::function<void()> notify_owner;
  std::shared_ptr<bool> owned;
};

namespace {

// Answers the invocation exactly once on every path: GDBus takes it over with the answer, so each
// refusal is followed at once by a return.
void dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
              GDBusMethodInvocation* invocation, gpointer data) {
  const auto& shared = *static_cast<std::shared_ptr<FileManagerBus::Shared>*>(data);
  auto refuse = [&](const char* name, const std::string& message) {
    g_dbus_method_invocation_return_dbus_error(invocation, name, message.c_str());
  };
  // Checked first because g_variant_get needs a value that matches its format string.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)"))) {
    refuse(kInvalidArgs, "Expected 1–100 file locations.");
    return;
  }
  FileManagerRequest request;
  const std::string_view name = method;
  if (name == "ShowFolders") request.kind = FileManagerRequest::Kind::ShowFolders;
  else if (name == "ShowItems") request.kind = FileManagerRequest::Kind::ShowItems;
  else if (name == "ShowItemProperties") request.kind = FileManagerRequest::Kind::ShowItemProperties;
  else {
    refuse(kInvalidArgs, translate("Unsupported method."));
    return;
  }
  GVariant* texts = nullptr;
  const char* startup_id = nullptr;
  // "@as" gives a new reference, which OwnedVariant releases; "&s" only borrows from parameters,
  // so startup_id is good only while they live.
  g_variant_get(parameters, "(@as&s)", &texts, &startup_id);
  OwnedVariant owned_texts(texts);
  const gsize count = g_variant_n_children(texts);
  // 1 and 100 locations pass, 0 and 101 are refused before any text is copied.
  if (count == 0 || count > kMostLocations) {
    refuse(kInvalidArgs, translate("Expected 1–100 file locations."));
    return;
  }
  std::vector<std::string> given;
  for (gsize i = 0; i < count; ++i) {
    const char* text = nullptr;
    g_variant_get_child(texts, i, "&s", &text);
    given.emplace_back(text);
  }
  // All or nothing: an error refuses the whole call with its own message, and the handler is not
  // run.
  auto locations = normalise_locations(given);
  if (!locations) {
    refuse(kInvalidArgs, locations.error());
    return;
  }
  request.locations = std::move(*locations);
  request.startup_id = cut_chars(startup_id, kStartupIdLimit);
  // The handler's true means refused. A null pointer and an empty function are tested first, since
  // calling an empty std::function throws.
  if (!shared->handler || !*shared->handler || (*shared->handler)(std::move(request))) {
    refuse("org.freedesktop.DBus.Error.Failed", translate("Tidewell could not open the requested location."));
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

std::expected<Ref<GDBusConnection>, std::string> open_service_connection() {
  GError* error = nullptr;
  GDBusConnection* connection = private_session_bus(&error);
  if (connection == nullptr) {
    std::string message = error != nullptr ? error->message : "";
    g_clear_error(&error);
    return std::unexpected(std::move(message));
  }
  // Never disposed while its worker may still be answering a call.
  keep_session_bus(connection);
  return adopt(connection);
}

// shared_ is declared before owned_ and so is built first; the body then gives it the flag that
// both use.
FileManagerBus::FileManagerBus(Ref<GDBusConnection> connection, std::shared_ptr<FileManagerHandler> handler,
                               std::function<void()> notify_owner)
    : connection_(std::move(connection)),
      shared_(std::make_shared<Shared>(Shared{std::move(handler), std::move(notify_owner), nullptr})),
      owned_(std::make_shared<bool>(false)) {
  shared_->owned = owned_;
}

// An id of 0 means that step of start() never succeeded. The name is given up before the object
// goes, so the name is not held without an object to answer for it.
FileManagerBus::~FileManagerBus() {
  if (name_owner_ != 0) g_bus_unown_name(name_owner_);
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

// Success means the object is registered and the name asked for, not yet owned; owned() tells that
// later. Call it once, as the destructor releases only the last pair of ids.
std::expected<void, std::string> FileManagerBus::start() {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, &error);
  GDBusInterfaceInfo* info = node != nullptr ? g_dbus_node_info_lookup_interface(node, "org.freedesktop.FileManager1")
                                             : nullptr;
  // The XML is a constant, so failing to parse it is a programming error, and g_error ends the
  // program.
  if (info == nullptr) g_error("INTERFACE_XML declares the FileManager1 interface");
  static const GDBusInterfaceVTable vtable{dispatch, nullptr, nullptr, {}};
  // Comes before the name request, so that a caller who finds the name finds the object too. The
  // heap copy of shared_ is what dispatch gets as data, and it is deleted when the registration
  // ends.
  registration_ = g_dbus_connection_register_object(
      connection_.get(), "/org/freedesktop/FileManager1", info, &vtable, new std::shared_ptr<Shared>(shared_),
      +[](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); }, &error);
  // info belongs to node, so node is released only now that the registration holds its own
  // reference.
  g_dbus_node_info_unref(node);
  if (registration_ == 0) {
    std::string message = error->message;
    g_error_free(error);
    return std::unexpected(std::move(message));
  }
  // A weak pointer, so a name callback that runs after the bus object is gone finds nothing and
  // does nothing.
  auto* weak = new std::weak_ptr<Shared>(shared_);
  name_owner_ = g_bus_own_name_on_connection(
      connection_.get(), "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_REPLACE,
      +[](GDBusConnection*, const gchar*, gpointer data) {
        if (auto shared = static_cast<std::weak_ptr<Shared>*>(data)->lock()) {
          *shared->owned = true;
          if (shared->notify_owner) shared->notify_owner();
        }
      },
      +[](GDBusConnection*, const gchar*, gpointer data) {
        // GDBus also calls this when the name cannot be had at the first try, so the notice can
        // run with the flag false before and after.
        if (auto shared = static_cast<std::weak_ptr<Shared>*>(data)->lock()) {
          *shared->owned = false;
          if (shared->notify_owner) shared->notify_owner();
        }
      },
      weak, +[](gpointer data) { delete static_cast<std::weak_ptr<Shared>*>(data); });
  return {};
}

}  // namespace tw
