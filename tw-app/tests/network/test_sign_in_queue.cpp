// A window's sign-in queue and its dialog: one dialog at a time in arrival order, answers passed
// back and refusals shown in the dialog, and what each dialog shows and sends.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-app/dialogs/network_sign_in/sign_in_dialog.hpp"
#include "tw-app/network/sign_in_queue.hpp"
#include "tw-app/tests/support/press.hpp"

// GoogleTest takes its own flags out of argv first. GTK is then initialised once for the whole
// program, before any test can create a widget.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // gtk_init ends the program when no display can be opened, so these tests need a display server,
  // real or virtual.
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// Turns the default main context without blocking until the condition holds. Each turn sleeps 200
// microseconds, so 20000 turns give up after a little over 4 seconds.
bool wait_until(const std::function<bool()>& done) {
  // Bounded so that a fault ends the test instead of hanging it; no speed is asserted.
  for (int turn = 0; turn < 20000 && !done(); ++turn) g_main_context_iteration(nullptr, FALSE), g_usleep(200);
  // Asked once more, so that a condition met by the very last turn still counts.
  return done();
}

// T is not checked against the widget, so the caller must name a type that the template child
// really has. An interface such as GtkEditable works too, because a GObject interface is reached
// through the instance pointer itself. The pointer is borrowed from the dialog.
template <typename T>
T* child(TwSignInDialog* dialog, const char* id) {
  return reinterpret_cast<T*>(gtk_widget_get_template_child(GTK_WIDGET(dialog), TW_TYPE_SIGN_IN_DIALOG, id));
}

// The text belongs to the label, so it is copied before a later change can replace it.
std::string label_text(TwSignInDialog* dialog, const char* id) { return gtk_label_get_text(child<GtkLabel>(dialog, id)); }

// Reads the widget's own flag and ignores its parents, so a child of a hidden box can still count
// as visible.
bool visible(TwSignInDialog* dialog, const char* id) { return gtk_widget_get_visible(child<GtkWidget>(dialog, id)); }

// The parts of a password challenge that tests vary. Designated initialisers name only what
// differs from the defaults, and they must keep the order of the fields here.
struct Shown {
  std::string username;
  bool need_username = false;
  bool saving_supported = false;
  bool anonymous_supported = false;
  bool retry = false;
};

// Server and address stay fixed, which is why the expected host label ends in "nas". Only the id
// and the fields of Shown change the challenge.
Challenge password_challenge(ChallengeId id, const Shown& shown = {}) {
  PasswordChallenge kind{"smb://nas/share", shown.username,        shown.need_username, true, shown.saving_supported,
                         shown.anonymous_supported, shown.retry};
  return Challenge{"nas", kind, id};
}

// The position of a choice in this list is the index its button is expected to send back.
Challenge question_challenge(ChallengeId id, std::vector<std::string> choices) {
  return Challenge{"files.example", QuestionChallenge{"Trust the host key?", std::move(choices)}, id};
}

// Siblings come back in order, so an index into the result is the child's position in the box. The
// pointers are borrowed.
std::vector<GtkWidget*> children_of(GtkWidget* box) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* each = gtk_widget_get_first_child(box); each != nullptr; each = gtk_widget_get_next_sibling(each))
    out.push_back(each);
  return out;
}

// Runs the dialog's Escape shortcut; false when it has none.
bool press_escape(TwSignInDialog* dialog) {
  // The returned list is owned by the caller and released at the end, after both loops have
  // finished with it.
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(dialog));
  bool ran = false;
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && !ran; ++i) {
    // g_list_model_get_item hands over a reference, so it is adopted here; sharing it would leak
    // one controller per turn.
    Ref<GObject> each = Ref<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers, i)));
    if (!GTK_IS_SHORTCUT_CONTROLLER(each.get())) continue;
    // A shortcut controller is itself a list model of its shortcuts, so the inner loop walks it
    // the same way.
    GListModel* shortcuts = G_LIST_MODEL(each.get());
    for (guint j = 0; j < g_list_model_get_n_items(shortcuts) && !ran; ++j) {
      Ref<GtkShortcut> shortcut = Ref<GtkShortcut>::adopt(GTK_SHORTCUT(g_list_model_get_item(shortcuts, j)));
      GLibPtr<char> trigger(gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut.get())));
      if (std::string(trigger.get()) != "Escape") continue;
      // Runs the action directly instead of sending a key event, so the result does not depend on
      // which widget has the focus. A true result ends both loops.
      ran = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut.get()), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                         GTK_WIDGET(dialog), nullptr);
    }
  }
  g_object_unref(controllers);
  return ran;
}

// A dialog on its own with a handler that records what it sends.
class SignInDialogs : public ::testing::Test {
 protected:
  // Collects across dialogs: open() does not clear it, so a test that opens a second dialog finds
  // that dialog's answers after the first one's.
  std::vector<SignInAnswer> sent_;
  // A reference of the fixture's own keeps the dialog valid for checks after it has been finished
  // or closed.
  Ref<TwSignInDialog> dialog_;

  // Shown, as the queue shows it: a person answers only what is on the screen.
  TwSignInDialog* open(const Challenge& challenge) {
    // Closes the dialog of an earlier open() in the same test, so pointers to that dialog or its
    // children must be fetched again.
    TearDown();
    dialog_ = Ref<TwSignInDialog>::share(SignInDialog::create(nullptr, challenge));
    SignInDialog::set_answer_handler(dialog_.get(), [this](TwSignInDialog*, SignInAnswer answer) {
      sent_.push_back(std::move(answer));
    });
    gtk_window_present(GTK_WINDOW(dialog_.get()));
    // Mapping happens while the main loop turns, so input sent before this point could miss the
    // window.
    EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog_.get())); }));
    return dialog_.get();
  }
  // Runs from open() and again after each test, so it must do nothing when no dialog is held;
  // clearing dialog_ ensures that. After EveryWayOutSendsCancel it calls finish a second time on
  // the same dialog.
  void TearDown() override {
    if (dialog_) {
      SignInDialog::finish(dialog_.get());
      gtk_window_destroy(GTK_WINDOW(dialog_.get()));
      dialog_ = {};
    }
  }
};

// Without saving support the remember box is unticked and insensitive, and the note promises only
// the login session. With support it starts ticked, and the note follows each change of the tick.
TEST_F(SignInDialogs, APasswordChallengeAndItsNote) {
  TwSignInDialog* dialog = open(password_challenge(1, {.username = "ann", .need_username = true}));
  EXPECT_FALSE(visible(dialog, "description_label")) << "no retry, no description";
  EXPECT_EQ(label_text(dialog, "host_label"), "Enter your credentials to connect to: nas");
  EXPECT_EQ(std::string(gtk_editable_get_text(child<GtkEditable>(dialog, "username_entry"))), "ann");
  auto* remember = child<GtkCheckButton>(dialog, "remember_check");
  EXPECT_FALSE(gtk_check_button_get_active(remember));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(remember)));
  EXPECT_EQ(label_text(dialog, "note_label"),
            "Reused for this server during your Linux login session. Not saved permanently.");
  EXPECT_FALSE(visible(dialog, "guest_button"));

  TwSignInDialog* again = open(password_challenge(
      2, {.username = "ann", .saving_supported = true, .anonymous_supported = true, .retry = true}));
  EXPECT_TRUE(visible(again, "description_label"));
  EXPECT_EQ(label_text(again, "description_label"), "The user name or password is incorrect.");
  // The earlier check button belonged to the dialog that open() has just destroyed.
  remember = child<GtkCheckButton>(again, "remember_check");
  EXPECT_TRUE(gtk_check_button_get_active(remember));
  EXPECT_EQ(label_text(again, "note_label"), "Saved in your system keyring for future sign-ins.");
  ASSERT_TRUE(tw::testing::set_ticked(GTK_WIDGET(remember), false));
  EXPECT_EQ(label_text(again, "note_label"),
            "Reused for this server during your Linux login session. Not saved permanently.");
  EXPECT_TRUE(visible(again, "guest_button"));
  tw::testing::press(GTK_WIDGET(child<GtkButton>(again, "guest_button")));
  // Exactly one answer: neither replacing the first dialog nor changing the tick sent anything.
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<sign_in::Anonymous>(sent_[0]));
}

TEST_F(SignInDialogs, SubmittingTypedCredentials) {
  TwSignInDialog* dialog = open(password_challenge(1, {.username = "", .need_username = true, .saving_supported = true}));
  auto* user = child<GtkEditable>(dialog, "username_entry");
  auto* password = child<GtkEditable>(dialog, "password_entry");
  auto* connect = child<GtkButton>(dialog, "connect_button");
  // Three spaces are not an empty string, so this shows that the check for a name looks past white
  // space.
  ASSERT_TRUE(tw::testing::type_into(GTK_WIDGET(user), "   "));
  ASSERT_TRUE(tw::testing::type_into(GTK_WIDGET(password), "secret"));
  ASSERT_TRUE(tw::testing::press(GTK_WIDGET(connect)));
  EXPECT_TRUE(sent_.empty()) << "a blank name is refused before anything is sent";
  EXPECT_TRUE(visible(dialog, "error_label"));
  EXPECT_EQ(label_text(dialog, "error_label"), "Enter your username.");

  // Enter in the name field sends, as the Connect button does.
  ASSERT_TRUE(tw::testing::type_into(GTK_WIDGET(user), " CORP\\ann "));
  // Typing replaced the three spaces, as the single leading space expected below shows, and left
  // the focus in the name field, where Return is then pressed.
  ASSERT_TRUE(tw::testing::press_keys("Return"));
  ASSERT_TRUE(wait_until([&] { return !sent_.empty(); }));
  ASSERT_EQ(sent_.size(), 1u);
  const auto& typed = std::get<sign_in::Credentials>(sent_[0]);
  EXPECT_EQ(typed.username, " CORP\\ann ") << "sent as typed";
  // The password typed before the refusal is still there: a blank name does not clear it.
  EXPECT_EQ(typed.password, "secret");
  // Nobody touched the box; saving is supported here, so it was ticked from the start.
  EXPECT_TRUE(typed.remember);
  EXPECT_STREQ(gtk_editable_get_text(password), "") << "the password leaves the field at once";
  // Connect stays insensitive while an answer is pending, which prevents a second submission.
  // show_error ends the wait and makes it usable again.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(connect)));
  SignInDialog::show_error(dialog, "The password is not valid.");
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(connect)));
  EXPECT_STREQ(gtk_button_get_label(connect), "OK");

  // Without a name needed, an empty one is sent.
  TwSignInDialog* open_share = open(password_challenge(2));
  ASSERT_TRUE(tw::testing::press(GTK_WIDGET(child<GtkButton>(open_share, "connect_button"))));
  // The answer from the first dialog is still in the list, so this one has index 1.
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(std::get<sign_in::Credentials>(sent_[1]).username, "");
}

// The fault this guards against: the first answer GVfs offers for an unknown SSH host key is
// to accept it, and a focused first choice let Enter accept a key nobody looked at.
TEST_F(SignInDialogs, AQuestionOffersItsChoicesAndFocusesNone) {
  TwSignInDialog* dialog = open(question_challenge(1, {"Log In Anyway", "Cancel Login", "Show Key"}));
  EXPECT_FALSE(visible(dialog, "actions"));
  const auto buttons = children_of(child<GtkWidget>(dialog, "choices"));
  // Three choices plus the dialog's own Cancel, which comes last.
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(buttons[3])), "Cancel");
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  for (int i = 0; i < 3; ++i) EXPECT_NE(focus, buttons[i]) << "choice " << i;
  // With the focus on Cancel, a hasty Enter refuses the question instead of accepting it.
  EXPECT_EQ(focus, buttons[3]);
  for (int i = 0; i < 4; ++i) tw::testing::press(GTK_WIDGET(buttons[i]));
  ASSERT_EQ(sent_.size(), 4u);
  // Choices are told apart by position, not by label: "Cancel Login" arrives as Choice 1, while
  // only the dialog's own button sends Cancel.
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(std::get<sign_in::Choice>(sent_[i]).index, i);
  EXPECT_TRUE(std::holds_alternative<sign_in::Cancel>(sent_[3]));
}

TEST_F(SignInDialogs, EveryWayOutSendsCancel) {
  TwSignInDialog* dialog = open(password_challenge(1));
  tw::testing::press(GTK_WIDGET(child<GtkButton>(dialog, "close_button")));
  tw::testing::press(GTK_WIDGET(child<GtkButton>(dialog, "cancel_button")));
  // Asks to close as the window manager would, which the dialog may decline; gtk_window_destroy
  // would give it no say.
  gtk_window_close(GTK_WINDOW(dialog));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(dialog))) << "stays until its challenge is withdrawn";
  EXPECT_TRUE(press_escape(dialog));
  ASSERT_EQ(sent_.size(), 4u);
  for (const auto& answer : sent_) EXPECT_TRUE(std::holds_alternative<sign_in::Cancel>(answer));
  // Finished, it closes and later clicks are dropped.
  SignInDialog::finish(dialog);
  // A click already on its way when the answer came: no person can make one on the closed
  // dialog, so it is sent by hand.
  g_signal_emit_by_name(child<GtkButton>(dialog, "cancel_button"), "clicked");
  // Still the four from before: the click emitted after finish added no fifth answer.
  EXPECT_EQ(sent_.size(), 4u);
}

// The dialog as a whole, its caption and buttons with the body, fits 50 px inside its window;
// without a window the body takes what it needs.
TEST_F(SignInDialogs, TheDialogFitsItsParent) {
  // A low window, a tall one, and 0 for a dialog without a parent.
  for (const int parent_height : {320, 900, 0}) {
    SCOPED_TRACE(parent_height);
    Ref<GtkWindow> parent = Ref<GtkWindow>::sink(GTK_WINDOW(gtk_window_new()));
    int height = 0;
    if (parent_height > 0) {
      gtk_window_set_default_size(parent.get(), 500, parent_height);
      gtk_window_present(parent.get());
      ASSERT_TRUE(wait_until([&] { return gtk_widget_get_height(GTK_WIDGET(parent.get())) > 0; }));
      // The height really allocated is measured, since the window system may not grant the default
      // size. If 320 is granted, the dialog may be at most 270 high.
      height = gtk_widget_get_height(GTK_WIDGET(parent.get()));
    }
    // Built without open(), which passes no parent. The fixture does not know this dialog, so the
    // loop has to finish it itself.
    TwSignInDialog* dialog = SignInDialog::create(parent_height > 0 ? parent.get() : nullptr, password_challenge(1));
    gtk_window_present(GTK_WINDOW(dialog));
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_height(GTK_WIDGET(dialog)) > 0; }));
    GtkScrolledWindow* scroller = child<GtkScrolledWindow>(dialog, "scroller");
    if (height > 0) {
      EXPECT_LE(gtk_widget_get_height(GTK_WIDGET(dialog)), height - 50) << "the dialog runs past its window";
    } else {
      // GTK uses -1 for a maximum content height that is not set.
      EXPECT_EQ(gtk_scrolled_window_get_max_content_height(scroller), -1);
    }
    SignInDialog::finish(dialog);
    gtk_window_destroy(parent.get());
  }
}

// The queue over a real window, answering through a callback like the window's.
class SignInQueues : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = Ref<GtkWindow>::sink(GTK_WINDOW(gtk_window_new()));
    gtk_window_present(window_.get());
    queue_ = SignInQueue::create(window_.get());
  }
  void TearDown() override {
    // Waiting challenges go first. Withdrawing the shown one while others wait would bring up the
    // next dialog in the middle of the teardown.
    for (ChallengeId id : queue_->waiting_ids()) queue_->withdraw(id);
    if (auto shown = queue_->shown_id()) queue_->withdraw(*shown);
    // A test that destroys the window itself resets window_, and this step is then skipped.
    if (window_) gtk_window_destroy(window_.get());
  }
  TwSignInDialog* shown() const { return queue_->shown_dialog(); }

  Ref<GtkWindow> window_;
  std::shared_ptr<SignInQueue> queue_;
};

// Ids 1 and 2 are each presented twice, once while shown and once while waiting, and both repeats
// are dropped: 1 is shown, and 2 and 3 wait.
TEST_F(SignInQueues, OneDialogAtATimeInArrivalOrder) {
  queue_->present(password_challenge(1));
  queue_->present(password_challenge(1));
  queue_->present(question_challenge(2, {"Yes"}));
  queue_->present(question_challenge(2, {"Yes"}));
  queue_->present(password_challenge(3));
  EXPECT_EQ(queue_->shown_id(), 1u);
  EXPECT_EQ(queue_->waiting_ids(), (std::vector<ChallengeId>{2, 3}));
  // Kept so that the dialog can still be asked about its visibility after its challenge is
  // withdrawn.
  Ref<TwSignInDialog> first = Ref<TwSignInDialog>::share(shown());
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(first.get())), window_.get());

  queue_->withdraw(3);  // a waiting one goes alone
  EXPECT_EQ(queue_->shown_id(), 1u);
  EXPECT_EQ(queue_->waiting_ids(), std::vector<ChallengeId>{2});
  // An id the queue does not hold changes nothing.
  queue_->withdraw(42);
  EXPECT_EQ(queue_->shown_id(), 1u);

  queue_->withdraw(1);
  EXPECT_EQ(queue_->shown_id(), 2u);
  EXPECT_TRUE(queue_->waiting_ids().empty());
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(first.get())); }));
}

TEST_F(SignInQueues, AnswersGoToTheCallbackAndRefusalsToTheDialog) {
  std::vector<ChallengeId> asked;
  // Captured by reference below, so assigning to it later switches the callback from refusing to
  // accepting.
  std::expected<void, AnswerError> verdict = std::unexpected(AnswerError::InvalidDomainForm);
  queue_->connect_answer([&](ChallengeId id, const SignInAnswer&) {
    asked.push_back(id);
    // The withdrawal happens inside the callback, while the dialog's answer is still being
    // delivered, so the queue has to cope with losing its shown entry at that moment.
    if (verdict) queue_->withdraw(id);  // as the prompts do when they accept
    return verdict;
  });
  queue_->present(password_challenge(1));
  queue_->present(password_challenge(2));
  TwSignInDialog* dialog = shown();
  SignInDialog::send_answer(dialog, sign_in::Credentials{"\\ann", "pw"});
  EXPECT_EQ(asked, std::vector<ChallengeId>{1});
  EXPECT_EQ(queue_->shown_id(), 1u) << "refused: the dialog stays";
  // The wording follows from the refusal InvalidDomainForm, not from the typed name, because the
  // callback ignores the answer's content.
  EXPECT_EQ(label_text(dialog, "error_label"), "Enter a username, or use DOMAIN\\username.");

  // A refused cancel still closes the dialog and shows the next.
  SignInDialog::send_answer(dialog, sign_in::Cancel{});
  EXPECT_EQ(queue_->shown_id(), 2u);

  verdict = {};
  SignInDialog::send_answer(shown(), sign_in::Credentials{"ann", "pw"});
  // Challenge 1 was asked twice, for the credentials and for the cancel, so a cancel reaches the
  // callback too.
  EXPECT_EQ(asked, (std::vector<ChallengeId>{1, 1, 2}));
  EXPECT_EQ(queue_->shown_id(), std::nullopt);
}

// Credentials get the expired message and leave the dialog open, while a cancel still moves on to
// the next challenge.
TEST_F(SignInQueues, WithoutAnAnswerCallbackEveryAnswerIsStale) {
  queue_->present(password_challenge(1));
  queue_->present(password_challenge(2));
  TwSignInDialog* dialog = shown();
  SignInDialog::send_answer(dialog, sign_in::Credentials{"ann", "pw"});
  EXPECT_EQ(label_text(dialog, "error_label"), "This sign-in request expired or was cancelled. Try connecting again.");
  SignInDialog::send_answer(dialog, sign_in::Cancel{});
  EXPECT_EQ(queue_->shown_id(), 2u);
}

TEST_F(SignInQueues, NoticesGoToTheNoticeCallback) {
  // No callback is connected yet, so this text is lost; it is not kept and delivered on
  // connecting.
  queue_->notify("dropped");
  std::vector<std::string> told;
  queue_->connect_notice([&](const std::string& text) { told.push_back(text); });
  queue_->notify("Saved");
  EXPECT_EQ(told, std::vector<std::string>{"Saved"});
}

TEST_F(SignInQueues, AnOpenModalWindowOfTheWindowTakesTheDialog) {
  Ref<GtkWindow> properties = Ref<GtkWindow>::sink(GTK_WINDOW(gtk_window_new()));
  gtk_window_set_transient_for(properties.get(), window_.get());
  gtk_window_set_modal(properties.get(), TRUE);
  gtk_window_present(properties.get());
  queue_->present(password_challenge(1));
  queue_->present(password_challenge(2));
  // The dialog belongs to the modal window on top, since a modal window blocks input to the window
  // beneath it.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(shown())), properties.get());
  queue_->withdraw(1);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(shown())), properties.get()) << "never another sign-in dialog";
  // Withdrawn before the properties window is destroyed, because the shown dialog is transient for
  // it.
  queue_->withdraw(2);
  gtk_window_destroy(properties.get());
}

TEST_F(SignInQueues, AQueueWhoseWindowIsGoneOpensNothing) {
  gtk_window_destroy(window_.get());
  window_.reset();
  ASSERT_TRUE(wait_until([] { return true; }));
  queue_->present(password_challenge(1));
  EXPECT_EQ(queue_->shown_id(), std::nullopt);
  // The challenge is kept as waiting rather than dropped, though there is no window to show it on.
  EXPECT_EQ(queue_->waiting_ids(), std::vector<ChallengeId>{1});
}

TEST_F(SignInQueues, EachWindowHasItsOwnQueue) {
  Ref<GtkWindow> other_window = Ref<GtkWindow>::sink(GTK_WINDOW(gtk_window_new()));
  auto other = SignInQueue::create(other_window.get());
  // The same id in both queues: repeats are dropped within one queue, never across two.
  queue_->present(password_challenge(1));
  other->present(password_challenge(1));
  EXPECT_EQ(queue_->shown_id(), 1u);
  EXPECT_EQ(other->shown_id(), 1u);
  // The fixture cleans up only its own queue and window, so this second pair is taken down here.
  other->withdraw(1);
  gtk_window_destroy(other_window.get());
}

}  // namespace
}  // namespace tw
