/*
 * Offers ready-made beginnings for an address while the entry is empty. Building the popover only
 * connects the entry's signals; text changes and focus both lead to the sync function, which
 * decides between showing and hiding. The first showing makes the protocol rows, and each new
 * showing empties the servers section and refills it from a worker thread. The popover carries its
 * state as object data: the entry, the servers section and, on each row, the text it inserts.
 */
#include "tw-app/window/address_bar/protocol_popover.hpp"

#include "tw-core/base/handoff.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_guard/tooltip_guard.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/places/recent_servers.hpp"

namespace tw {

namespace {

struct Protocol {
  const char* label;
  const char* scheme;
};
// The labels are only marked here; translate() runs when the rows are made.
constexpr Protocol kProtocols[] = {
    {mark_translatable("Windows share (SMB)"), "smb"}, {mark_translatable("SSH (SFTP)"), "sftp"},
    {mark_translatable("FTP"), "ftp"},                 {mark_translatable("FTP with TLS (FTPS)"), "ftps"},
    {mark_translatable("WebDAV"), "dav"},              {mark_translatable("Secure WebDAV (HTTPS)"), "davs"},
    {mark_translatable("NFS"), "nfs"},
};

// The popover stores the entry and the servers section as plain pointers under these keys, without
// taking a reference.
constexpr const char* kEntryKey = "tw-protocol-entry";
constexpr const char* kServersKey = "tw-protocol-servers";
// Set on rows only, so it also tells a row from the heading and the separator when the texts are
// collected.
constexpr const char* kTextKey = "tw-inserted-text";

GtkWidget* list_box(GtkPopover* popover) { return gtk_popover_get_child(popover); }
// Null until ensure_rows has run.
GtkWidget* servers_box(GtkPopover* popover) { return GTK_WIDGET(g_object_get_data(G_OBJECT(popover), kServersKey)); }

GtkWidget* protocol_row(GtkPopover* popover, const std::string& label, const std::string& inserted) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_add_css_class(button, "flat");
  // If a click moved the focus to the row, the entry's "leave" handler would close the popover
  // before the click was complete.
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* name = gtk_label_new(label.c_str());
  gtk_widget_set_hexpand(name, TRUE);
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_box_append(GTK_BOX(box), name);
  if (inserted != label) {
    GtkWidget* text = gtk_label_new(inserted.c_str());
    gtk_widget_add_css_class(text, "dim-label");
    gtk_box_append(GTK_BOX(box), text);
  }
  gtk_button_set_child(GTK_BUTTON(button), box);
  // The row owns this copy, which is freed along with the button.
  g_object_set_data_full(G_OBJECT(button), kTextKey, g_strdup(inserted.c_str()), g_free);
  auto* weak = new WeakObject<GtkPopover>(popover);
  g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton* row, gpointer data) {
    Ref<GtkPopover> popover = static_cast<WeakObject<GtkPopover>*>(data)->lock();
    if (!popover) return g_debug("Failed to upgrade `popover`");
    auto* entry = static_cast<GtkEntry*>(g_object_get_data(G_OBJECT(popover.get()), kEntryKey));
    if (entry == nullptr) return g_debug("Failed to upgrade `entry`");
    gtk_popover_popdown(popover.get());
    // The text goes in before the focus moves: with the entry still empty, its "enter" handler
    // would show the popover again.
    gtk_editable_set_text(GTK_EDITABLE(entry), static_cast<const char*>(g_object_get_data(G_OBJECT(row), kTextKey)));
    gtk_entry_grab_focus_without_selecting(entry);
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  }), weak, GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<WeakObject<GtkPopover>*>(data); }),
                        GConnectFlags(0));
  return button;
}

// Reads the recent servers in a worker thread and adds their rows back on the main thread. The
// worker touches only the two paths and the result list; widgets are reached through weak
// references in the completion callback, since the popover may be gone by then. With no servers
// found, neither separator nor heading appears.
void fill_recent_servers(GtkPopover* popover) {
  struct Load {
    WeakObject<GtkPopover> popover;
    WeakObject<GtkWidget> box;
    std::filesystem::path four, three;
    std::vector<std::string> servers;
  };
  auto* load = new Load{WeakObject<GtkPopover>(popover), WeakObject<GtkWidget>(servers_box(popover)), gtk4_servers_file(),
                        gtk3_servers_file(), {}};
  // Hiding and showing the popover quickly can leave two loads running. Whichever finishes first
  // with servers fills the section; the other finds a first child there and adds nothing, so no
  // server is listed twice.
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* l = static_cast<Load*>(g_task_get_task_data(G_TASK(result)));
    Ref<GtkPopover> popover = l->popover.lock();
    Ref<GtkWidget> box = l->box.lock();
    // A newer load that filled the section first wins.
    if (!popover || !box || l->servers.empty() || gtk_widget_get_first_child(box.get()) != nullptr) return;
    gtk_box_append(GTK_BOX(box.get()), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    GtkWidget* heading = gtk_label_new(translate("Recent servers").c_str());
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_widget_add_css_class(heading, "dim-label");
    gtk_widget_add_css_class(heading, "caption");
    gtk_box_append(GTK_BOX(box.get()), heading);
    for (const std::string& server : l->servers) gtk_box_append(GTK_BOX(box.get()), protocol_row(popover.get(), server, server));
  }, nullptr);
  // The task owns the load, which therefore stays valid for both the worker and the completion
  // callback.
  g_task_set_task_data(task, load, +[](gpointer data) { delete static_cast<Load*>(data); });
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* l = static_cast<Load*>(data);
    l->servers = recent_servers(l->four, l->three);
    tw::task_return_boolean(t, TRUE);
  });
  // Drops only the creator's reference; the running task keeps its own until the callback has run.
  g_object_unref(task);
}

// Every window has this popover and few ever open it: its rows are made on first use.
void ensure_rows(GtkPopover* popover) {
  // The servers section doubles as the mark that the rows exist, so calling this again is cheap
  // and adds no second set.
  if (servers_box(popover) != nullptr) return;
  GtkWidget* box = list_box(popover);
  for (const Protocol& protocol : kProtocols)
    gtk_box_append(GTK_BOX(box), protocol_row(popover, translate(protocol.label), std::string(protocol.scheme) + "://"));
  GtkWidget* servers = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), servers);
  g_object_set_data(G_OBJECT(popover), kServersKey, servers);
}

// Walks the children in display order. A row is taken as soon as its text is found and is not
// entered; a box without a text, such as the servers section, is searched in turn.
void collect_texts(GtkWidget* widget, std::vector<std::string>& out) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (const char* text = static_cast<const char*>(g_object_get_data(G_OBJECT(c), kTextKey))) out.push_back(text);
    else if (GTK_IS_BOX(c)) collect_texts(c, out);
  }
}

}  // namespace

// The popover starts hidden and without rows. Since it is parented by hand, GTK expects it to be
// unparented before the bar is finalized.
GtkPopover* build_protocol_popover(GtkWidget* bar, GtkEntry* entry) {
  GtkPopover* popover = GTK_POPOVER(gtk_popover_new());
  // An autohide popover would grab the input, and the user could no longer type in the entry while
  // it is open.
  gtk_popover_set_autohide(popover, FALSE);
  gtk_popover_set_has_arrow(popover, FALSE);
  gtk_popover_set_position(popover, GTK_POS_BOTTOM);
  gtk_widget_set_halign(GTK_WIDGET(popover), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(popover), "tw-menu");
  gtk_widget_add_css_class(GTK_WIDGET(popover), "classic");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_set(box, "accessible-role", GTK_ACCESSIBLE_ROLE_LIST, nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Protocols and recent servers").c_str(), -1);
  gtk_popover_set_child(popover, box);
  // Stored before any signal is connected, because the handlers read the entry back from the
  // popover.
  g_object_set_data(G_OBJECT(popover), kEntryKey, entry);
  TooltipGuard::attach(popover);
  // The entry is the bar's own child: the popover hangs on the bar and points at the entry.
  gtk_widget_set_parent(GTK_WIDGET(popover), bar);

  g_signal_connect_swapped(entry, "changed", G_CALLBACK(+[](GtkPopover* p) {
    sync_protocol_popover(p, static_cast<GtkEntry*>(g_object_get_data(G_OBJECT(p), kEntryKey)));
  }), popover);
  GtkEventController* focus = gtk_event_controller_focus_new();
  g_signal_connect_swapped(focus, "enter", G_CALLBACK(+[](GtkPopover* p) {
    sync_protocol_popover(p, static_cast<GtkEntry*>(g_object_get_data(G_OBJECT(p), kEntryKey)));
  }), popover);
  g_signal_connect_swapped(focus, "leave", G_CALLBACK(+[](GtkPopover* p) {
    if (gtk_widget_get_visible(GTK_WIDGET(p))) gtk_popover_popdown(p);
  }), popover);
  gtk_widget_add_controller(GTK_WIDGET(entry), focus);

  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) -> gboolean {
    auto* p = GTK_POPOVER(data);
    // Returning FALSE leaves the key to the entry, so Down keeps its usual effect there while the
    // popover is hidden.
    if (keyval != GDK_KEY_Down || !gtk_widget_get_visible(GTK_WIDGET(p))) return FALSE;
    return gtk_widget_child_focus(list_box(p), GTK_DIR_TAB_FORWARD);
  }), popover);
  gtk_widget_add_controller(GTK_WIDGET(entry), keys);
  // This controller sits on the popover, not the entry, and so sees Escape only when the key goes
  // to a widget inside it.
  GtkEventController* escape = gtk_event_controller_key_new();
  g_signal_connect(escape, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) -> gboolean {
    if (keyval != GDK_KEY_Escape) return FALSE;
    auto* entry = static_cast<GtkEntry*>(g_object_get_data(G_OBJECT(data), kEntryKey));
    gtk_entry_grab_focus_without_selecting(entry);
    return TRUE;
  }), popover);
  gtk_widget_add_controller(GTK_WIDGET(popover), escape);
  return popover;
}

// Runs on each text change and on focus, so it must cope with a popover that is already in the
// wanted state.
void sync_protocol_popover(GtkPopover* popover, GtkEntry* entry) {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(entry));
  if ((text == nullptr || *text == '\0') && gtk_widget_get_mapped(GTK_WIDGET(entry))) {
    // The refill and the placing happen only on the change from hidden to shown. A repeated call
    // while it is open neither clears the servers nor starts another load.
    if (!gtk_widget_get_visible(GTK_WIDGET(popover))) {
      // Must come before servers_box, which returns null until the rows exist.
      ensure_rows(popover);
      GtkWidget* servers = servers_box(popover);
      while (GtkWidget* child = gtk_widget_get_first_child(servers)) gtk_box_remove(GTK_BOX(servers), child);
      fill_recent_servers(popover);
      graphene_rect_t bounds;
      // The pointing rectangle is in the coordinates of the popover's parent, so the entry's
      // bounds are computed relative to the bar. If that fails, the previous rectangle stays.
      if (GtkWidget* bar = gtk_widget_get_parent(GTK_WIDGET(popover));
          bar != nullptr && gtk_widget_compute_bounds(GTK_WIDGET(entry), bar, &bounds)) {
        const GdkRectangle rect{int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width), int(bounds.size.height)};
        gtk_popover_set_pointing_to(popover, &rect);
      }
    }
    gtk_popover_popup(popover);
    return;
  }
  if (gtk_widget_get_visible(GTK_WIDGET(popover))) gtk_popover_popdown(popover);
}

std::vector<std::string> protocol_popover_texts(GtkPopover* popover) {
  std::vector<std::string> out;
  // Makes the rows if needed, so the protocols are listed even when the popover has never been
  // shown.
  ensure_rows(popover);
  collect_texts(list_box(popover), out);
  return out;
}

}  // namespace tw
