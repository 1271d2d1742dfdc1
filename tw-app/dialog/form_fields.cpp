#include "tw-app/dialog/form_fields.hpp"

#include <gio/gio.h>

#include <memory>

#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

GtkWidget* row_label(std::string_view text, GtkWidget* control, bool access_key) {
    const std::string t(text);
    GtkWidget* label = gtk_label_new(nullptr);
    if (access_key) {
        gtk_label_set_text_with_mnemonic(GTK_LABEL(label), t.c_str());
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), control);
    } else {
        gtk_label_set_text(GTK_LABEL(label), t.c_str());
    }
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "field-label");
    gtk_accessible_update_relation(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                   label, nullptr, -1);
    return label;
}

GtkDropDown* drop_down_of(const std::vector<std::string>& choices) {
    std::vector<const char*> items;
    for (const std::string& c : choices) items.push_back(c.c_str());
    items.push_back(nullptr);
    return GTK_DROP_DOWN(gtk_drop_down_new_from_strings(items.data()));
}

struct WeakPair {
    GWeakRef a{}, b{};
    WeakPair(gpointer x, gpointer y) {
        g_weak_ref_init(&a, x);
        g_weak_ref_init(&b, y);
    }
    ~WeakPair() {
        g_weak_ref_clear(&a);
        g_weak_ref_clear(&b);
    }
};

}  // namespace

GtkEntry* labelled_entry(GtkBox* box, std::string_view label, std::string_view text) {
    GtkWidget* entry = gtk_entry_new();
    const std::string t(text);
    gtk_editable_set_text(GTK_EDITABLE(entry), t.c_str());
    gtk_widget_set_hexpand(entry, true);
    gtk_box_append(box, row_label(label, entry, true));
    gtk_box_append(box, entry);
    return GTK_ENTRY(entry);
}

LabelledSpin labelled_spin_button(GtkBox* box, std::string_view label) {
    GtkWidget* spin = gtk_spin_button_new_with_range(0, 999999, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 1);
    gtk_widget_set_hexpand(spin, true);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_hexpand(column, true);
    gtk_box_append(GTK_BOX(column), row_label(label, spin, true));
    gtk_box_append(GTK_BOX(column), spin);
    gtk_box_append(box, column);
    return {GTK_SPIN_BUTTON(spin), GTK_BOX(column)};
}

GtkDropDown* labelled_drop_down(GtkBox* box, std::string_view label,
                                const std::vector<std::string>& choices) {
    GtkDropDown* drop = drop_down_of(choices);
    gtk_widget_set_hexpand(GTK_WIDGET(drop), true);
    gtk_box_append(box, row_label(label, GTK_WIDGET(drop), true));
    gtk_box_append(box, GTK_WIDGET(drop));
    return drop;
}

GtkDropDown* labelled_drop_down_fixed(GtkBox* box, std::string_view label,
                                      const std::vector<std::string>& choices) {
    GtkDropDown* drop = drop_down_of(choices);
    gtk_widget_set_halign(GTK_WIDGET(drop), GTK_ALIGN_START);
    gtk_widget_set_size_request(GTK_WIDGET(drop), 220, -1);
    gtk_box_append(box, row_label(label, GTK_WIDGET(drop), false));
    gtk_box_append(box, GTK_WIDGET(drop));
    return drop;
}

GtkCheckButton* new_checkbox_row(std::string_view label, bool active) {
    const std::string t(label);
    GtkWidget* check = gtk_check_button_new_with_label(t.c_str());
    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), active);
    gtk_widget_add_css_class(check, "checkbox-row");
    return GTK_CHECK_BUTTON(check);
}

std::string destination_display_text(std::string_view folder_address, std::string_view name) {
    if (name.find('\0') != std::string_view::npos) g_error("a file name never holds a NUL");
    const std::string folder(folder_address);
    const std::string child_name(name);
    auto parent = adopt(g_file_new_for_commandline_arg(folder.c_str()));
    auto child = adopt(g_file_get_child(parent.get(), child_name.c_str()));
    if (char* path = g_file_get_path(child.get())) {
        char* shown = g_utf8_make_valid(path, -1);
        std::string out = shown;
        g_free(shown);
        g_free(path);
        return out;
    }
    char* uri = g_file_get_uri(child.get());
    std::string out = uri;
    g_free(uri);
    return out;
}

void activate_clicks(GtkEntry* entry, GtkButton* button) {
    auto weak = std::make_shared<WeakPair>(button, nullptr);
    connect(entry, "activate", [weak](GtkEntry*) {
        auto* b = static_cast<GtkButton*>(g_weak_ref_get(&weak->a));
        if (b == nullptr) {
            g_debug("Failed to upgrade `create`");
            return;
        }
        g_signal_emit_by_name(b, "clicked");
        g_object_unref(b);
    }).release();
}

void connect_copy_version(
    GtkButton* button, TwDialogFrame* frame, GtkEntry* destination,
    std::function<std::expected<std::string, std::string>(const std::string&)> resolve,
    std::function<void(const std::string& destination)> start) {
    auto weak = std::make_shared<WeakPair>(frame, destination);
    connect(button, "clicked", [weak, resolve, start](GtkButton*) {
        auto* f = static_cast<TwDialogFrame*>(g_weak_ref_get(&weak->a));
        if (f == nullptr) {
            g_debug("Failed to upgrade `frame`");
            return;
        }
        auto* e = static_cast<GtkEntry*>(g_weak_ref_get(&weak->b));
        if (e == nullptr) {
            g_debug("Failed to upgrade `destination`");
            g_object_unref(f);
            return;
        }
        const std::string typed = gtk_editable_get_text(GTK_EDITABLE(e));
        g_object_unref(e);
        auto resolved = resolve(typed);
        if (!resolved) {
            DialogFrame::of(f).set_error(resolved.error());
        } else {
            close_enclosing_dialog(f);
            start(*resolved);
        }
        g_object_unref(f);
    }).release();
}

}  // namespace tw
