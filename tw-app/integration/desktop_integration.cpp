#include "tw-app/integration/desktop_integration.hpp"

#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"

struct _TwDesktopIntegration {
  GObject parent_instance;
  tw::DesktopIntegration* state;
  alignas(tw::DesktopIntegration) unsigned char storage[sizeof(tw::DesktopIntegration)];
};

G_DEFINE_FINAL_TYPE(TwDesktopIntegration, tw_desktop_integration, G_TYPE_OBJECT)

namespace {
guint changed_signal = 0;
}

static void tw_desktop_integration_init(TwDesktopIntegration* self) {
  self->state = new (self->storage) tw::DesktopIntegration(self);
}

static void tw_desktop_integration_finalize(GObject* object) {
  TW_DESKTOP_INTEGRATION(object)->state->~DesktopIntegration();
  G_OBJECT_CLASS(tw_desktop_integration_parent_class)->finalize(object);
}

static void tw_desktop_integration_class_init(TwDesktopIntegrationClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_desktop_integration_finalize;
  changed_signal = g_signal_new("changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                nullptr, G_TYPE_NONE, 0);
}

namespace tw {

void set_services(DesktopIntegration& hub, Services services) {
  if (hub.has_services_) g_error("a new DesktopIntegration has no services yet");
  hub.services_ = std::move(services);
  hub.has_services_ = true;
}

TwDesktopIntegration* DesktopIntegration::with_mime_backend(const std::filesystem::path& settings_folder) {
  Services services;
  services.sandbox = running_in_flatpak() ? SandboxKind::Flatpak : SandboxKind::Host;
  services.settings_directory = settings_folder;
  auto* hub = TW_DESKTOP_INTEGRATION(g_object_new(TW_TYPE_DESKTOP_INTEGRATION, nullptr));
  set_services(of(hub), std::move(services));
  return hub;
}

DesktopIntegration& DesktopIntegration::of(TwDesktopIntegration* hub) { return *hub->state; }

DesktopIntegration::DesktopIntegration(TwDesktopIntegration* owner) : owner_(owner) {
  g_weak_ref_init(&application_, nullptr);
  g_weak_ref_init(&service_hold_, nullptr);
}

DesktopIntegration::~DesktopIntegration() {
  file_manager_.reset();
  if (holding_)
    if (auto* app = static_cast<GApplication*>(g_weak_ref_get(&service_hold_))) {
      g_application_release(app);
      g_object_unref(app);
    }
  g_weak_ref_clear(&service_hold_);
  g_weak_ref_clear(&application_);
}

void DesktopIntegration::attach(GApplication* application, ShowRequestHandler handler) {
  if (request_handler_) g_error("one application attaches the desktop integration");
  g_weak_ref_set(&application_, application);
  show_request_ = handler;
  request_handler_ = std::make_shared<FileManagerHandler>(
      [handler = std::move(handler)](FileManagerRequest request) {
        if (!handler) return true;
        ShowRequest show{std::move(request.locations), static_cast<ShowRequestKind>(request.kind)};
        return handler(std::move(show), std::move(request.startup_id));
      });
}

void DesktopIntegration::emit_changed() { g_signal_emit(owner_, changed_signal, 0); }

std::expected<void, std::string> DesktopIntegration::start_file_manager_service() {
  if (file_manager_) return {};
  auto* app = static_cast<GApplication*>(g_weak_ref_get(&application_));
  GDBusConnection* connection = app != nullptr ? g_application_get_dbus_connection(app) : nullptr;
  if (connection == nullptr || !request_handler_) {
    if (app != nullptr) g_object_unref(app);
    return std::unexpected(translate("Show in folder needs the desktop session bus."));
  }
  // Weak: the service must not keep the hub alive.
  GWeakRef* weak = new GWeakRef;
  g_weak_ref_init(weak, owner_);
  auto weak_hub = std::shared_ptr<GWeakRef>(weak, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  auto service = std::make_unique<FileManagerBus>(share(connection), request_handler_, [weak_hub] {
    if (auto* hub = static_cast<TwDesktopIntegration*>(g_weak_ref_get(weak_hub.get()))) {
      DesktopIntegration::of(hub).emit_changed();
      g_object_unref(hub);
    }
  });
  if (auto started = service->start(); !started) {
    g_object_unref(app);
    return started;
  }
  file_manager_ = std::move(service);
  // A process started only to answer Show in folder keeps running without a window.
  g_application_hold(app);
  auto* older = static_cast<GApplication*>(g_weak_ref_get(&service_hold_));
  const bool held_before = holding_;
  g_weak_ref_set(&service_hold_, app);
  holding_ = true;
  if (older != nullptr) {
    if (held_before) g_application_release(older);
    g_object_unref(older);
  }
  g_object_unref(app);
  return {};
}

void DesktopIntegration::stop_file_manager_service() {
  const bool was_running = file_manager_ != nullptr;
  file_manager_.reset();
  if (std::exchange(holding_, false))
    if (auto* app = static_cast<GApplication*>(g_weak_ref_get(&service_hold_))) {
      g_application_release(app);
      g_object_unref(app);
    }
  g_weak_ref_set(&service_hold_, nullptr);
  if (was_running) emit_changed();
}

}  // namespace tw
