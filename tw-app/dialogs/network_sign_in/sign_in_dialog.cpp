/*
 * Builds one modal sign-in window from a template and turns what the user does in it into answers
 * for a single handler. Creation fills either the password page or the question page, and both
 * pages send through the same function, as do Escape and the window's close button. Sending an
 * answer doesn't close the window: it stays until `finish` sets `closing`, which the close-request
 * handler checks before it lets the close proceed. After a refusal, `show_error` makes the
 * password page ready for another try.
 */
#include "tw-app/dialogs/network_sign_in/sign_in_dialog.hpp"

#include <memory>
#include <new>
#include <string>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace {

// C++ members kept inside a GObject instance. GObject allocates zeroed memory and runs no
// constructors or destructors, so init builds this with placement new and finalize destroys it by
// hand.
struct DialogState {
  // Shared, so that a call in progress can hold the function while `finish` or dispose drops this
  // reference. Null means answers are discarded.
  std::shared_ptr<tw::SignInDialog::AnswerHandler> handler;
  bool need_username = false;
  // Set only by `finish`; until then each close request is turned into a Cancel and refused.
  bool closing = false;
  // True while `close_requested` is sending its Cancel, so that `finish`, when called from the
  // handler, does not start a second close.
  bool in_close_request = false;
};

}  // namespace

// The parent instance has to stay first, since GObject casts rely on it. The widget pointers are
// template children: they are filled by `gtk_widget_init_template` and belong to the widget tree,
// not to this struct.
struct _TwSignInDialog {
  GtkWindow parent_instance;
  GtkImage* caption_glyph;
  GtkLabel* caption_label;
  GtkButton* close_button;
  GtkImage* close_glyph;
  GtkScrolledWindow* scroller;
  GtkStack* pages;
  GtkImage* device_glyph;
  GtkLabel* host_label;
  GtkLabel* description_label;
  GtkImage* target_glyph;
  GtkLabel* target_label;
  GtkEntry* username_entry;
  GtkEntry* password_entry;
  GtkToggleButton* reveal_button;
  GtkImage* reveal_glyph;
  GtkCheckButton* remember_check;
  GtkImage* note_glyph;
  GtkLabel* note_label;
  GtkButton* guest_button;
  GtkLabel* error_label;
  GtkLabel* question_label;
  GtkBox* choices;
  GtkBox* actions;
  GtkButton* cancel_button;
  GtkButton* connect_button;
  DialogState state;
};

G_DEFINE_FINAL_TYPE(TwSignInDialog, tw_sign_in_dialog, GTK_TYPE_WINDOW)

namespace {

using tw::SignInDialog;

// Keeps the note under the check box in step with it: saved in the keyring when ticked, session
// only when not.
void update_note(TwSignInDialog* self) {
  const bool saved = gtk_check_button_get_active(self->remember_check);
  gtk_label_set_text(self->note_label,
                     saved ? tw::translate("Saved in your system keyring for future sign-ins.").c_str()
                           : tw::translate("Reused for this server during your Linux login session. Not saved "
                                           "permanently.")
                                 .c_str());
}

void update_reveal(TwSignInDialog* self) {
  const bool shown = gtk_toggle_button_get_active(self->reveal_button);
  gtk_entry_set_visibility(self->password_entry, shown);
  gtk_widget_set_tooltip_text(GTK_WIDGET(self->reveal_button),
                              tw::translate(shown ? "Hide password" : "Show password").c_str());
}

// Takes the dialog as its first parameter because `g_signal_connect_swapped` passes the user data
// first.
void send_cancel(TwSignInDialog* self) { SignInDialog::send_answer(self, tw::sign_in::Cancel{}); }

// Fits the whole dialog inside the parent, so that the answers stay in view on a small window.
void fit_to_parent(GtkWidget* widget) {
  // Done at realize because the parent is set only after construction, so init would not find it
  // yet. The limit is in place before the base class realizes the window.
  auto* self = TW_SIGN_IN_DIALOG(widget);
  tw::fit_scroller_to_parent(GTK_WINDOW(self), self->scroller);
  GTK_WIDGET_CLASS(tw_sign_in_dialog_parent_class)->realize(widget);
}

// TRUE stops the close and FALSE lets GTK destroy the window. If the handler calls `finish` during
// the Cancel, `closing` is already true at the return, so the same request goes through.
gboolean close_requested(GtkWindow* window) {
  auto* self = TW_SIGN_IN_DIALOG(window);
  self->state.in_close_request = true;
  if (!self->state.closing) send_cancel(self);
  self->state.in_close_request = false;
  // Until the queue withdraws the challenge the window stays.
  return self->state.closing ? FALSE : TRUE;
}

void fill_question(TwSignInDialog* self, const tw::QuestionChallenge& question) {
  const std::string title = tw::translate("Network connection");
  gtk_window_set_title(GTK_WINDOW(self), title.c_str());
  gtk_label_set_text(self->caption_label, title.c_str());
  gtk_stack_set_visible_child_name(self->pages, "question");
  gtk_label_set_text(self->question_label, question.message.c_str());
  // The question page brings its own buttons, so the shared Cancel and connect row is hidden.
  gtk_widget_set_visible(GTK_WIDGET(self->actions), FALSE);
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self->choices)))
    gtk_box_remove(self->choices, child);
  for (std::size_t index = 0; index < question.choices.size(); ++index) {
    GtkWidget* button = gtk_button_new_with_label(question.choices[index].c_str());
    gtk_widget_add_css_class(button, "bordered");
    // The index travels inside the pointer value. Index 0 is stored as a null pointer, which reads
    // back as 0, so the first of three choices sends `Choice{0}` and the last `Choice{2}`.
    g_object_set_data(G_OBJECT(button), "tw-choice", GSIZE_TO_POINTER(index));
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer data) {
                       const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(clicked), "tw-choice"));
                       SignInDialog::send_answer(TW_SIGN_IN_DIALOG(data), tw::sign_in::Choice{index});
                     }),
                     self);
    gtk_box_append(self->choices, button);
  }
  // Appended after the loop, so Cancel comes last and carries no index; it goes out as a Cancel
  // answer, not as a choice.
  GtkWidget* cancel = gtk_button_new_with_label(tw::translate("Cancel").c_str());
  gtk_widget_add_css_class(cancel, "bordered");
  g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(send_cancel), self);
  gtk_box_append(self->choices, cancel);
  // No offered answer takes the focus: the first is often "accept this unverified host key",
  // and Enter must never choose it. Enter cancels instead.
  gtk_window_set_focus(GTK_WINDOW(self), cancel);
}

void fill_password(TwSignInDialog* self, const std::string& server, const tw::PasswordChallenge& password) {
  const std::string title = tw::translate("Enter network credentials");
  gtk_window_set_title(GTK_WINDOW(self), title.c_str());
  gtk_label_set_text(self->caption_label, title.c_str());
  gtk_stack_set_visible_child_name(self->pages, "password");
  gtk_label_set_text(self->host_label,
                     tw::translate_format("Enter your credentials to connect to: {host}", {{"host", server}}).c_str());
  gtk_label_set_text(self->target_label, server.c_str());
  // The retry text and style are applied only after a rejected attempt; on a first attempt the
  // label is hidden.
  if (password.retry) {
    gtk_widget_add_css_class(GTK_WIDGET(self->description_label), "sign-in-retry");
    gtk_label_set_text(self->description_label, tw::translate("The user name or password is incorrect.").c_str());
  }
  gtk_widget_set_visible(GTK_WIDGET(self->description_label), password.retry);
  gtk_editable_set_text(GTK_EDITABLE(self->username_entry), password.username.c_str());
  // Kept for `submit`, which runs long after the challenge passed in here may be gone.
  self->state.need_username = password.need_username;
  // Starts ticked when saving is possible; otherwise it is unticked and locked, so `submit`
  // reports `remember` as false.
  gtk_check_button_set_active(self->remember_check, password.saving_supported);
  gtk_widget_set_sensitive(GTK_WIDGET(self->remember_check), password.saving_supported);
  // Called directly because "toggled" fires only when the value changes, and the line above may
  // have set the value it already had.
  update_note(self);
  gtk_widget_set_visible(GTK_WIDGET(self->guest_button), password.anonymous_supported);
  gtk_window_set_focus(GTK_WINDOW(self), GTK_WIDGET(self->username_entry));
}

}  // namespace

// The order matters: the state is built before any callback can read it, and the template is
// instantiated before the child pointers are used for texts, icons and signals.
static void tw_sign_in_dialog_init(TwSignInDialog* self) {
  new (&self->state) DialogState();
  gtk_widget_init_template(GTK_WIDGET(self));
  tw::translate_widget_tree(GTK_WIDGET(self), "network-sign-in.ui", tw::translate_template_text);
  tw::set_icon_image(self->caption_glyph, "tw-shield-lock-20-symbolic", 17);
  tw::set_icon_image(self->close_glyph, "tw-dismiss-20-symbolic", 12);
  tw::set_icon_image(self->device_glyph, "tw-desktop-20-symbolic", 29);
  tw::set_icon_image(self->target_glyph, "tw-organization-20-symbolic", 16);
  tw::set_icon_image(self->reveal_glyph, "tw-eye-20-symbolic", 17);
  tw::set_icon_image(self->note_glyph, "tw-shield-lock-20-symbolic", 13);
  g_signal_connect_swapped(self->close_button, "clicked", G_CALLBACK(send_cancel), self);
  g_signal_connect_swapped(self->cancel_button, "clicked", G_CALLBACK(send_cancel), self);
  g_signal_connect_swapped(self->connect_button, "clicked", G_CALLBACK(SignInDialog::submit), self);
  g_signal_connect_swapped(self->guest_button, "clicked", G_CALLBACK(+[](TwSignInDialog* dialog) {
                             SignInDialog::send_answer(dialog, tw::sign_in::Anonymous{});
                           }),
                           self);
  g_signal_connect_swapped(self->remember_check, "toggled", G_CALLBACK(update_note), self);
  g_signal_connect_swapped(self->reveal_button, "toggled", G_CALLBACK(update_reveal), self);

  // Escape asks the window to close, which sends Cancel.
  gtk_widget_add_controller(GTK_WIDGET(self), tw::escape_shortcut_controller());
  tw::install_text_size_shortcuts(GTK_WINDOW(self));
  gtk_window_set_default_widget(GTK_WINDOW(self), GTK_WIDGET(self->connect_button));
  // Typing replaces a pre-filled name.
  g_signal_connect(self, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     auto* dialog = TW_SIGN_IN_DIALOG(widget);
                     // The entry keeps the focus in an inner text widget, so the focus widget is
                     // usually a descendant of the entry and both cases are tested. By the time of
                     // mapping, the name has been filled in; the range 0 to -1 selects all of it.
                     if (gtk_widget_has_focus(GTK_WIDGET(dialog->username_entry)) ||
                         gtk_widget_is_ancestor(gtk_window_get_focus(GTK_WINDOW(dialog)),
                                                GTK_WIDGET(dialog->username_entry)))
                       gtk_editable_select_region(GTK_EDITABLE(dialog->username_entry), 0, -1);
                   }),
                   nullptr);
}

// GObject may run dispose more than once, so each step here tolerates repetition. The handler goes
// first, so a signal raised during teardown sends no answer.
static void tw_sign_in_dialog_dispose(GObject* object) {
  auto* self = TW_SIGN_IN_DIALOG(object);
  self->state.handler.reset();
  // The window's own dispose would touch these after the template has let go of them.
  gtk_window_set_default_widget(GTK_WINDOW(self), nullptr);
  gtk_window_set_focus(GTK_WINDOW(self), nullptr);
  gtk_window_set_child(GTK_WINDOW(self), nullptr);
  gtk_widget_dispose_template(GTK_WIDGET(self), TW_TYPE_SIGN_IN_DIALOG);
  G_OBJECT_CLASS(tw_sign_in_dialog_parent_class)->dispose(object);
}

// Finalize runs once, which matches the single placement new in init; destroying the state in
// dispose could do it twice.
static void tw_sign_in_dialog_finalize(GObject* object) {
  TW_SIGN_IN_DIALOG(object)->state.~DialogState();
  G_OBJECT_CLASS(tw_sign_in_dialog_parent_class)->finalize(object);
}

static void tw_sign_in_dialog_class_init(TwSignInDialogClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_sign_in_dialog_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_sign_in_dialog_finalize;
  GTK_WIDGET_CLASS(klass)->realize = fit_to_parent;
  GTK_WINDOW_CLASS(klass)->close_request = close_requested;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/network-sign-in.ui");
// The field name serves both as the struct offset and as the id looked up in the template, so a
// field and its id must be renamed together. A field left out here stays null.
#define TW_BIND(name) gtk_widget_class_bind_template_child(widget_class, TwSignInDialog, name)
  TW_BIND(caption_glyph);
  TW_BIND(caption_label);
  TW_BIND(close_button);
  TW_BIND(close_glyph);
  TW_BIND(scroller);
  TW_BIND(pages);
  TW_BIND(device_glyph);
  TW_BIND(host_label);
  TW_BIND(description_label);
  TW_BIND(target_glyph);
  TW_BIND(target_label);
  TW_BIND(username_entry);
  TW_BIND(password_entry);
  TW_BIND(reveal_button);
  TW_BIND(reveal_glyph);
  TW_BIND(remember_check);
  TW_BIND(note_glyph);
  TW_BIND(note_label);
  TW_BIND(guest_button);
  TW_BIND(error_label);
  TW_BIND(question_label);
  TW_BIND(choices);
  TW_BIND(actions);
  TW_BIND(cancel_button);
  TW_BIND(connect_button);
#undef TW_BIND
}

namespace tw {

// The returned pointer is borrowed: GTK holds the reference to a toplevel window until it is
// destroyed. A challenge that is not a question must be a password one, or `std::get` throws.
TwSignInDialog* SignInDialog::create(GtkWindow* parent, const Challenge& challenge) {
  auto* dialog = TW_SIGN_IN_DIALOG(g_object_new(TW_TYPE_SIGN_IN_DIALOG, nullptr));
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  if (const auto* question = std::get_if<QuestionChallenge>(&challenge.kind)) fill_question(dialog, *question);
  else fill_password(dialog, challenge.server, std::get<PasswordChallenge>(challenge.kind));
  return dialog;
}

// Replaces any earlier handler; a call already running keeps the old one alive. The function must
// not be empty, since `send_answer` tests only the pointer around it.
void SignInDialog::set_answer_handler(TwSignInDialog* dialog, AnswerHandler handler) {
  dialog->state.handler = std::make_shared<AnswerHandler>(std::move(handler));
}

// Undoes the waiting state set by `send_answer`: the connect button works again and reads OK.
// `submit` also uses it for a missing user name, where nothing was sent.
void SignInDialog::show_error(TwSignInDialog* dialog, std::string_view text) {
  gtk_label_set_text(dialog->error_label, std::string(text).c_str());
  gtk_widget_set_visible(GTK_WIDGET(dialog->error_label), TRUE);
  gtk_widget_set_sensitive(GTK_WIDGET(dialog->connect_button), TRUE);
  gtk_button_set_label(dialog->connect_button, translate("OK").c_str());
}

void SignInDialog::finish(TwSignInDialog* dialog) {
  // Must be set before the window is asked to close, because `close_requested` runs inside that
  // call and would otherwise keep the window open.
  dialog->state.closing = true;
  gtk_editable_set_text(GTK_EDITABLE(dialog->password_entry), "");
  dialog->state.handler.reset();
  // Finished from inside a close request: that close goes ahead by itself.
  if (!dialog->state.in_close_request) gtk_window_close(GTK_WINDOW(dialog));
}

// Does nothing once the handler is gone. Only the connect button is disabled while waiting, so a
// Cancel can still follow credentials already sent, and the handler has to expect that.
void SignInDialog::send_answer(TwSignInDialog* dialog, SignInAnswer answer) {
  // Held here: the handler may finish the dialog, which lets go of it.
  std::shared_ptr<AnswerHandler> handler = dialog->state.handler;
  if (!handler) return;
  // The waiting look is set before the handler runs, because the handler may call `show_error` at
  // once; done afterwards, this would overwrite its OK label and leave the button disabled.
  gtk_widget_set_sensitive(GTK_WIDGET(dialog->connect_button), FALSE);
  gtk_button_set_label(dialog->connect_button, translate("Connecting…").c_str());
  (*handler)(dialog, std::move(answer));
}

void SignInDialog::submit(TwSignInDialog* dialog) {
  const std::string user = gtk_editable_get_text(GTK_EDITABLE(dialog->username_entry));
  // Blank means empty or whitespace only: " \t" is blank, while " ann " is not and is sent with
  // its spaces. A blank name passes when the challenge does not need one.
  const bool blank = user.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
  if (dialog->state.need_username && blank) {
    show_error(dialog, translate("Enter your username."));
    gtk_widget_grab_focus(GTK_WIDGET(dialog->username_entry));
    return;
  }
  // Copied before the entry is cleared, since the returned text belongs to the entry. The entry is
  // emptied before sending, so a refused attempt needs the password typed again; the blank-name
  // return above leaves it in place.
  std::string password = gtk_editable_get_text(GTK_EDITABLE(dialog->password_entry));
  gtk_editable_set_text(GTK_EDITABLE(dialog->password_entry), "");
  const bool remember = gtk_check_button_get_active(dialog->remember_check);
  send_answer(dialog, sign_in::Credentials{user, std::move(password), remember});
}

}  // namespace tw
