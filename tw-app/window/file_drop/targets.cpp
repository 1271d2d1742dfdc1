#include "tw-app/window/file_drop/targets.hpp"

#include "tw-app/dialog/layer.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

GdkContentFormats* item_drop_formats() {
  GdkContentFormats* formats = gdk_content_formats_new_for_gtype(GDK_TYPE_FILE_LIST);
  return gdk_content_formats_union_deserialize_mime_types(formats);
}

std::optional<DropSpot> drop_target_spot(BrowserWindow&, DropTargetKind, GtkWidget*, double, double) {
  // No target reports its rows, places, crumbs or tabs yet: a drop finds no spot and is refused.
  return std::nullopt;
}

GdkDragAction drop_target_autoscroll(BrowserWindow& window, DropTargetKind kind, GdkDrop* drop, double x, double y) {
  if (!drop_target_spot(window, kind, nullptr, x, y)) return GdkDragAction(0);
  GdkDevice* device = gdk_drop_get_device(drop);
  return choose_drop_action(gdk_drop_get_actions(drop),
                            device != nullptr ? gdk_device_get_modifier_state(device) : GdkModifierType(0));
}

void drop_target_label(BrowserWindow&, DropTargetKind, const std::optional<std::string>&) {}

GdkDragAction choose_drop_action(GdkDragAction offered, GdkModifierType modifiers) {
  const bool shift = (modifiers & GDK_SHIFT_MASK) != 0;
  const bool control = (modifiers & GDK_CONTROL_MASK) != 0;
  GdkDragAction wanted = GDK_ACTION_COPY;
  if (shift && control) wanted = GDK_ACTION_LINK;
  else if (shift) wanted = GDK_ACTION_MOVE;
  if ((offered & wanted) != 0) return wanted;
  for (GdkDragAction each : {GDK_ACTION_COPY, GDK_ACTION_MOVE, GDK_ACTION_LINK})
    if ((offered & each) != 0) return each;
  return GdkDragAction(0);
}

DropRefusal drop_blocked_by_dialog(BrowserWindow& window) {
  if (window.file_operations_running()) return DropRefusal::OperationRunning;
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window.widget()));
  if (layer != nullptr && DialogLayer::of(layer).frame() != nullptr) return DropRefusal::DialogOpen;
  return DropRefusal::None;
}

std::string drop_refusal_text(DropRefusal refusal) {
  switch (refusal) {
    case DropRefusal::OperationRunning: return translate("Finish the current operation before dropping files.");
    case DropRefusal::DialogOpen:
      return translate("Close the dialog and finish the current operation before dropping files.");
    case DropRefusal::None: break;
  }
  return {};
}

void drop_task(BrowserWindow&, GdkDrop* drop, DropSpot, GdkDragAction) {
  // No copy is carried out yet: the drop ends with nothing done, so the source keeps its items.
  gdk_drop_finish(drop, GdkDragAction(0));
}

bool drag_may_start(BrowserWindow& window) {
  return !window.file_operations_running() && drop_blocked_by_dialog(window) == DropRefusal::None;
}

}  // namespace tw
