// The session bus connection, kept for as long as the program runs.
#pragma once

#include <gio/gio.h>

namespace tw {

// GLib shares one session bus connection and disposes of it when its last reference goes. If its
// worker thread is answering an incoming call at that moment, it writes through the worker the
// disposal just stopped and the program dies. So every session bus connection the program gets
// is kept until it ends: pass each one through here. Returns `connection`; null stays null.
GDBusConnection* keep_session_bus(GDBusConnection* connection);

// The shared session bus connection, kept; null (and `error` set) when there is no bus. It blocks
// only the first time, while the connection is made.
GDBusConnection* session_bus(GError** error = nullptr);

// A session bus connection of the caller's own, shared with no one; the caller owns the reference.
// Null (and `error` set) when there is no bus. Blocking, while the connection is made.
GDBusConnection* private_session_bus(GError** error = nullptr);

}  // namespace tw
