// The small modal window a window's sign-in queue opens for one challenge: an account (user
// name, password, remember, guest) or a server's question with its answers. Every way out
// sends one answer to its handler; the queue decides whether it closes.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "tw-core/network/prompts.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SIGN_IN_DIALOG (tw_sign_in_dialog_get_type())
G_DECLARE_FINAL_TYPE(TwSignInDialog, tw_sign_in_dialog, TW, SIGN_IN_DIALOG, GtkWindow)
G_END_DECLS

namespace tw {

class SignInDialog {
 public:
  using AnswerHandler = std::function<void(TwSignInDialog*, SignInAnswer)>;

  // Transient for the parent and filled for the challenge; not shown yet.
  [[nodiscard]] static TwSignInDialog* create(GtkWindow* parent, const Challenge& challenge);
  static void set_answer_handler(TwSignInDialog* dialog, AnswerHandler handler);
  // A refusal: the text goes to the error line and the dialog may submit again.
  static void show_error(TwSignInDialog* dialog, std::string_view text);
  // Empties the password, drops the handler and closes the window.
  static void finish(TwSignInDialog* dialog);
  static void send_answer(TwSignInDialog* dialog, SignInAnswer answer);
  // The connect button's press, or Enter in an entry.
  static void submit(TwSignInDialog* dialog);
};

}  // namespace tw
