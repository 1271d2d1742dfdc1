/*
 * Asks the desktop's Background portal for permission to start at login and turns the answer into
 * an outcome and a text for the user. show_in_folder_background_request prepares the reason and
 * command line, request_background packs them into a portal call, and decide_response judges the
 * reply when it arrives. background_note then words whatever falls short of a grant.
 */
#include "tw-core/integration/background_portal.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/portal_request.hpp"

namespace tw {

namespace {

// D-Bus strings must be UTF-8, while a path on Linux may hold any bytes; invalid ones are replaced
// here.
std::string valid_text(const std::string& bytes) {
  gchar* valid = g_utf8_make_valid(bytes.c_str(), static_cast<gssize>(bytes.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

// Gives each request in this process its own token: tidewell0, tidewell1 and so on.
std::atomic<std::uint64_t> background_requests{0};

}  // namespace

void request_background(GDBusConnection* bus, const BackgroundRequest& request, const std::string& portal,
                        std::function<void(BackgroundOutcome)> done, unsigned wait_seconds) {
  if (bus == nullptr) {
    if (done) done(BackgroundOutcome::Granted);
    return;
  }
  PortalRequestCall call;
  call.bus = bus;
  call.portal = portal;
  call.interface = "org.freedesktop.portal.Background";
  call.method = "RequestBackground";
  call.token = "tidewell" + std::to_string(background_requests.fetch_add(1));
  call.wait_seconds = wait_seconds;
  // The request and token are captured by value because the call may build its parameters after
  // this function's arguments are gone. The options must carry the same token as the call itself.
  call.parameters = [request, token = call.token](const std::vector<std::int32_t>&) {
    // The "@" takes the ready-made options value as it is and takes over its floating reference.
    return g_variant_new("(s@a{sv})", "", background_request_options(request, token));
  };
  call.done = [request, done = std::move(done)](PortalOutcome outcome) {
    BackgroundOutcome decided = BackgroundOutcome::NoAnswer;
    switch (outcome.kind) {
      case PortalOutcome::Kind::CallFailed:
        g_warning("The Background portal is not available: %s", outcome.failure.c_str());
        decided = BackgroundOutcome::Unavailable;
        break;
      case PortalOutcome::Kind::NoAnswer: decided = BackgroundOutcome::NoAnswer; break;
      case PortalOutcome::Kind::Answered:
      // Both kinds go through the same check, which treats a missing or wrongly typed reply as a
      // denial.
      case PortalOutcome::Kind::Unreadable: decided = decide_response(request, outcome.response.get()); break;
    }
    if (done) done(decided);
  };
  send_portal_request(std::move(call));
}

BackgroundRequest show_in_folder_background_request(bool autostart) {
  // The program's name is the application id, no program: the fallback is the first argument
  // the process was started with.
  std::optional<std::string> argv0;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  // The arguments in this file are separated by zero bytes, so reading up to the first one yields
  // the program's name as it was started.
  if (std::string first; std::getline(cmdline, first, '\0') && !first.empty()) argv0 = std::move(first);
  return BackgroundRequest{translate("Answer Show in folder requests from browsers and other apps after you log in."),
                           autostart, background_commandline(argv0)};
}

GVariant* background_request_options(const BackgroundRequest& request, std::string_view handle_token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  const std::string token(handle_token);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(request.reason.c_str()));
  g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(request.autostart));
  GVariantBuilder line;
  g_variant_builder_init(&line, G_VARIANT_TYPE("as"));
  for (const std::string& part : request.commandline) g_variant_builder_add(&line, "s", part.c_str());
  g_variant_builder_add(&options, "{sv}", "commandline", g_variant_builder_end(&line));
  g_variant_builder_add(&options, "{sv}", "dbus-activatable", g_variant_new_boolean(FALSE));
  // The result is floating: a container it is put into takes ownership, and any other caller has
  // to sink it.
  return g_variant_builder_end(&options);
}

std::vector<std::string> background_commandline(std::optional<std::string> argv0) {
  std::error_code failed;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", failed);
  std::string program;
  // The executable's path is repaired if it is not UTF-8, whereas the fallback argument is used
  // only if it is valid already.
  if (!failed) program = valid_text(exe.string());
  else if (argv0 && g_utf8_validate(argv0->c_str(), static_cast<gssize>(argv0->size()), nullptr)) program = *argv0;
  return {program, "--filemanager-service"};
}

BackgroundOutcome decide_response(const BackgroundRequest& request, GVariant* parameters) {
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
    return BackgroundOutcome::Denied;
  guint32 code = 0;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  // A request to switch autostart off needs no confirmation in the results, but one to switch it
  // on does. With code 0 and empty results, the first is granted and the second denied.
  bool granted = !request.autostart;
  // g_variant_lookup_value returns a new reference, released below. The type is checked before the
  // value is read, so an entry of another type counts as no confirmation.
  if (GVariant* autostart = g_variant_lookup_value(results, "autostart", nullptr)) {
    if (g_variant_is_of_type(autostart, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(autostart)) granted = true;
    g_variant_unref(autostart);
  }
  g_variant_unref(results);
  // A code other than 0 means the request was cancelled or ended otherwise, and overrules whatever
  // the results say.
  if (code != 0) return BackgroundOutcome::Denied;
  return granted ? BackgroundOutcome::Granted : BackgroundOutcome::Denied;
}

std::string background_error_text(BackgroundOutcome outcome) {
  switch (outcome) {
    case BackgroundOutcome::Unavailable: return translate("The desktop cannot start Tidewell at login.");
    case BackgroundOutcome::Denied: return translate("The desktop did not allow Tidewell to start at login.");
    // Covers NoAnswer; background_note returns before asking for a text when the outcome is
    // Granted.
    default: return translate("The desktop did not answer whether Tidewell may start at login.");
  }
}

std::optional<std::string> background_note(BackgroundOutcome outcome) {
  if (outcome == BackgroundOutcome::Granted) return std::nullopt;
  const std::string error = background_error_text(outcome);
  return translate_format("Show in folder answers while Tidewell runs. {error}", {{"error", error}});
}

}  // namespace tw
