#include "tw-app/dialog/frame.hpp"

#include <new>

namespace {

// Per-instance state; GObject does not run C++ constructors, so init() places it.
struct FrameState {
  bool closed = false;
};

}  // namespace

struct _TwDialogFrame {
  GtkWidget parent_instance;
  tw::DialogFrameParts parts;  // plain pointers, filled by the template
  FrameState* state;
  alignas(FrameState) unsigned char storage[sizeof(FrameState)];
};

G_DEFINE_FINAL_TYPE(TwDialogFrame, tw_dialog_frame, GTK_TYPE_WIDGET)

enum { SIGNAL_CLOSED, N_SIGNALS };
static guint frame_signals[N_SIGNALS];

static void tw_dialog_frame_init(TwDialogFrame* self) {
  self->state = new (self->storage) FrameState();
  gtk_widget_init_template(GTK_WIDGET(self));
}

static void tw_dialog_frame_dispose(GObject* object) {
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_DIALOG_FRAME);
  G_OBJECT_CLASS(tw_dialog_frame_parent_class)->dispose(object);
}

static void tw_dialog_frame_finalize(GObject* object) {
  TW_DIALOG_FRAME(object)->state->~FrameState();
  G_OBJECT_CLASS(tw_dialog_frame_parent_class)->finalize(object);
}

static void tw_dialog_frame_class_init(TwDialogFrameClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  object_class->dispose = tw_dialog_frame_dispose;
  object_class->finalize = tw_dialog_frame_finalize;

  gtk_widget_class_set_css_name(widget_class, "tw-dialog-frame");
  gtk_widget_class_set_layout_manager_type(widget_class, GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_template_from_resource(widget_class,
                                              "/io/orvalend/Development/ui/dialog-frame.ui");
  constexpr auto base = offsetof(TwDialogFrame, parts);
#define TW_BIND(name)                                      \
  gtk_widget_class_bind_template_child_full(widget_class, #name, FALSE, \
      base + offsetof(tw::DialogFrameParts, name))
  TW_BIND(column);
  TW_BIND(title_label);
  TW_BIND(message_label);
  TW_BIND(message_icon);
  TW_BIND(scroller);
  TW_BIND(body);
  TW_BIND(error_label);
  TW_BIND(actions);
#undef TW_BIND

  frame_signals[SIGNAL_CLOSED] = g_signal_new("closed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
                                              0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace tw {

TwDialogFrame* dialog_frame_create() {
  return TW_DIALOG_FRAME(g_object_new(TW_TYPE_DIALOG_FRAME, nullptr));
}

const DialogFrameParts& dialog_frame_parts(TwDialogFrame* frame) {
  return frame->parts;
}

}  // namespace tw
