#include "tw-app/window/details_pane/contents.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/quick_preview/kinds.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-app/thumbnails/pdf_pages.hpp"
#include "tw-core/preview/document_converter.hpp"
#include "tw-core/preview/text_preview.hpp"

namespace tw {

namespace {

constexpr const char* kState = "tw-preview-contents";
constexpr const char* kNoPreview = "No preview available.";
constexpr guint kLoadDelayMs = 90;
constexpr std::uint32_t kPagesPerBatch = 4;
constexpr std::uint32_t kLastShownPage = 30;
constexpr std::uint64_t kMostShownPagePixels = 25'165'823;

struct State {
  PreviewContents::Widgets widgets{};
  std::optional<PreviewRequest> wanted;
  std::optional<PreviewRequest> current;
  std::uint64_t generation = 0;
  Ref<GCancellable> cancellable;
  guint timer = 0;
};

State& state_of(TwDetailsPane* pane) {
  auto* state = static_cast<State*>(g_object_get_data(G_OBJECT(pane), kState));
  if (state == nullptr) g_error("the preview contents are built in the pane's constructor");
  return *state;
}

// The pane when it still exists at the load's generation.
TwDetailsPane* live_pane(const WeakObject<TwDetailsPane>& weak, std::uint64_t generation, Ref<TwDetailsPane>& hold) {
  hold = weak.lock();
  if (!hold) return nullptr;
  return state_of(hold.get()).generation == generation ? hold.get() : nullptr;
}

void cancel_load(State& state) {
  if (state.timer != 0) {
    g_source_remove(state.timer);
    state.timer = 0;
  }
  if (state.cancellable) g_cancellable_cancel(state.cancellable.get());
  state.cancellable = {};
}

struct Loaded {
  std::optional<std::string> text;
  Ref<GdkTexture> picture;
};

// The width pictures are made for: the pane less its margins, in device pixels.
int content_width(TwDetailsPane* pane) { return std::max(gtk_widget_get_width(GTK_WIDGET(pane)) - 24, 238); }

struct Pages {
  std::vector<Ref<GdkTexture>> textures;
  bool failed = false;
};

// Pages first..last of the PDF; a renderer that gives nothing is asked once more.
Pages render_pages_task(const std::string& pdf, std::uint32_t first, std::uint32_t last, int width,
                        GCancellable* cancellable) {
  Pages pages;
  const std::optional<SandboxRunner>& runner = pdf_sandbox();
  if (!runner) {
    pages.failed = true;
    return pages;
  }
  auto rendered = render_pdf_pages(*runner, pdf, first, last, width, cancellable);
  if (!rendered && !g_cancellable_is_cancelled(cancellable))
    rendered = render_pdf_pages(*runner, pdf, first, last, width, cancellable);
  if (!rendered) {
    pages.failed = true;
    return pages;
  }
  for (const Ref<GdkPixbuf>& picture : *rendered)
    pages.textures.push_back(adopt(gdk_texture_new_for_pixbuf(picture.get())));
  return pages;
}

void load_page_batch(TwDetailsPane* pane, std::string pdf, std::uint32_t first, std::uint64_t shown_pixels,
                     std::uint64_t generation, std::optional<std::uint32_t> icon) {
  State& state = state_of(pane);
  const int scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(pane)), 1);
  const int width = content_width(pane) * scale;
  const std::uint32_t last = std::min(first + kPagesPerBatch - 1, kLastShownPage);
  WeakObject<TwDetailsPane> weak(pane);
  Ref<GCancellable> cancellable = state.cancellable;
  run_archive_task<Pages>(
      cancellable,
      [pdf, first, last, width, cancellable] {
        // The first batch checks the file again: it may have gone since it was chosen.
        if (first == 1) {
          struct stat st {};
          if (stat(pdf.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Pages{{}, true};
        }
        return render_pages_task(pdf, first, last, width, cancellable.get());
      },
      [weak, pdf, first, last, shown_pixels, generation, icon](Pages pages) {
        Ref<TwDetailsPane> hold;
        TwDetailsPane* p = live_pane(weak, generation, hold);
        if (p == nullptr) return;
        if (pages.textures.empty()) {
          if (first == 1) PreviewContents::show_message(p, kNoPreview, icon);
          return;
        }
        std::uint64_t pixels = shown_pixels;
        for (const Ref<GdkTexture>& page : pages.textures) {
          PreviewContents::add_document_page(p, page.get());
          pixels += std::uint64_t(gdk_texture_get_width(page.get())) * std::uint64_t(gdk_texture_get_height(page.get()));
        }
        if (pages.textures.size() == last - first + 1 && last < kLastShownPage && pixels <= kMostShownPagePixels)
          load_page_batch(p, pdf, last + 1, pixels, generation, icon);
      });
}

// A PDF's pages, or an office document's after its conversion.
void start_document_load(TwDetailsPane* pane, const PreviewRequest& request, std::uint64_t generation) {
  using K = PreviewRequest::Kind;
  const std::optional<std::uint32_t> icon =
      request.kind == K::Document ? std::optional<std::uint32_t>(request.icon) : std::nullopt;
  WeakObject<TwDetailsPane> weak(pane);
  Ref<GCancellable> cancellable = state_of(pane).cancellable;
  run_archive_task<std::optional<std::string>>(
      cancellable,
      [request, cancellable]() -> std::optional<std::string> {
        std::optional<std::string> path = preview_local_path_task(request.location, request.local_only);
        if (!path || request.kind == K::Pdf) return path;
        DocumentConverter* converter = DocumentConverter::shared();
        if (converter == nullptr) return std::nullopt;
        auto pdf = converter->convert(*path, false, cancellable.get());
        return pdf ? std::optional<std::string>(*pdf) : std::nullopt;
      },
      [weak, generation, icon](std::optional<std::string> pdf) {
        Ref<TwDetailsPane> hold;
        TwDetailsPane* p = live_pane(weak, generation, hold);
        if (p == nullptr) return;
        if (!pdf) {
          PreviewContents::show_message(p, kNoPreview, icon);
          return;
        }
        load_page_batch(p, *pdf, 1, 0, generation, icon);
      });
}

void start_load(TwDetailsPane* pane) {
  State& state = state_of(pane);
  state.timer = 0;
  if (!state.current) return;
  const PreviewRequest request = *state.current;
  const std::uint64_t generation = state.generation;
  WeakObject<TwDetailsPane> weak(pane);
  Ref<GCancellable> cancellable = state.cancellable;
  using K = PreviewRequest::Kind;
  if (request.kind == K::Pdf || request.kind == K::Document) {
    start_document_load(pane, request, generation);
    return;
  }
  const int scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(pane)), 1);
  const int size = content_width(pane) * scale;
  run_archive_task<Loaded>(
      cancellable,
      [request, size, cancellable] {
        Loaded loaded;
        std::optional<std::string> path = preview_local_path_task(request.location, request.local_only);
        if (!path || g_cancellable_is_cancelled(cancellable.get())) return loaded;
        if (request.kind == K::Picture) loaded.picture = decode_file_texture(*path, size, cancellable.get());
        else loaded.text = read_text_preview(*path, request.kind == K::RichText, cancellable.get());
        return loaded;
      },
      [weak, generation](Loaded loaded) {
        Ref<TwDetailsPane> hold;
        TwDetailsPane* p = live_pane(weak, generation, hold);
        if (p == nullptr) return;
        if (loaded.text) PreviewContents::show_text(p, *loaded.text);
        else if (loaded.picture) PreviewContents::show_picture(p, loaded.picture.get());
        else PreviewContents::show_message(p, kNoPreview);
      });
}

GtkWidget* page_box() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_hexpand(box, TRUE);
  gtk_widget_set_vexpand(box, TRUE);
  return box;
}

}  // namespace

GtkWidget* PreviewContents::build(TwDetailsPane* pane) {
  if (g_object_get_data(G_OBJECT(pane), kState) != nullptr) g_error("the contents are built once");
  auto* state = new State();
  Widgets& w = state->widgets;
  w.stack = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(w.stack), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(w.stack), TRUE);

  GtkWidget* message_page = page_box();
  gtk_widget_set_valign(message_page, GTK_ALIGN_CENTER);
  w.message_icon_room = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_halign(GTK_WIDGET(w.message_icon_room), GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(message_page), GTK_WIDGET(w.message_icon_room));
  w.message = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_wrap(w.message, TRUE);
  gtk_label_set_justify(w.message, GTK_JUSTIFY_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(w.message), "preview-message");
  gtk_box_append(GTK_BOX(message_page), GTK_WIDGET(w.message));
  gtk_stack_add_named(w.stack, message_page, "message");

  w.text = GTK_TEXT_VIEW(gtk_text_view_new());
  g_object_set(w.text, "editable", FALSE, "cursor-visible", FALSE, "monospace", TRUE, "wrap-mode", GTK_WRAP_WORD_CHAR,
               "left-margin", 12, "right-margin", 12, "top-margin", 12, "bottom-margin", 12, nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(w.text), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Preview").c_str(), -1);
  w.text_scroller = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_child(w.text_scroller, GTK_WIDGET(w.text));
  gtk_widget_set_vexpand(GTK_WIDGET(w.text_scroller), TRUE);
  gtk_stack_add_named(w.stack, GTK_WIDGET(w.text_scroller), "text");

  w.picture_room = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_widget_set_vexpand(GTK_WIDGET(w.picture_room), TRUE);
  gtk_stack_add_named(w.stack, GTK_WIDGET(w.picture_room), "picture");

  w.pdf_pages = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 12));
  w.pdf_scroller = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_policy(w.pdf_scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_child(w.pdf_scroller, GTK_WIDGET(w.pdf_pages));
  gtk_widget_set_vexpand(GTK_WIDGET(w.pdf_scroller), TRUE);
  gtk_stack_add_named(w.stack, GTK_WIDGET(w.pdf_scroller), "pdf");
  gtk_stack_set_visible_child_name(w.stack, "message");

  g_object_set_data_full(G_OBJECT(pane), kState, state, +[](gpointer data) {
    auto* s = static_cast<State*>(data);
    cancel_load(*s);
    delete s;
  });
  return GTK_WIDGET(w.stack);
}

const PreviewContents::Widgets& PreviewContents::widgets(TwDetailsPane* pane) { return state_of(pane).widgets; }

const std::optional<PreviewRequest>& PreviewContents::current_request(TwDetailsPane* pane) {
  return state_of(pane).current;
}

std::uint64_t PreviewContents::load_generation(TwDetailsPane* pane) { return state_of(pane).generation; }

void PreviewContents::show_request(TwDetailsPane* pane, std::optional<PreviewRequest> request) {
  State& state = state_of(pane);
  state.wanted = request;
  if (!request && !state.current) return;
  if (request && state.current && *state.current == *request) return;
  // No request ends the one still loading: its result must not appear.
  cancel_load(state);
  ++state.generation;
  state.current = request;
  while (GtkWidget* page = gtk_widget_get_first_child(GTK_WIDGET(state.widgets.pdf_pages)))
    gtk_box_remove(state.widgets.pdf_pages, page);
  if (!request) {
    show_message(pane, "");
    return;
  }
  using K = PreviewRequest::Kind;
  if (request->kind == K::Message) {
    show_message(pane, request->message);
    return;
  }
  if (request->kind == K::Details) {
    show_message(pane, "");
    return;
  }
  state.cancellable = adopt(g_cancellable_new());
  state.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kLoadDelayMs, +[](gpointer data) -> gboolean {
    start_load(TW_DETAILS_PANE(data));
    return G_SOURCE_REMOVE;
  }, pane, nullptr);
}

const std::optional<PreviewRequest>& PreviewContents::wanted_request(TwDetailsPane* pane) {
  return state_of(pane).wanted;
}

void PreviewContents::forget_request(TwDetailsPane* pane) {
  State& state = state_of(pane);
  cancel_load(state);
  ++state.generation;
  state.current.reset();
}

void PreviewContents::show_message(TwDetailsPane* pane, std::string_view text, std::optional<std::uint32_t> art) {
  const Widgets& w = widgets(pane);
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(w.message_icon_room)))
    gtk_box_remove(w.message_icon_room, child);
  if (art) {
    TwArtImage* image = ArtImage::create();
    ArtImage::set_art(image, *art, 96);
    gtk_box_append(w.message_icon_room, GTK_WIDGET(image));
  }
  gtk_label_set_text(w.message, text.empty() ? "" : translate(text).c_str());
  gtk_stack_set_visible_child_name(w.stack, "message");
}

void PreviewContents::show_text(TwDetailsPane* pane, const std::string& text) {
  const Widgets& w = widgets(pane);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(w.text);
  gtk_text_buffer_set_text(buffer, text.c_str(), static_cast<int>(text.size()));
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(buffer, &start);
  gtk_text_buffer_place_cursor(buffer, &start);
  gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(w.text_scroller), 0);
  gtk_stack_set_visible_child_name(w.stack, "text");
}

namespace {

// A picture that scales down to fit, may shrink and takes the width.
GtkWidget* fitting_picture(GdkTexture* texture, const char* css_class) {
  GtkWidget* picture = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
  gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_SCALE_DOWN);
  gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
  gtk_widget_set_hexpand(picture, TRUE);
  gtk_widget_add_css_class(picture, css_class);
  return picture;
}

}  // namespace

void PreviewContents::add_document_page(TwDetailsPane* pane, GdkTexture* texture) {
  const Widgets& w = widgets(pane);
  GtkWidget* page = fitting_picture(texture, "preview-page");
  const std::int64_t height = std::int64_t(content_width(pane)) * gdk_texture_get_height(texture) /
                              std::max(gdk_texture_get_width(texture), 1);
  gtk_widget_set_size_request(page, -1, int(std::clamp<std::int64_t>(height, 1, INT32_MAX)));
  gtk_box_append(w.pdf_pages, page);
  if (std::string_view(gtk_stack_get_visible_child_name(w.stack)) != "pdf") {
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(w.pdf_scroller), 0);
    gtk_stack_set_visible_child_name(w.stack, "pdf");
  }
}

void PreviewContents::show_picture(TwDetailsPane* pane, GdkTexture* texture) {
  const Widgets& w = widgets(pane);
  GtkWidget* picture = fitting_picture(texture, "preview-picture");
  gtk_widget_set_vexpand(picture, TRUE);
  for (auto side : {gtk_widget_set_margin_start, gtk_widget_set_margin_end, gtk_widget_set_margin_top,
                    gtk_widget_set_margin_bottom})
    side(picture, 12);
  gtk_accessible_update_property(GTK_ACCESSIBLE(picture), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Preview").c_str(), -1);
  gtk_scrolled_window_set_child(w.picture_room, picture);
  gtk_stack_set_visible_child_name(w.stack, "picture");
}

}  // namespace tw
