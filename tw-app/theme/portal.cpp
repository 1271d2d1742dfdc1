/*
 * Reads a list of settings from the desktop portal over the session bus and keeps a subscription
 * to their change signal. A heap-allocated task carries the state through the asynchronous steps:
 * get the bus, learn whether the portal's name is present, subscribe, then read the settings one
 * after another. The caller's PortalSubscription is held weakly; once it is gone, the task ends
 * without calling the initial handler. After the reads, the subscription lives on with its own
 * copy of the handlers.
 */
#include "tw-app/theme/portal.hpp"

#include "tw-core/base/session_bus.hpp"

namespace tw {

// The result is a floating variant, which the D-Bus call it is passed to consumes.
GVariant* variant_string_pair(const std::string& a, const std::string& b) {
    return g_variant_new("(ss)", a.c_str(), b.c_str());
}

PortalSubscription::~PortalSubscription() {
    if (id_ != 0 && connection_) g_dbus_connection_signal_unsubscribe(connection_.get(), id_);
}

void PortalSubscription::replace(GDBusConnection* connection, guint id) {
    // The old subscription goes first, while connection_ still names the connection its id belongs
    // to. An id of 0 means none.
    if (id_ != 0 && connection_) g_dbus_connection_signal_unsubscribe(connection_.get(), id_);
    connection_ = share(connection);
    id_ = id;
}

namespace {

// Owns itself: finish() deletes it, or the bus callback when there is no bus. The values are owned
// references in the order of the settings, null where a read failed.
struct Task {
    std::vector<PortalSetting> settings;
    PortalHandlers handlers;
    std::weak_ptr<PortalSubscription> owner;
    Ref<GDBusConnection> connection;
    guint watch = 0;
    bool name_seen = false;
    std::vector<GVariant*> values;
};

void finish(Task* task) {
    // The handler borrows the values; they are released right after it returns, so one that keeps
    // a value needs its own reference.
    if (!task->owner.expired() && task->handlers.initial) task->handlers.initial(task->values);
    for (GVariant* v : task->values) {
        if (v != nullptr) g_variant_unref(v);
    }
    delete task;
}

void read_next(Task* task) {
    if (task->owner.expired()) {
        finish(task);
        return;
    }
    // The number of answers so far is the index of the next setting. With two settings, sizes 0
    // and 1 start a read and size 2 finishes.
    const std::size_t index = task->values.size();
    if (index >= task->settings.size()) {
        finish(task);
        return;
    }
    const PortalSetting& s = task->settings[index];
    g_dbus_connection_call(
        task->connection.get(), kPortalBusName, kPortalPath, kPortalSettings, "ReadOne",
        variant_string_pair(s.name_space, s.key), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kPortalReadTimeoutMs, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* t = static_cast<Task*>(data);
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            GVariant* value = nullptr;
            if (reply != nullptr) {
                g_variant_get(reply, "(v)", &value);
                g_variant_unref(reply);
            } else {
                g_debug("Portal setting not read: %s", error->message);
                g_error_free(error);
            }
            // A failed read is stored as null too; otherwise the positions would shift and the
            // same setting would be asked for again.
            t->values.push_back(value);
            read_next(t);
        },
        task);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer data) {
    auto* handlers = static_cast<PortalHandlers*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The two strings are borrowed from the parameters and must not be freed, while the variant is
    // a new reference, released below along with its content.
    g_variant_get(parameters, "(&s&s@v)", &ns, &key, &value);
    GVariant* inner = g_variant_get_variant(value);
    if (handlers->changed) handlers->changed(ns, key, inner);
    g_variant_unref(inner);
    g_variant_unref(value);
}

void name_known(Task* task) {
    // Called for both a present and an absent name, since a D-Bus call can start an activatable
    // service. Later calls before the watch ends are ignored, so the reads start once.
    if (task->name_seen) return;
    task->name_seen = true;
    // Stop watching from an idle: the watch's own callback is still on the stack.
    g_idle_add_once(+[](gpointer data) {
        auto* t = static_cast<Task*>(data);
        g_bus_unwatch_name(t->watch);
        t->watch = 0;
        auto owner = t->owner.lock();
        if (!owner) {
            finish(t);
            return;
        }
        // The signal can arrive long after the task is deleted, so it gets its own copy, freed by
        // the destroy function when the subscription ends.
        auto* handlers = new PortalHandlers(t->handlers);
        const guint id = g_dbus_connection_signal_subscribe(
            t->connection.get(), kPortalBusName, kPortalSettings, "SettingChanged", kPortalPath,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, handlers,
            +[](gpointer p) { delete static_cast<PortalHandlers*>(p); });
        owner->replace(t->connection.get(), id);
        // Reading starts after subscribing, so a change in between is not missed. Signals may
        // therefore arrive before the initial values.
        read_next(t);
    }, task);
}

}  // namespace

void start_portal_settings_task(std::vector<PortalSetting> settings, PortalHandlers handlers,
                                std::weak_ptr<PortalSubscription> owner) {
    auto* task = new Task{std::move(settings), std::move(handlers), std::move(owner), {}, 0, false, {}};
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            auto* t = static_cast<Task*>(data);
            GError* error = nullptr;
            GDBusConnection* connection = keep_session_bus(g_bus_get_finish(result, &error));
            if (connection == nullptr) {
                g_debug("No session bus for the portal: %s", error->message);
                g_error_free(error);
                // Without a bus neither handler runs, and the task has nothing else to release.
                delete t;
                return;
            }
            t->connection = adopt(connection);
            t->watch = g_bus_watch_name_on_connection(
                connection, kPortalBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                +[](GDBusConnection*, const char*, const char*, gpointer d) {
                    name_known(static_cast<Task*>(d));
                },
                +[](GDBusConnection*, const char*, gpointer d) { name_known(static_cast<Task*>(d)); },
                t, nullptr);
        },
        task);
}

}  // namespace tw
