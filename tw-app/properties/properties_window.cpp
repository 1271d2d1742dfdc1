#include "tw-app/properties/properties_window.hpp"

#include <array>
#include <memory>
#include <vector>
#include <utility>

#include "tw-app/dialog/keys.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr const char* kNotebookKey = "tw-properties-notebook";
constexpr std::array<const char*, 9> kPageNames = {"general", "shortcut", "hardware", "sharing", "security",
                                                   "location", "details", "versions", "customize"};

GtkWidget* text_row(const char* label, const std::string& value) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* name = gtk_label_new(label);
  gtk_widget_add_css_class(name, "field-label");
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  GtkWidget* text = gtk_label_new(value.c_str());
  gtk_label_set_selectable(GTK_LABEL(text), TRUE);
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_MIDDLE);
  gtk_box_append(GTK_BOX(row), name);
  gtk_box_append(GTK_BOX(row), text);
  return row;
}

constexpr const char* kFrameKey = "tw-properties-frame";

struct FrameState {
  GtkWindow* window = nullptr;  // cleared on destroy: steps may finish after the window went
  GtkNotebook* notebook = nullptr;
  PropertiesWindow::Buttons buttons;
  std::vector<ChangeProbe> probes;
  bool running = false;
  bool close_after = false;
};

std::shared_ptr<FrameState> frame_of(GtkWindow* window) {
  auto* state = static_cast<std::shared_ptr<FrameState>*>(g_object_get_data(G_OBJECT(window), kFrameKey));
  return state != nullptr ? *state : nullptr;
}

void refresh_apply(FrameState& state) {
  if (state.buttons.apply == nullptr) return;
  bool changed = false;
  for (const ChangeProbe& probe : state.probes)
    if (probe.has_changes && probe.has_changes()) {
      changed = true;
      break;
    }
  gtk_widget_set_sensitive(GTK_WIDGET(state.buttons.apply), changed && !state.running);
}

void run_steps_from(const std::shared_ptr<FrameState>& state, std::size_t index) {
  while (index < state->probes.size() && state->window != nullptr &&
         !(state->probes[index].has_changes && state->probes[index].has_changes()))
    ++index;
  if (index >= state->probes.size() || state->window == nullptr) {
    state->running = false;
    if (state->window == nullptr) return;
    if (std::exchange(state->close_after, false)) {
      gtk_window_destroy(state->window);
      return;
    }
    refresh_apply(*state);
    return;
  }
  auto& step = state->probes[index].apply;
  if (!step) return run_steps_from(state, index + 1);
  step([state, index](bool ok) {
    if (!ok) {
      // A failed step keeps the window open with its changes, so Apply stays offered.
      state->running = false;
      state->close_after = false;
      if (state->window != nullptr) refresh_apply(*state);
      return;
    }
    run_steps_from(state, index + 1);
  });
}

GtkButton* frame_button(GtkBox* row, const char* label, const char* css_class) {
  GtkButton* button = GTK_BUTTON(gtk_button_new_with_mnemonic(translate(label).c_str()));
  if (css_class != nullptr) gtk_widget_add_css_class(GTK_WIDGET(button), css_class);
  gtk_box_append(row, GTK_WIDGET(button));
  return button;
}

// Escape and Ctrl+W close the window, as they close a tab of a browser window.
void add_close_keys(GtkWindow* window) {
  GtkEventController* keys = escape_shortcut_controller();
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                       gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_w, GDK_CONTROL_MASK),
                                                        gtk_named_action_new("window.close")));
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace

GtkWindow* PropertiesWindow::create(GtkWindow* parent, std::string_view title) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, std::string(title).c_str());
  gtk_window_set_transient_for(window, parent);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw-properties");
  auto state = std::make_shared<FrameState>();
  state->window = window;
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  state->notebook = GTK_NOTEBOOK(gtk_notebook_new());
  gtk_widget_set_vexpand(GTK_WIDGET(state->notebook), TRUE);
  gtk_box_append(GTK_BOX(column), GTK_WIDGET(state->notebook));
  GtkBox* row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(row), "properties-buttons");
  gtk_widget_set_halign(GTK_WIDGET(row), GTK_ALIGN_END);
  gtk_box_append(GTK_BOX(column), GTK_WIDGET(row));
  state->buttons.ok = frame_button(row, "OK", "suggested-action");
  state->buttons.cancel = frame_button(row, "Cancel", nullptr);
  state->buttons.apply = frame_button(row, "_Apply", nullptr);
  gtk_widget_set_sensitive(GTK_WIDGET(state->buttons.apply), FALSE);
  gtk_window_set_child(window, column);
  gtk_window_set_default_widget(window, GTK_WIDGET(state->buttons.ok));
  g_object_set_data(G_OBJECT(window), kNotebookKey, state->notebook);
  g_object_set_data_full(G_OBJECT(window), kFrameKey, new std::shared_ptr<FrameState>(state),
                         +[](gpointer data) { delete static_cast<std::shared_ptr<FrameState>*>(data); });
  std::weak_ptr<FrameState> weak = state;
  g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWindow*, gpointer data) {
                          if (auto alive = static_cast<std::weak_ptr<FrameState>*>(data)->lock()) alive->window = nullptr;
                        }),
                        new std::weak_ptr<FrameState>(weak),
                        +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<FrameState>*>(data); },
                        GConnectFlags(0));
  g_signal_connect_swapped(state->buttons.ok, "clicked", G_CALLBACK(+[](GtkWindow* w) { PropertiesWindow::apply(w, true); }),
                           window);
  g_signal_connect_swapped(state->buttons.apply, "clicked",
                           G_CALLBACK(+[](GtkWindow* w) { PropertiesWindow::apply(w, false); }), window);
  g_signal_connect_swapped(state->buttons.cancel, "clicked", G_CALLBACK(gtk_window_destroy), window);
  add_close_keys(window);
  return window;
}

void PropertiesWindow::append_tab(GtkWindow* window, const char* name, std::string_view title, GtkWidget* page) {
  auto state = frame_of(window);
  // An item's window has a notebook of its own without the frame's buttons.
  GtkNotebook* notebook = state ? state->notebook : static_cast<GtkNotebook*>(g_object_get_data(G_OBJECT(window), kNotebookKey));
  if (notebook == nullptr) return;
  gtk_widget_set_name(page, name);
  GtkWidget* label = gtk_label_new(std::string(title).c_str());
  gtk_notebook_append_page(notebook, page, label);
  if (GtkWidget* tab = gtk_widget_get_parent(label)) gtk_widget_add_css_class(tab, "properties-tab");
}

void PropertiesWindow::set_width(GtkWindow* window, int width) {
  gtk_window_set_default_size(window, width, -1);
  if (auto state = frame_of(window))
    for (int i = 0; i < gtk_notebook_get_n_pages(state->notebook); ++i)
      gtk_widget_set_size_request(gtk_notebook_get_nth_page(state->notebook, i), width, -1);
}

void PropertiesWindow::add_change_probe(GtkWindow* window, ChangeProbe probe) {
  if (auto state = frame_of(window)) {
    state->probes.push_back(std::move(probe));
    refresh_apply(*state);
  }
}

void PropertiesWindow::update_apply_button(GtkWindow* window) {
  if (auto state = frame_of(window)) refresh_apply(*state);
}

void PropertiesWindow::apply(GtkWindow* window, bool close) {
  auto state = frame_of(window);
  if (!state) return;
  if (close) state->close_after = true;
  // OK pressed while a step runs closes the window when the steps end well.
  if (state->running) return;
  state->running = true;
  gtk_widget_set_sensitive(GTK_WIDGET(state->buttons.apply), FALSE);
  run_steps_from(state, 0);
}

bool PropertiesWindow::applying(GtkWindow* window) {
  auto state = frame_of(window);
  return state && state->running;
}

PropertiesWindow::Buttons PropertiesWindow::buttons(GtkWindow* window) {
  auto state = frame_of(window);
  return state ? state->buttons : Buttons{};
}

GtkButton* properties_button(std::string_view label) {
  GtkButton* button = GTK_BUTTON(gtk_button_new_with_mnemonic(std::string(label).c_str()));
  gtk_widget_set_halign(GTK_WIDGET(button), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(button), "properties-button");
  return button;
}

PropertiesGroup new_properties_group(std::string_view title) {
  GtkBox* group = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  gtk_widget_add_css_class(GTK_WIDGET(group), "properties-group");
  GtkWidget* heading = gtk_label_new(std::string(title).c_str());
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  gtk_widget_add_css_class(heading, "properties-group-title");
  gtk_box_append(group, heading);
  GtkBox* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_add_css_class(GTK_WIDGET(content), "properties-group-content");
  gtk_box_append(group, GTK_WIDGET(content));
  gtk_accessible_update_relation(GTK_ACCESSIBLE(group), GTK_ACCESSIBLE_RELATION_LABELLED_BY, heading, nullptr, -1);
  return {group, content};
}

const char* properties_tab_page_name(PropertiesTab tab) {
  const auto index = static_cast<std::size_t>(tab);
  return index < kPageNames.size() ? kPageNames[index] : "general";
}

GtkWindow* PropertiesWindow::open(GtkWindow* parent, const PropertiesItem& item) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, translate_format("{name} Properties", {{"name", item.display_name}}).c_str());
  gtk_window_set_transient_for(window, parent);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_default_size(window, 380, 480);
  GtkWidget* notebook = gtk_notebook_new();
  // General and Previous versions are the pages built so far.
  GtkWidget* general = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_set_name(general, "general");
  gtk_box_append(GTK_BOX(general), text_row(translate("Name:").c_str(), item.display_name));
  gtk_box_append(GTK_BOX(general), text_row(translate("Type:").c_str(), item.content_type));
  gtk_box_append(GTK_BOX(general), text_row(translate("Location:").c_str(), item.address));
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), general, gtk_label_new(translate("General").c_str()));
  GtkWidget* versions = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_set_name(versions, "versions");
  gtk_box_append(GTK_BOX(versions), gtk_label_new(translate("There are no previous versions available.").c_str()));
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), versions, gtk_label_new(translate("Previous Versions").c_str()));
  g_object_set_data(G_OBJECT(window), kNotebookKey, notebook);
  gtk_window_set_child(window, notebook);
  add_close_keys(window);
  gtk_window_present(window);
  return window;
}

GtkWidget* PropertiesWindow::page_named(GtkWindow* window, std::string_view name) {
  auto* notebook = static_cast<GtkNotebook*>(g_object_get_data(G_OBJECT(window), kNotebookKey));
  if (notebook == nullptr) return nullptr;
  for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i) {
    GtkWidget* page = gtk_notebook_get_nth_page(notebook, i);
    if (name == gtk_widget_get_name(page)) return page;
  }
  return nullptr;
}

bool PropertiesWindow::select_page_named(GtkWindow* window, std::string_view name) {
  auto* notebook = static_cast<GtkNotebook*>(g_object_get_data(G_OBJECT(window), kNotebookKey));
  GtkWidget* page = page_named(window, name);
  if (page == nullptr) return false;
  gtk_notebook_set_current_page(notebook, gtk_notebook_page_num(notebook, page));
  return true;
}

bool PropertiesWindow::select_tab(GtkWindow* window, PropertiesTab tab) {
  return select_page_named(window, properties_tab_page_name(tab));
}

std::optional<std::string> PropertiesWindow::shown_tab(GtkWindow* window) {
  auto* notebook = static_cast<GtkNotebook*>(g_object_get_data(G_OBJECT(window), kNotebookKey));
  if (notebook == nullptr) return std::nullopt;
  GtkWidget* page = gtk_notebook_get_nth_page(notebook, gtk_notebook_get_current_page(notebook));
  return page != nullptr ? std::optional<std::string>(gtk_widget_get_name(page)) : std::nullopt;
}

}  // namespace tw
