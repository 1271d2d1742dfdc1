/*
 * Looks up the keys of window commands and builds the shortcut controllers and focus helpers that
 * windows attach. A command's keys come from an installed lookup function or else from the
 * built-in table. The text size shortcuts are filled from that source, and their controllers are
 * remembered weakly so that a refresh can refill them in place. Their actions run on the first
 * window up the chain of owners that knows the action, not on the window that got the key.
 * Changing the lookup alters nothing already installed until the refresh is called.
 */
#include "tw-app/dialog/keys.hpp"

#include <memory>

namespace tw {

std::vector<std::string> primary_accels(const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    out.reserve(keys.size());
    for (const std::string& key : keys) out.push_back("<Primary>" + key);
    return out;
}

// Rows are keyed by the full action name, prefix included. Some keys cover one physical key in
// several states: "equal" is the unshifted "plus" key on a US keyboard, and "KP_Insert" is keypad
// 0 with Num Lock off.
const std::vector<AccelEntry>& default_accel_table() {
    // The same rows for every caller: built once, never changed.
    static const std::vector<AccelEntry> table{
        {"win.refresh", {"F5", "<Primary>r", "<Primary>F5"}},
        {"win.location", {"<Primary>l", "<Alt>d"}},
        {"win.address-history", {"F4"}},
        {"win.search", {"<Primary>f", "<Primary>e", "F3"}},
        {"win.details-pane", {"<Alt><Shift>p"}},
        {"win.preview-pane", {"<Alt>p"}},
        {"win.full-screen", {"F11"}},
        {"win.settings", {"<Primary>comma"}},
        {"win.open-terminal", {"<Shift>F4", "<Primary><Shift>F4"}},
        {"win.open-terminal-here", {"<Shift><Alt>F4"}},
        {"win.search-tool", {"<Primary><Shift>f"}},
        {"win.help", {"F1"}},
        {"win.keyboard-shortcuts", {"<Primary>question"}},
        {"win.fit-all-columns", {"<Primary>KP_Add"}},
        {"app.quit", {"<Primary>q"}},
        {"win.command-palette", {"<Primary><Shift>p"}},
        {"win.properties", {"<Alt>Return", "<Alt>KP_Enter"}},
        {"win.text-larger", primary_accels({"plus", "equal"})},
        {"win.text-smaller", primary_accels({"minus", "underscore", "KP_Subtract"})},
        {"win.text-reset", primary_accels({"0", "KP_0", "KP_Insert"})},
        {"win.view::extra-large", {"<Primary><Shift>1"}},
        {"win.view::large", {"<Primary><Shift>2"}},
        {"win.view::medium", {"<Primary><Shift>3"}},
        {"win.view::small", {"<Primary><Shift>4"}},
        {"win.view::compact", {"<Primary><Shift>5"}},
        {"win.view::details", {"<Primary><Shift>6"}},
        {"win.view::tiles", {"<Primary><Shift>7"}},
        {"win.view::content", {"<Primary><Shift>8"}},
    };
    return table;
}

namespace {

AccelsLookup g_lookup = nullptr;
constexpr const char* kOwnerKey = "tw-owner-window";
constexpr const char* kTextSizeCommands[] = {"text-larger", "text-smaller", "text-reset"};

// Each weak reference has its own heap block because a registered GWeakRef must not move, and the
// vector moves its elements when it grows.
struct TrackedControllers {
    std::vector<std::unique_ptr<GWeakRef, void (*)(GWeakRef*)>> list;
};

TrackedControllers& tracked() {
    // One list per thread, so a refresh reaches only the controllers installed on the thread that
    // calls it.
    static thread_local TrackedControllers controllers;
    return controllers;
}

void free_name(gpointer data) { g_free(data); }

void fill_text_size_shortcuts(GtkShortcutController* controller) {
    // Drop what the controller had, then add the current keys of each command.
    while (g_list_model_get_n_items(G_LIST_MODEL(controller)) > 0) {
        auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(G_LIST_MODEL(controller), 0));
        gtk_shortcut_controller_remove_shortcut(controller, shortcut);
        g_object_unref(shortcut);
    }
    for (const char* command : kTextSizeCommands) {
        const std::string name = std::string("win.") + command;
        for (const std::string& accel : accels_for_command(command)) {
            GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
            if (trigger == nullptr) continue;
            // The action gets its own copy of the name, since `name` is gone after this round of
            // the loop; `free_name` releases the copy with the action.
            GtkShortcutAction* action = gtk_callback_action_new(
                +[](GtkWidget* widget, GVariant*, gpointer data) -> gboolean {
                    return activate_window_action_upwards(widget, static_cast<const char*>(data));
                },
                g_strdup(name.c_str()), free_name);
            gtk_shortcut_controller_add_shortcut(controller, gtk_shortcut_new(trigger, action));
        }
    }
}

}  // namespace

void set_accels_lookup(AccelsLookup lookup) { g_lookup = lookup; }

std::vector<std::string> accels_for_command(std::string_view command) {
    // An installed lookup replaces the table completely: its empty answer means no keys, not a
    // return to the defaults. With the table, "text-larger" becomes "win.text-larger" and gives
    // "<Primary>plus" and "<Primary>equal"; an unknown command gives an empty list.
    if (g_lookup != nullptr) return g_lookup(command);
    const std::string action = "win." + std::string(command);
    for (const AccelEntry& entry : default_accel_table()) {
        if (entry.action == action) return entry.accels;
    }
    return {};
}

void install_text_size_shortcuts(GtkWindow* window) {
    GtkEventController* controller = gtk_shortcut_controller_new();
    // In the capture phase the window sees these keys before the focused widget can use them up.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    fill_text_size_shortcuts(GTK_SHORTCUT_CONTROLLER(controller));
    gtk_widget_add_controller(GTK_WIDGET(window), controller);
    auto* weak = new GWeakRef;
    g_weak_ref_init(weak, controller);
    tracked().list.emplace_back(weak, +[](GWeakRef* w) {
        g_weak_ref_clear(w);
        delete w;
    });
}

void refresh_text_size_shortcuts() {
    auto& list = tracked().list;
    std::erase_if(list, [](const auto& weak) {
        auto* controller = static_cast<GtkShortcutController*>(g_weak_ref_get(weak.get()));
        if (controller == nullptr) return true;
        fill_text_size_shortcuts(controller);
        g_object_unref(controller);
        return false;
    });
}

void set_owner_window(GtkWindow* window, GtkWindow* owner) {
    auto* weak = g_new0(GWeakRef, 1);
    // Weak, so that a window does not keep its owner alive. Setting an owner again frees the
    // earlier reference through the destroy function.
    g_weak_ref_init(weak, owner);
    g_object_set_data_full(G_OBJECT(window), kOwnerKey, weak, +[](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        g_free(data);
    });
}

GtkWindow* owner_window_for_actions(GtkWindow* window) {
    if (GtkWindow* parent = gtk_window_get_transient_for(window)) return parent;
    auto* weak = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(window), kOwnerKey));
    if (weak == nullptr) return nullptr;
    auto* owner = static_cast<GtkWindow*>(g_weak_ref_get(weak));
    if (owner != nullptr) g_object_unref(owner);  // the application keeps its windows
    return owner;
}

gboolean activate_window_action_upwards(GtkWidget* widget, const char* detailed_action) {
    if (!GTK_IS_WINDOW(widget)) return TRUE;
    const std::string name = detailed_action;
    // Starts at the owner, not at the window itself, and stops at the first window that has the
    // action. The chain has to end in a window without an owner, as nothing else stops a search
    // that finds no action.
    for (GtkWindow* w = owner_window_for_actions(GTK_WINDOW(widget)); w != nullptr;
         w = owner_window_for_actions(w)) {
        if (gtk_widget_activate_action_variant(GTK_WIDGET(w), name.c_str(), nullptr)) break;
    }
    return TRUE;
}

GtkEventController* escape_shortcut_controller() {
    GtkEventController* controller = gtk_shortcut_controller_new();
    // In the bubble phase the focused widget gets Escape first, so one that uses the key itself
    // keeps the window open.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_BUBBLE);
    GtkShortcutAction* action = gtk_callback_action_new(
        +[](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
            if (GTK_IS_WINDOW(widget)) gtk_window_close(GTK_WINDOW(widget));
            return TRUE;
        },
        nullptr, nullptr);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)), action));
    return controller;
}

GtkEventController* f4_shortcut_controller() {
    GtkEventController* controller = gtk_shortcut_controller_new();
    // Capture lets F4 open a focused drop-down before the inner widgets see it; with no such focus
    // the callback returns FALSE and the key goes on.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    GtkShortcutAction* action = gtk_callback_action_new(
        +[](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
            return open_focused_drop_down(widget);
        },
        nullptr, nullptr);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_F4, GdkModifierType(0)), action));
    return controller;
}

namespace {

bool activate_first_toggle(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_TOGGLE_BUTTON(child)) {
            // A GtkDropDown opens its list through a toggle button inside it. Setting the button
            // active, rather than toggling it, leaves an open list open.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(child), true);
            return true;
        }
        if (activate_first_toggle(child)) return true;
    }
    return false;
}

}  // namespace

gboolean open_focused_drop_down(GtkWidget* widget) {
    GtkRoot* root = gtk_widget_get_root(widget);
    if (root == nullptr) return FALSE;
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus == nullptr) return FALSE;
    GtkWidget* drop_down =
        GTK_IS_DROP_DOWN(focus) ? focus : gtk_widget_get_ancestor(focus, GTK_TYPE_DROP_DOWN);
    if (drop_down == nullptr || !gtk_widget_is_sensitive(drop_down)) return FALSE;
    activate_first_toggle(drop_down);
    return TRUE;
}

void reenter_window_focus(GtkWidget* window, GtkDirectionType direction) {
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return;
    // Tabbing past the last widget can leave the window with no focus. Entering the child again
    // puts it on the first widget for forward and the last for backward, so Tab goes round.
    if (gtk_window_get_focus(GTK_WINDOW(window)) != nullptr) return;
    if (GtkWidget* child = gtk_window_get_child(GTK_WINDOW(window))) {
        gtk_widget_child_focus(child, direction);
    }
}

}  // namespace tw
