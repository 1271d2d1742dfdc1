#include "tw-app/window/loading/connect_question.hpp"

#include <map>
#include <utility>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

namespace {

constexpr const char* kQuestionsKey = "tw-connect-questions";

using Questions = std::map<std::string, std::vector<ConnectWaiter>>;

Questions& questions_of(GtkWindow* window) {
  auto* questions = static_cast<Questions*>(g_object_get_data(G_OBJECT(window), kQuestionsKey));
  if (questions == nullptr) {
    questions = new Questions;
    g_object_set_data_full(G_OBJECT(window), kQuestionsKey, questions,
                           +[](gpointer data) { delete static_cast<Questions*>(data); });
  }
  return *questions;
}

// The waiters leave the list before they are told: one that asks again starts a new question.
void tell_all(GtkWindow* window, const std::string& address, ConnectStep step, const MountResult& mounted) {
  Questions& questions = questions_of(window);
  auto found = questions.find(address);
  if (found == questions.end()) return;
  std::vector<ConnectWaiter> waiters = std::move(found->second);
  questions.erase(found);
  for (std::size_t i = 0; i < waiters.size(); ++i) waiters[i](step, mounted, i == 0);
}

void start_shared_mount(GtkWindow* window, std::shared_ptr<WindowNetwork> network, const std::string& address) {
  // A copy: a waiter told may join again while the list is walked.
  const std::vector<ConnectWaiter> told = questions_of(window)[address];
  for (std::size_t i = 0; i < told.size(); ++i) told[i](ConnectStep::Mounting, {}, i == 0);
  mount_location(std::move(network), address, false,
                 [weak = WeakObject<GtkWindow>(window), address](MountResult mounted) {
                   Ref<GtkWindow> alive = weak.lock();
                   if (!alive) return g_debug("Failed to upgrade `window`");
                   tell_all(alive.get(), address, ConnectStep::Mounted, mounted);
                 });
}

}  // namespace

void ask_before_connecting(GtkWindow* window, std::shared_ptr<WindowNetwork> network, const std::string& address,
                           ConnectWaiter waiter) {
  if (window == nullptr) return waiter(ConnectStep::Refused, {}, true);
  Questions& questions = questions_of(window);
  if (auto found = questions.find(address); found != questions.end()) {
    found->second.push_back(std::move(waiter));
    return;
  }
  questions[address].push_back(std::move(waiter));
  TwDialog* dialog = Dialog::create(
      window, translate("Open a network location?"),
      translate_format("An application asks to open {address}", {{"address", strip_uri_credentials(address)}}));
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("Cancel"), DialogButtonStyle::Bordered);
  const unsigned connect_answer = d.add_response(translate("Connect"), DialogButtonStyle::Accent);
  // Enter alone must not contact a stranger's server.
  d.present();
  d.run([dialog, connect_answer, address, network = std::move(network),
         weak = WeakObject<GtkWindow>(window)](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
    Ref<GtkWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    if (answer && *answer == connect_answer) return start_shared_mount(alive.get(), network, address);
    tell_all(alive.get(), address, ConnectStep::Refused, {});
  });
}

}  // namespace tw
