// A window's sign-in challenges, shown one dialog at a time in the order they came; the others
// wait. Answers go back to the window's prompts, refusals show in the open dialog and notices
// as a toast. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/dialogs/network_sign_in/sign_in_dialog.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/network/prompts.hpp"

namespace tw {

class SignInQueue : public PromptHost, public std::enable_shared_from_this<SignInQueue> {
 public:
  using AnswerCallback = std::function<std::expected<void, AnswerError>(ChallengeId, const SignInAnswer&)>;
  using NoticeCallback = std::function<void(const std::string&)>;

  [[nodiscard]] static std::shared_ptr<SignInQueue> create(GtkWindow* window);

  void connect_answer(AnswerCallback callback) { answer_ = std::move(callback); }
  void connect_notice(NoticeCallback callback) { notice_ = std::move(callback); }

  void present(const Challenge& challenge) override;
  void withdraw(ChallengeId id) override;
  void notify(const std::string& text) override;

  // From the dialog this queue opened for the challenge.
  void answer(ChallengeId id, TwSignInDialog* dialog, const SignInAnswer& answer);

  [[nodiscard]] std::optional<ChallengeId> shown_id() const;
  [[nodiscard]] TwSignInDialog* shown_dialog() const;
  [[nodiscard]] std::vector<ChallengeId> waiting_ids() const;

 private:
  explicit SignInQueue(GtkWindow* window) : window_(window) {}
  void show_next();

  WeakObject<GtkWindow> window_;
  std::deque<Challenge> waiting_;
  struct Shown {
    Ref<TwSignInDialog> dialog;
    ChallengeId id = 0;
  };
  std::optional<Shown> shown_;
  AnswerCallback answer_;
  NoticeCallback notice_;
};

}  // namespace tw
