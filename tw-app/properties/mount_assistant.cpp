/*
 * Builds an expander that takes an SMB address and shows a mount plan for it below the entry. A
 * click on the prepare button reads the entry and calls prepare_mount_setup, which empties the
 * plan box and refills it with either an error message or the setup command, the Linux folder and
 * the removal command. The commands are only shown as text; the folder path can be handed on to
 * the location panel. Click handlers own their data on the heap, and those that need the panel or
 * other widgets hold them weakly.
 */
#include "tw-app/properties/mount_assistant.hpp"

#include <unistd.h>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/network/mount_plan.hpp"

namespace tw {
namespace {

// Text is selectable only on request: the plan asks for it on the Linux folder and the removal
// command, so these can be marked and copied by hand.
GtkWidget* quiet_label(const std::string& text, bool selectable = false) {
  GtkLabel* label = new_quiet_label(text);
  gtk_label_set_selectable(label, selectable);
  return GTK_WIDGET(label);
}


// A click hands `text` to `action`; the text lives as long as the button.
template <typename Action>
void on_click_with_text(GtkButton* button, std::string text, Action) {
  // Only a captureless lambda converts to a C callback, so the action cannot be captured: it is
  // rebuilt from its type on each click and must be stateless. The text goes in as a heap copy
  // that the destroy notify deletes together with the handler.
  g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer data) {
                          Action{}(GTK_WIDGET(b), *static_cast<std::string*>(data));
                        }),
                        new std::string(std::move(text)),
                        +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
}

// An empty function object, because on_click_with_text needs a type it can default-construct, not
// a function pointer.
struct CopyAction {
  void operator()(GtkWidget* widget, const std::string& text) const { copy_text_to_clipboard(widget, text); }
};

// GTK labels need valid UTF-8, while a Linux path may hold other bytes. GLib returns a new string,
// which GLibPtr takes over.
std::string shown_path(const std::string& path) {
  GLibPtr<char> text{g_filename_display_name(path.c_str())};
  return text ? text.get() : "";
}

}  // namespace

// The widget only serves to find the display whose clipboard is set. GDK copies the text, so the
// caller's string may go away at once.
void copy_text_to_clipboard(GtkWidget* widget, const std::string& text) {
  gdk_clipboard_set_text(gdk_display_get_clipboard(gtk_widget_get_display(widget)), text.c_str());
}

// The loop takes the first child until none is left. With the old buttons go their handlers and
// the heap data these own.
void prepare_mount_setup(GtkBox* plan_box, const std::string& typed, TwLocationPanel* panel) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(plan_box))) gtk_box_remove(plan_box, child);
  // The plan is made for the real user and group ids of this process, not the effective ones.
  auto plan = plan_system_mount(typed, getuid(), getgid());
  if (!plan) {
    // A refused address leaves its message as the only content of the box, with no command or
    // button below it.
    gtk_box_append(plan_box, quiet_label(plan.error().message()));
    return;
  }
  gtk_box_append(plan_box, quiet_label(translate("1. Install cifs-utils if needed. 2. Review and run the command in a "
                                                 "terminal. 3. Return here and use the Linux path below.")));
  GtkTextView* command = GTK_TEXT_VIEW(gtk_text_view_new());
  gtk_text_view_set_editable(command, FALSE);
  gtk_text_view_set_monospace(command, TRUE);
  // Breaks between words, or inside one that is too long for the line, such as a path. The
  // wrapping is visual only and adds no line breaks to the text.
  gtk_text_view_set_wrap_mode(command, GTK_WRAP_WORD_CHAR);
  gtk_widget_add_css_class(GTK_WIDGET(command), "setup-command");
  gtk_accessible_update_property(GTK_ACCESSIBLE(command), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Mount setup command").c_str(), -1);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(command), plan->setup_command.c_str(), -1);
  gtk_box_append(plan_box, GTK_WIDGET(command));
  GtkButton* copy = properties_icon_button(translate("Copy command"), "Copy");
  // The button gets its own copy of the command, because `plan` ends with this function.
  on_click_with_text(copy, plan->setup_command, CopyAction{});
  gtk_box_append(plan_box, GTK_WIDGET(copy));
  const std::string target = shown_path(plan->local_path);
  GtkWidget* where = quiet_label(translate_format("Linux folder: {target}", {{"target", target}}), true);
  gtk_widget_add_css_class(where, "mount-target");
  gtk_box_append(plan_box, where);
  GtkButton* use = properties_icon_button(translate("Use this path"), "Folder");
  // Data of the click handler below. The weak panel reference means the button does not keep the
  // panel alive; the target is a copy, as the local string ends with this function.
  struct Use {
    WeakObject<TwLocationPanel> panel;
    std::string target;
  };
  g_signal_connect_data(use, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                          auto* u = static_cast<Use*>(data);
                          // The lock gives a strong reference for the length of the call. Once the
                          // panel is gone, a click only writes a debug message.
                          Ref<TwLocationPanel> alive = u->panel.lock();
                          if (!alive) return g_debug("Failed to upgrade `panel`");
                          LocationPanel::use_mount_target(alive.get(), u->target);
                        }),
                        new Use{WeakObject<TwLocationPanel>(panel), target},
                        +[](gpointer data, GClosure*) { delete static_cast<Use*>(data); }, GConnectFlags(0));
  gtk_box_append(plan_box, GTK_WIDGET(use));
  gtk_box_append(plan_box,
                 GTK_WIDGET(new_note_label(translate(
                     "The helper creates two systemd units and a root-only plaintext SMB credential file. It uses SMB "
                     "3.0, prompts before changes, does not edit fstab, and refuses to overwrite existing configuration. "
                     "This system mount is separate from your GVfs/keyring session; “Sign out of server” does not "
                     "remove it."))));
  GtkWidget* removal = gtk_expander_new(translate("Removal command (after restoring folder locations)").c_str());
  GtkWidget* removal_text = quiet_label(plan->remove_command, true);
  gtk_widget_add_css_class(removal_text, "monospace");
  gtk_expander_set_child(GTK_EXPANDER(removal), removal_text);
  gtk_box_append(plan_box, removal);
}

// The caller gets a new widget to put into a container; the panel is only remembered weakly for
// later clicks.
GtkWidget* build_network_mount_assistant(TwLocationPanel* panel) {
  GtkWidget* expander = gtk_expander_new(translate("Set up network mount (SMB)").c_str());
  gtk_widget_add_css_class(expander, "network-mount-assistant");
  GtkBox* body = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  gtk_box_append(body, quiet_label(translate(
                           "An SMB bookmark is not a permanent Linux path. This assistant prepares a command for an "
                           "on-demand CIFS mount; it does not run it. Administrator approval is required in your terminal.")));
  GtkWidget* caption = gtk_label_new_with_mnemonic(translate("Network folder").c_str());
  gtk_label_set_xalign(GTK_LABEL(caption), 0);
  gtk_widget_add_css_class(caption, "field-label");
  gtk_box_append(body, caption);
  GtkEntry* address = GTK_ENTRY(gtk_entry_new());
  gtk_widget_set_hexpand(GTK_WIDGET(address), TRUE);
  // Without the C++ escapes the hint reads \\fileserver\Shared. A placeholder is not text of the
  // entry, so a click with nothing typed asks for a plan for an empty string.
  gtk_entry_set_placeholder_text(address, translate("\\\\fileserver\\Shared").c_str());
  gtk_label_set_mnemonic_widget(GTK_LABEL(caption), GTK_WIDGET(address));
  gtk_box_append(body, GTK_WIDGET(address));
  GtkButton* prepare = properties_icon_button(translate("Prepare setup command"), "Network");
  gtk_box_append(body, GTK_WIDGET(prepare));
  // Stays empty until the first click on the prepare button.
  GtkBox* plan_box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  gtk_widget_add_css_class(GTK_WIDGET(plan_box), "mount-plan");
  gtk_box_append(body, GTK_WIDGET(plan_box));
  gtk_expander_set_child(GTK_EXPANDER(expander), GTK_WIDGET(body));
  // Weak references, so the handler's data extends the life of none of the three objects.
  struct Prepare {
    WeakObject<GtkEntry> address;
    WeakObject<GtkBox> result;
    WeakObject<TwLocationPanel> panel;
  };
  g_signal_connect_data(prepare, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                          auto* p = static_cast<Prepare*>(data);
                          Ref<GtkEntry> address = p->address.lock();
                          if (!address) return g_debug("Failed to upgrade `address`");
                          Ref<GtkBox> result = p->result.lock();
                          if (!result) return g_debug("Failed to upgrade `result`");
                          Ref<TwLocationPanel> panel = p->panel.lock();
                          prepare_mount_setup(result.get(), gtk_editable_get_text(GTK_EDITABLE(address.get())),
                                              panel.get());
                        }),
                        new Prepare{WeakObject<GtkEntry>(address), WeakObject<GtkBox>(plan_box),
                                    WeakObject<TwLocationPanel>(panel)},
                        +[](gpointer data, GClosure*) { delete static_cast<Prepare*>(data); }, GConnectFlags(0));
  return expander;
}

}  // namespace tw
