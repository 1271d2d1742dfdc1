// Another program's drop target, for drag tests: a GTK 4 window that takes a file list, writes
// the actions each drag offers it (as GDK hands them over and as the source lists them) and what it did with a drop to a log, one line each, and
// carries a drop out in a folder of its own the way a file manager would. With --drag-list it
// is also another program's drag source, as a file manager's: a drag from its window carries
// the files listed in that file when the drag starts and offers copy, move, link and ask.
//   tw-drop-peer --title NAME --log FILE [--into FOLDER] [--drag-list FILE]
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Peer {
  std::string log;
  std::string into;
  std::string drag_list;
  GdkDragAction last_offer = GdkDragAction(0);
  GdkDrop* last_drop = nullptr;
};

Peer& peer_of_xevents() {
  static Peer peer;
  return peer;
}

std::string action_names(GdkDragAction actions) {
  std::string out;
  const std::pair<GdkDragAction, const char*> names[] = {
      {GDK_ACTION_COPY, "copy"}, {GDK_ACTION_MOVE, "move"}, {GDK_ACTION_LINK, "link"}, {GDK_ACTION_ASK, "ask"}};
  for (const auto& [action, name] : names)
    if ((actions & action) != 0) out += (out.empty() ? "" : ",") + std::string(name);
  return out.empty() ? "none" : out;
}

void log_line(const Peer& peer, const std::string& line) {
  if (FILE* file = std::fopen(peer.log.c_str(), "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

// A single offered action is the one taken; of several, copy.
GdkDragAction taken_action(GdkDragAction offered) {
  for (GdkDragAction one : {GDK_ACTION_COPY, GDK_ACTION_MOVE, GDK_ACTION_LINK})
    if (offered == one) return one;
  return (offered & GDK_ACTION_COPY) != 0 ? GDK_ACTION_COPY : GdkDragAction(0);
}

// One line per drag and per change of what it offers.
GdkDragAction motion(Peer& peer, GdkDrop* drop) {
  const GdkDragAction offered = gdk_drop_get_actions(drop);
  if (drop != peer.last_drop || offered != peer.last_offer) {
    peer.last_drop = drop;
    peer.last_offer = offered;
    log_line(peer, "offered " + action_names(offered));
  }
  return taken_action(offered);
}

bool carry_out(const Peer& peer, GdkDragAction action, GFile* file) {
  if (peer.into.empty()) return true;
  char* name = g_file_get_basename(file);
  GFile* to = g_file_new_build_filename(peer.into.c_str(), name, nullptr);
  g_free(name);
  bool ok = false;
  if (action == GDK_ACTION_COPY) ok = g_file_copy(file, to, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, nullptr);
  else if (action == GDK_ACTION_MOVE) ok = g_file_move(file, to, G_FILE_COPY_NONE, nullptr, nullptr, nullptr, nullptr);
  else if (action == GDK_ACTION_LINK) {
    char* path = g_file_get_path(file);
    ok = path != nullptr && g_file_make_symbolic_link(to, path, nullptr, nullptr);
    g_free(path);
  }
  g_object_unref(to);
  return ok;
}

struct Read {
  Peer* peer;
  GdkDragAction action;
};

void dropped(GObject* source, GAsyncResult* result, gpointer data) {
  Read* read = static_cast<Read*>(data);
  GdkDrop* drop = GDK_DROP(source);
  const GValue* value = gdk_drop_read_value_finish(drop, result, nullptr);
  std::string line = "dropped " + action_names(read->action);
  bool ok = value != nullptr && read->action != 0;
  if (value != nullptr) {
    GSList* files = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(value)));
    for (GSList* l = files; l != nullptr; l = l->next) {
      char* uri = g_file_get_uri(G_FILE(l->data));
      line += std::string(" ") + uri;
      g_free(uri);
      ok = carry_out(*read->peer, read->action, G_FILE(l->data)) && ok;
    }
    g_slist_free(files);
  }
  gdk_drop_finish(drop, ok ? read->action : GdkDragAction(0));
  log_line(*read->peer, ok ? line : line + " failed");
  delete read;
}

// GDK folds "ask" into the one action it hands a drop target: the list that the drag's source
// window publishes (XdndActionList) is read as it stands when the drag enters.
gboolean on_xevent(GdkX11Display* display, gpointer data, gpointer) {
  const XEvent* event = static_cast<const XEvent*>(data);
  if (event->type != ClientMessage) return FALSE;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Display* x = gdk_x11_display_get_xdisplay(GDK_DISPLAY(display));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (event->xclient.message_type != XInternAtom(x, "XdndEnter", False)) return FALSE;
  const Window source = Window(event->xclient.data.l[0]);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* value = nullptr;
  std::string listed;
  if (XGetWindowProperty(x, source, XInternAtom(x, "XdndActionList", False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &rest, &value) == Success && value != nullptr) {
    const std::pair<const char*, const char*> names[] = {{"XdndActionCopy", "copy"}, {"XdndActionMove", "move"},
                                                         {"XdndActionLink", "link"}, {"XdndActionAsk", "ask"}};
    const Atom* atoms = reinterpret_cast<const Atom*>(value);
    for (const auto& [atom, name] : names)
      for (unsigned long i = 0; i < count; ++i)
        if (atoms[i] == XInternAtom(x, atom, False)) listed += (listed.empty() ? "" : ",") + std::string(name);
    XFree(value);
  }
  log_line(peer_of_xevents(), "listed " + (listed.empty() ? std::string("none") : listed));
  return FALSE;
}

// The files of the list, read as the drag starts.
GdkContentProvider* prepare_drag(GtkDragSource*, double, double, gpointer) {
  FILE* in = std::fopen(peer_of_xevents().drag_list.c_str(), "r");
  if (in == nullptr) return nullptr;
  GSList* files = nullptr;
  char line[4096];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    std::string path = line;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (!path.empty()) files = g_slist_append(files, g_file_new_for_path(path.c_str()));
  }
  std::fclose(in);
  GdkFileList* list = gdk_file_list_new_from_list(files);
  GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
  g_boxed_free(GDK_TYPE_FILE_LIST, list);
  g_slist_free_full(files, g_object_unref);
  return content;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = "tw-drop-peer";
  Peer& peer = peer_of_xevents();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--title") title = argv[i + 1];
    else if (key == "--log") peer.log = argv[i + 1];
    else if (key == "--into") peer.into = argv[i + 1];
    else if (key == "--drag-list") peer.drag_list = argv[i + 1];
  }
  gtk_init();
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 240, 160);
  GtkWidget* label = gtk_label_new("drop here");
  gtk_widget_set_hexpand(label, TRUE);
  gtk_widget_set_vexpand(label, TRUE);
  gtk_window_set_child(GTK_WINDOW(window), label);

  GdkContentFormats* formats = gdk_content_formats_new_for_gtype(GDK_TYPE_FILE_LIST);
  formats = gdk_content_formats_union_deserialize_mime_types(formats);
  GtkDropTargetAsync* target = gtk_drop_target_async_new(
      formats, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK));
  g_signal_connect(gdk_display_get_default(), "xevent", G_CALLBACK(on_xevent), nullptr);
  const auto on_motion = +[](GtkDropTargetAsync*, GdkDrop* drop, double, double, gpointer) -> GdkDragAction {
    return motion(peer_of_xevents(), drop);
  };
  g_signal_connect(target, "drag-enter", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(target, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(target, "drop", G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop* drop, double, double, gpointer) -> gboolean {
    const GdkDragAction action = taken_action(gdk_drop_get_actions(drop));
    gdk_drop_read_value_async(drop, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr, dropped,
                              new Read{&peer_of_xevents(), action});
    return TRUE;
  }), nullptr);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(target));
  if (!peer.drag_list.empty()) {
    GtkDragSource* source = gtk_drag_source_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(source), 0);
    gtk_drag_source_set_actions(source, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK));
    g_signal_connect(source, "prepare", G_CALLBACK(prepare_drag), nullptr);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
  }
  gtk_window_present(GTK_WINDOW(window));
  log_line(peer, "ready");
  while (g_list_model_get_n_items(gtk_window_get_toplevels()) > 0) g_main_context_iteration(nullptr, TRUE);
  return 0;
}
