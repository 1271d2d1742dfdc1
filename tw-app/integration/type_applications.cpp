/*
 * Runs a two-list dialog as a loop. load reads the type's apps, fills both drop-downs and arms
 * wait_for_answer. The answer becomes a TypeAction that apply carries out at once, and show_result
 * puts up or clears the error before calling load again. Reset takes a detour through a second
 * dialog and then rejoins the loop. One shared TypeWindow, captured by the pending callbacks,
 * carries the state from round to round.
 */
#include "tw-app/integration/type_applications.hpp"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <vector>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/integration/applications.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// The order the answer buttons are added in.
enum Response : unsigned { Reset, Remove, Add, SetDefault, Close };

// Held by shared pointer because the answer callbacks outlive show_type_applications. The widget
// pointers are borrowed from the dialog, so they must not be used once it is destroyed.
struct TypeWindow {
  TwDialog* dialog = nullptr;
  GtkDropDown* associated = nullptr;
  GtkDropDown* others = nullptr;
  std::string type;
  std::string description;
  // Same order and length as the texts in the associated list: a selected position indexes
  // straight into this vector. other_apps pairs with the others list in the same way, so refill
  // model and vector together.
  std::vector<TypeAppRow> rows;
  std::vector<OtherApp> other_apps;
  bool presented = false;
};

void set_choices(GtkDropDown* list, const std::vector<std::string>& texts) {
  GtkStringList* model = gtk_string_list_new(nullptr);
  for (const std::string& text : texts) gtk_string_list_append(model, text.c_str());
  gtk_drop_down_set_model(list, G_LIST_MODEL(model));
  // The drop-down holds its own reference to the model, so the one from gtk_string_list_new is
  // given up here.
  g_object_unref(model);
}

// An empty list reports GTK_INVALID_LIST_POSITION, which becomes nullopt. The check against count
// keeps the position usable as an index: with 3 rows, only 0 to 2 pass.
std::optional<std::size_t> chosen(GtkDropDown* list, std::size_t count) {
  const guint at = gtk_drop_down_get_selected(list);
  if (at == GTK_INVALID_LIST_POSITION || at >= count) return std::nullopt;
  return at;
}

// The default mark wins when both flags are set: such a row reads "(default)", yet Remove still
// accepts it, since that tests added_by_user alone.
std::string row_label(const TypeAppRow& row) {
  if (row.is_default) return translate_format("{name} (default)", {{"name", row.name}});
  if (row.added_by_user) return translate_format("{name} (added by you)", {{"name", row.name}});
  return row.name;
}

// Declared ahead because load and wait_for_answer call each other.
void wait_for_answer(const std::shared_ptr<TypeWindow>& window);

// Each change is written before the lists are read again, so they show what is on disk.
void load(const std::shared_ptr<TypeWindow>& window) {
  window->rows = list_type_apps(window->type);
  window->other_apps = list_other_apps(window->type);
  std::vector<std::string> labels;
  for (const TypeAppRow& row : window->rows) labels.push_back(row_label(row));
  set_choices(window->associated, labels);
  labels.clear();
  for (const OtherApp& app : window->other_apps) labels.push_back(app.name);
  set_choices(window->others, labels);
  // Later rounds only refill the lists; presenting again would move the focus back to the first
  // list after each change.
  if (!window->presented) {
    window->presented = true;
    Dialog::of(window->dialog).present_with_focus(GTK_WIDGET(window->associated));
  }
  wait_for_answer(window);
}

// The lists are read again after a refusal as well, which also arms the dialog for the next
// answer.
void show_result(const std::shared_ptr<TypeWindow>& window, const std::optional<std::string>& refusal) {
  Dialog& d = Dialog::of(window->dialog);
  if (refusal) d.end_busy_with_error(*refusal);
  else d.frame_state().set_error("");
  load(window);
}

void apply(const std::shared_ptr<TypeWindow>& window, const TypeAction& action) {
  show_result(window, apply_type_action(window->type, action));
}

void confirm_reset(const std::shared_ptr<TypeWindow>& window) {
  TwDialog* question = Dialog::create(
      GTK_WINDOW(window->dialog), translate("Reset apps"),
      translate_format("Reset the apps for {description} files to the system defaults? Your default app and the apps "
                       "you added are forgotten.",
                       {{"description", window->description}}));
  Dialog& q = Dialog::of(question);
  q.add_cancel_button();
  const unsigned reset = q.add_response(translate("Reset"), DialogButtonStyle::Accent);
  q.present_focusing_default();
  // Cancelling or closing the question changes nothing, but still has to go through load, or the
  // main dialog would have no handler waiting. An empty answer never equals reset, and skips the
  // destroy.
  q.run([window, question, reset](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(question));
    if (answer == reset) return apply(window, {TypeAction::Kind::Reset, {}});
    load(window);
  });
}

// Handles one answer. Apart from the two ways of closing, each branch ends in load, directly or
// through apply, show_result or confirm_reset, and so arms the next wait.
void wait_for_answer(const std::shared_ptr<TypeWindow>& window) {
  Dialog::of(window->dialog).run([window](Answer answer) {
    // Closed without a button: the dialog is gone already.
    if (!answer) return;
    const auto row = chosen(window->associated, window->rows.size());
    switch (*answer) {
      case Response::Close: return gtk_window_destroy(GTK_WINDOW(window->dialog));
      case Response::SetDefault:
        if (!row) return load(window);
        return apply(window, {TypeAction::Kind::SetDefault, window->rows[*row].id});
      case Response::Remove:
        // Refused here without calling apply_type_action; having no row selected gives the same
        // message.
        if (!row || !window->rows[*row].added_by_user)
          return show_result(window, translate("Only applications you added to this type can be removed."));
        return apply(window, {TypeAction::Kind::Remove, window->rows[*row].id});
      case Response::Add: {
        const auto other = chosen(window->others, window->other_apps.size());
        if (!other) return load(window);
        return apply(window, {TypeAction::Kind::Add, window->other_apps[*other].id});
      }
      case Response::Reset: return confirm_reset(window);
      default: return load(window);
    }
  });
}

}  // namespace

// Returns once the dialog is presented, without waiting for an answer.
TwDialog* show_type_applications(GtkWindow* parent, std::string content_type) {
  auto window = std::make_shared<TypeWindow>();
  gchar* description = g_content_type_get_description(content_type.c_str());
  // Copies content_type as the fallback text, so this must come before the move into window->type.
  window->description = description != nullptr ? description : content_type;
  g_free(description);
  window->type = std::move(content_type);
  window->dialog = Dialog::create(
      parent, translate("Apps for this type"),
      translate_format("What opens {description} files ({content_type}). Changes apply to your account only.",
                       {{"description", window->description}, {"content_type", window->type}}));
  Dialog& d = Dialog::of(window->dialog);
  window->associated = GTK_DROP_DOWN(gtk_drop_down_new(nullptr, nullptr));
  window->others = GTK_DROP_DOWN(gtk_drop_down_new(nullptr, nullptr));
  d.add_labelled_field(translate("Associated apps"), GTK_WIDGET(window->associated));
  d.add_labelled_field(translate("Another app"), GTK_WIDGET(window->others));
  // These five calls must keep the order of Response, whose values are compared with the answer:
  // Reset is 0, Close is 4.
  d.add_response(translate("Reset"), DialogButtonStyle::Bordered);
  d.add_response(translate("Remove"), DialogButtonStyle::Bordered);
  d.add_response(translate("Add"), DialogButtonStyle::Bordered);
  const unsigned set_default = d.add_response(translate("Set as default"), DialogButtonStyle::Accent);
  d.add_response(translate("Close"), DialogButtonStyle::Bordered);
  gtk_window_set_default_widget(GTK_WINDOW(window->dialog), GTK_WIDGET(d.buttons().at(set_default)));
  TwDialog* shown = window->dialog;
  load(window);
  return shown;
}

}  // namespace tw
