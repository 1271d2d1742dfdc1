/*
 * Keeps a queue of challenges and opens a dialog for the front one while no other is shown.
 * present and withdraw both lead to show_next, which does nothing while shown_ is set. An accepted
 * answer leaves the dialog open: only withdraw clears shown_ and lets the next challenge in.
 */
#include "tw-app/network/sign_in_queue.hpp"

#include <algorithm>

namespace tw {
namespace {

// A modal window of this browser window that is open now takes the dialog on top of it.
GtkWindow* dialog_parent(GtkWindow* window) {
  // With no match this stays the window itself; with several, the last in the list wins. Sign-in
  // dialogs are passed over, so one never becomes the parent of the next.
  GtkWindow* parent = window;
  GListModel* all = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(all); ++i) {
    Ref<GtkWindow> each = Ref<GtkWindow>::adopt(GTK_WINDOW(g_list_model_get_item(all, i)));
    if (gtk_widget_get_visible(GTK_WIDGET(each.get())) && gtk_window_get_modal(each.get()) &&
        gtk_window_get_transient_for(each.get()) == window && !TW_IS_SIGN_IN_DIALOG(each.get()))
      parent = each.get();
  }
  return parent;
}

}  // namespace

// The constructor is private because weak_from_this in show_next needs a queue owned by a
// shared_ptr.
std::shared_ptr<SignInQueue> SignInQueue::create(GtkWindow* window) {
  return std::shared_ptr<SignInQueue>(new SignInQueue(window));
}

void SignInQueue::present(const Challenge& challenge) {
  if (shown_ && shown_->id == challenge.id) return;
  if (std::ranges::any_of(waiting_, [&](const Challenge& each) { return each.id == challenge.id; })) return;
  waiting_.push_back(challenge);
  show_next();
}

void SignInQueue::show_next() {
  if (shown_) return;
  Ref<GtkWindow> window = window_.lock();
  if (!window || waiting_.empty()) return;
  Challenge next = std::move(waiting_.front());
  waiting_.pop_front();
  TwSignInDialog* dialog = SignInDialog::create(dialog_parent(window.get()), next);
  SignInDialog::set_answer_handler(
      dialog, [weak = weak_from_this(), id = next.id](TwSignInDialog* from, SignInAnswer answer) {
        if (auto queue = weak.lock()) queue->answer(id, from, answer);
      });
  // The toolkit's window list holds the dialog until it is destroyed; the queue keeps its own.
  shown_ = Shown{Ref<TwSignInDialog>::share(dialog), next.id};
  gtk_window_present(GTK_WINDOW(dialog));
}

void SignInQueue::withdraw(ChallengeId id) {
  std::erase_if(waiting_, [&](const Challenge& each) { return each.id == id; });
  if (!shown_ || shown_->id != id) return;
  // The dialog is moved out and shown_ cleared before finish, so a call that comes back into the
  // queue meanwhile finds nothing shown.
  Ref<TwSignInDialog> dialog = std::move(shown_->dialog);
  shown_.reset();
  SignInDialog::finish(dialog.get());
  show_next();
}

void SignInQueue::notify(const std::string& text) {
  if (notice_) notice_(text);
}

void SignInQueue::answer(ChallengeId id, TwSignInDialog* dialog, const SignInAnswer& answer) {
  std::expected<void, AnswerError> result = std::unexpected(AnswerError::StaleChallenge);
  if (answer_) {
    // A copy is called, so the running callback stays alive even if connect_answer replaces
    // answer_ during the call.
    const AnswerCallback callback = answer_;
    result = callback(id, answer);
    if (result) return;
  }
  // A cancel that was refused, or had no callback to go to, still closes the dialog.
  if (std::holds_alternative<sign_in::Cancel>(answer)) return withdraw(id);
  SignInDialog::show_error(dialog, answer_error_text(result.error()));
}

std::optional<ChallengeId> SignInQueue::shown_id() const {
  return shown_ ? std::optional<ChallengeId>(shown_->id) : std::nullopt;
}

TwSignInDialog* SignInQueue::shown_dialog() const { return shown_ ? shown_->dialog.get() : nullptr; }

std::vector<ChallengeId> SignInQueue::waiting_ids() const {
  std::vector<ChallengeId> ids;
  for (const auto& each : waiting_) ids.push_back(each.id);
  return ids;
}

}  // namespace tw
