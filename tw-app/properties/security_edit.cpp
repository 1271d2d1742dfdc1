#include "tw-app/properties/security_edit.hpp"

#include <memory>
#include <utility>

#include "tw-app/properties/property_rows.hpp"
#include "tw-app/properties/security_tab.hpp"
#include "tw-app/properties/selection_attributes.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

struct EditState {
  SecurityFacts facts;
  std::uint32_t pending = 0;
  PermissionList rights;
  GtkListBox* names = nullptr;
  bool updating = false;
  WeakObject<GtkWindow> window;
  SecurityApplyContext context;

  void refresh() {
    updating = true;
    const Principal principal = selected_principal(names);
    show_principal_rights(rights, pending, principal, principal_title(facts, principal));
    updating = false;
  }
};

}  // namespace

void apply_security_change(PermissionChange request, const SecurityFacts& facts, const SecurityApplyContext& context,
                           std::function<void(ApplyOutcome)> done) {
  if (auto refusal = previous_version_refusal(context.snapshot_roots, facts.uri)) return done(std::unexpected(*refusal));
  std::shared_ptr<void> hold;
  if (context.begin_write) {
    auto held = context.begin_write();
    if (!held) return done(std::unexpected(held.error()));
    hold = std::move(*held);
  }
  permissions_task(facts.uri, std::move(request), nullptr, std::nullopt,
                   [hold = std::move(hold), reload = context.reload, done = std::move(done)](PermissionOutcome outcome) mutable {
                     hold.reset();
                     if (!outcome) return done(std::unexpected(outcome.error().message()));
                     if (reload) reload();
                     done({});
                   });
}

GtkWindow* show_edit_permissions(GtkWindow* parent, const SecurityFacts& facts, SecurityApplyContext context,
                                 Principal principal) {
  TwPropertiesWindow* child = PropertiesWindow::create_child(
      parent, fill_placeholders(translate("Permissions for {name}"), {{"name", facts.name}}));
  auto* window = GTK_WINDOW(child);
  auto state = std::make_shared<EditState>();
  state->facts = facts;
  state->pending = facts.mode.value_or(0);
  state->window = WeakObject<GtkWindow>(window);
  state->context = std::move(context);

  GtkBox* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  PropertiesRows rows = new_properties_rows();
  new_selectable_value_label(rows, translate("Object name"), facts.object_name);
  gtk_box_append(content, GTK_WIDGET(rows.grid));
  GtkWidget* framed = nullptr;
  state->names = build_principal_list(facts, &framed);
  GtkLabel* caption = GTK_LABEL(gtk_label_new(translate("Group or user names:").c_str()));
  gtk_label_set_xalign(caption, 0);
  gtk_widget_add_css_class(GTK_WIDGET(caption), "properties-caption");
  gtk_accessible_update_relation(GTK_ACCESSIBLE(state->names), GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption, nullptr, -1);
  gtk_box_append(content, GTK_WIDGET(caption));
  gtk_box_append(content, framed);
  state->rights = build_permission_list(facts.is_folder, true);
  gtk_box_append(content, GTK_WIDGET(state->rights.heading));
  gtk_box_append(content, state->rights.body);
  PropertiesWindow::append_tab(window, "security", translate("Security"), GTK_WIDGET(content));
  PropertiesWindow::show_tabs_always(window);

  PropertiesWindow::add_change_probe(
      window, ChangeProbe{[state] { return !state->facts.mode || state->pending != *state->facts.mode; },
                          [state](std::function<void(ApplyOutcome)> done) {
                            if (!state->window.lock()) return done({});
                            const std::uint32_t current = state->facts.mode.value_or(0);
                            const std::uint32_t pending = state->pending;
                            PermissionChange request{.mode = AddRemoveMode{pending & ~current, current & ~pending}};
                            apply_security_change(request, state->facts, state->context,
                                                  [state, pending, done = std::move(done)](ApplyOutcome outcome) {
                                                    if (outcome) state->facts.mode = pending;
                                                    done(std::move(outcome));
                                                  });
                          }});

  for (PermissionRow& row : state->rights.rows) {
    struct Tick {
      std::weak_ptr<EditState> state;
      PermissionRight right;
    };
    g_signal_connect_data(row.allow, "toggled", G_CALLBACK(+[](GtkCheckButton* check, gpointer data) {
                            auto* tick = static_cast<Tick*>(data);
                            auto s = tick->state.lock();
                            if (!s || s->updating) return;
                            s->pending = tick_right(s->pending, selected_principal(s->names), tick->right,
                                                    gtk_check_button_get_active(check), s->facts.is_folder);
                            s->refresh();
                            if (Ref<GtkWindow> alive = s->window.lock()) PropertiesWindow::update_apply_button(alive.get());
                          }),
                          new Tick{state, row.right}, +[](gpointer data, GClosure*) { delete static_cast<Tick*>(data); },
                          GConnectFlags(0));
  }
  gtk_list_box_select_row(state->names, gtk_list_box_get_row_at_index(state->names, int(principal)));
  g_signal_connect_data(state->names, "selected-rows-changed", G_CALLBACK(+[](GtkListBox*, gpointer data) {
                          (*static_cast<std::shared_ptr<EditState>*>(data))->refresh();
                        }),
                        new std::shared_ptr<EditState>(state),
                        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<EditState>*>(data); },
                        GConnectFlags(0));
  state->refresh();
  PropertiesWindow::update_apply_button(window);
  gtk_window_present(window);
  return window;
}

}  // namespace tw
