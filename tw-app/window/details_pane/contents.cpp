#include "tw-app/window/details_pane/contents.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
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
  GtkStack* pages = nullptr;  // the pane's own stack: "details" or "preview"
  std::optional<PreviewRequest> wanted;
  std::optional<PreviewRequest> current;
  std::uint64_t generation = 0;
  Ref<GCancellable> cancellable;
  guint timer = 0;
  int picture_height = 0;  // the content height the shown picture was decoded for
  int pages_width = 0;      // the device width the shown document pages were rendered at
  guint resize_idle = 0;
};

State& state_of(TwDetailsPane* pane) {
  auto* state = static_cast<State*>(g_object_get_data(G_OBJECT(pane), kState));
  if (state == nullptr) {
    // The contents come with the pane's parts, which are made when first asked for.
    (void)DetailsPane::parts(pane);
    state = static_cast<State*>(g_object_get_data(G_OBJECT(pane), kState));
  }
  if (state == nullptr) g_error("the preview contents are made with the pane's parts");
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

void drop_resize_idle(State& state) {
  if (state.resize_idle != 0) g_source_remove(state.resize_idle);
  state.resize_idle = 0;
}

struct Loaded {
  std::optional<std::string> text;
  Ref<GdkTexture> picture;
};

// The width pictures are made for: the pane less its margins, in device pixels.
// The width the pane asks for counts as well as the one it has: a pane not yet laid out, or
// about to widen, gets pages for the room it will show them in.
int content_width(TwDetailsPane* pane) {
  const int allocated = gtk_widget_get_width(GTK_WIDGET(pane));
  int requested = 0;
  if (const auto wanted = DetailsPane::wanted_width(pane)) requested = *wanted;
  else g_object_get(pane, "width-request", &requested, nullptr);
  int width = requested < 1 ? allocated : requested - 1;
  if (width < 3) width = 262;
  return std::max(std::max(width, allocated) - 24, 238);
}
// A tall pane shows a portrait picture at its height, so pictures are decoded for the longer side.
int content_height(TwDetailsPane* pane) {
  return std::max(gtk_widget_get_height(GTK_WIDGET(pane)) - 24, content_width(pane));
}

int device_scale(TwDetailsPane* pane) { return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(pane)), 1); }

// The shown contents were made for less room than the pane now has: a picture decoded for a
// lower pane, or document pages rendered for a narrower one, which would stay that small.
bool outgrown(TwDetailsPane* pane, const State& state) {
  if (!state.current) return false;
  switch (state.current->kind) {
    case PreviewRequest::Kind::Picture: return state.picture_height < content_height(pane);
    case PreviewRequest::Kind::Pdf:
    case PreviewRequest::Kind::Document:
      return state.pages_width > 0 && content_width(pane) * device_scale(pane) > state.pages_width;
    default: return false;
  }
}

struct Pages {
  std::vector<Ref<GdkTexture>> textures;
  bool failed = false;
};

// Pages first..last of the PDF. A converted document's pages come through its converter's
// sandbox, which is asked once more when it gives nothing; a PDF's come through the page runner,
// asked once: a PDF it cannot draw fails again the same way.
Pages render_pages_task(const std::string& pdf, std::uint32_t first, std::uint32_t last, int width, bool converted,
                        GCancellable* cancellable) {
  Pages pages;
  DocumentConverter* converter = converted ? DocumentConverter::shared() : nullptr;
  const std::optional<SandboxRunner>& page_runner = pdf_page_runner();
  const SandboxRunner* runner = converter != nullptr ? &converter->setup().runner
                                                      : (page_runner ? &*page_runner : nullptr);
  if (runner == nullptr) {
    pages.failed = true;
    return pages;
  }
  auto rendered = render_pdf_pages(*runner, pdf, first, last, width, cancellable);
  // Once more after a run that gave nothing: a renderer may fail or time out only now and then.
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

void show_no_preview(TwDetailsPane* pane, std::optional<std::uint32_t> icon) {
  if (icon) PreviewContents::show_message_with_icon(pane, kNoPreview, *icon);
  else PreviewContents::show_message(pane, kNoPreview);
}

// One batch of a document's pages, then the next while the document goes on and the shown pages
// stay within the budget. A converted document (one with an icon) keeps its first batch cached.
// Every batch is rendered at the width the first one was: pages of one document keep one size
// while the pane is resized under the load (a pane that grows loads them all again).
void load_document_pages(TwDetailsPane* pane, std::string pdf, std::uint32_t first, std::uint64_t shown_pixels,
                         std::uint64_t generation, std::optional<std::uint32_t> icon, int width) {
  State& state = state_of(pane);
  if (first == 1) state.pages_width = width;
  const std::uint32_t last = std::min(first + kPagesPerBatch - 1, kLastShownPage);
  WeakObject<TwDetailsPane> weak(pane);
  auto show = [weak, pdf, first, last, shown_pixels, generation, icon, width](Pages pages) {
    Ref<TwDetailsPane> hold;
    TwDetailsPane* p = live_pane(weak, generation, hold);
    if (p == nullptr) return;
    if (pages.textures.empty()) {
      if (first == 1) show_no_preview(p, icon);
      return;
    }
    std::uint64_t pixels = shown_pixels;
    for (const Ref<GdkTexture>& page : pages.textures) {
      run_guarded("the Preview pane", [&] { PreviewContents::add_preview_page(p, page.get()); });
      pixels += std::uint64_t(gdk_texture_get_width(page.get())) * std::uint64_t(gdk_texture_get_height(page.get()));
    }
    if (pages.textures.size() == last - first + 1 && last < kLastShownPage && pixels <= kMostShownPagePixels)
      load_document_pages(p, pdf, last + 1, pixels, generation, icon, width);
  };
  const bool cached_batch = first == 1 && icon.has_value();
  if (cached_batch) {
    if (auto pages = PageCache::shared().take(pdf, width)) {
      show(Pages{std::move(*pages), false});
      return;
    }
  }
  Ref<GCancellable> cancellable = state.cancellable;
  run_archive_task<Pages>(
      cancellable,
      [pdf, first, last, width, converted = icon.has_value(), cancellable] {
        // The first batch checks the file again: it may have gone since it was chosen.
        if (first == 1) {
          struct stat st {};
          if (stat(pdf.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Pages{{}, true};
        }
        return render_pages_task(pdf, first, last, width, converted, cancellable.get());
      },
      [pdf, width, cached_batch, show](Pages pages) {
        if (cached_batch && !pages.textures.empty()) PageCache::shared().store(pdf, width, pages.textures);
        show(std::move(pages));
      });
}

// A PDF's pages, or an office document's after its conversion.
void start_document_load(TwDetailsPane* pane, const PreviewRequest& request, std::uint64_t generation) {
  using K = PreviewRequest::Kind;
  const std::optional<std::uint32_t> icon =
      request.kind == K::Document ? std::optional<std::uint32_t>(request.icon) : std::nullopt;
  WeakObject<TwDetailsPane> weak(pane);
  Ref<GCancellable> cancellable = state_of(pane).cancellable;
  // The pages' width is the pane's when the load starts.
  const int width = content_width(pane) * device_scale(pane);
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
      [weak, generation, icon, width](std::optional<std::string> pdf) {
        Ref<TwDetailsPane> hold;
        TwDetailsPane* p = live_pane(weak, generation, hold);
        if (p == nullptr) return;
        if (!pdf) {
          show_no_preview(p, icon);
          return;
        }
        load_document_pages(p, *pdf, 1, 0, generation, icon, width);
      });
}

// The load of the request the 90 ms timer was armed for.
void load_details_preview(TwDetailsPane* pane) {
  State& state = state_of(pane);
  state.timer = 0;
  if (!state.current) return;
  const PreviewRequest request = *state.current;
  const std::uint64_t generation = state.generation;
  WeakObject<TwDetailsPane> weak(pane);
  Ref<GCancellable> cancellable = state.cancellable;
  using K = PreviewRequest::Kind;
  state.pages_width = 0;
  if (request.kind == K::Pdf || request.kind == K::Document) {
    start_document_load(pane, request, generation);
    return;
  }
  const int scale = device_scale(pane);
  const int height = content_height(pane);
  state.picture_height = request.kind == K::Picture ? height : 0;
  const int size = std::max(content_width(pane), height) * scale;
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
        run_guarded("the Preview pane", [&] {
          if (loaded.text) PreviewContents::show_preview_text(p, *loaded.text);
          else if (loaded.picture) PreviewContents::show_preview_picture(p, loaded.picture.get());
          else PreviewContents::show_message(p, kNoPreview);
        });
      });
}

gboolean preview_timer_fired(gpointer data) {
  load_details_preview(TW_DETAILS_PANE(data));
  return G_SOURCE_REMOVE;
}

void set_margins(GtkWidget* widget, int margin) {
  for (auto side : {gtk_widget_set_margin_start, gtk_widget_set_margin_end, gtk_widget_set_margin_top,
                    gtk_widget_set_margin_bottom})
    side(widget, margin);
}

}  // namespace

void PreviewContents::create(TwDetailsPane* pane, GtkStack* parent) {
  if (g_object_get_data(G_OBJECT(pane), kState) != nullptr) g_error("the contents are built once");
  auto* state = new State();
  Widgets& w = state->widgets;
  w.stack = GTK_STACK(gtk_stack_new());
  g_object_set(w.stack, "hhomogeneous", FALSE, "vhomogeneous", FALSE, "transition-type", GTK_STACK_TRANSITION_TYPE_NONE,
               nullptr);
  gtk_widget_set_hexpand(GTK_WIDGET(w.stack), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(w.stack), TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(w.stack), "preview-contents");
  g_object_set_data_full(G_OBJECT(pane), kState, state, +[](gpointer data) {
    auto* s = static_cast<State*>(data);
    cancel_load(*s);
    drop_resize_idle(*s);
    delete s;
  });
  state->pages = parent;
  gtk_stack_add_named(parent, GTK_WIDGET(w.stack), "preview");
}

namespace {

// The pages of the contents: most panes are never opened, so they are made when the pane first
// shows or a page is first asked for.
void build_pages(PreviewContents::Widgets& w) {
  GtkWidget* message_page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(message_page, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(message_page, GTK_ALIGN_CENTER);
  w.icon_box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_halign(GTK_WIDGET(w.icon_box), GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(message_page), GTK_WIDGET(w.icon_box));
  w.message_label = GTK_LABEL(gtk_label_new(""));
  gtk_widget_set_halign(GTK_WIDGET(w.message_label), GTK_ALIGN_CENTER);
  gtk_widget_set_valign(GTK_WIDGET(w.message_label), GTK_ALIGN_CENTER);
  gtk_label_set_justify(w.message_label, GTK_JUSTIFY_CENTER);
  gtk_label_set_wrap(w.message_label, TRUE);
  gtk_label_set_wrap_mode(w.message_label, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(w.message_label, 28);
  gtk_widget_add_css_class(GTK_WIDGET(w.message_label), "preview-message");
  gtk_box_append(GTK_BOX(message_page), GTK_WIDGET(w.message_label));
  gtk_stack_add_named(w.stack, message_page, "message");

  const std::string preview = translate("Preview");
  w.text_view = GTK_TEXT_VIEW(gtk_text_view_new());
  g_object_set(w.text_view, "editable", FALSE, "cursor-visible", FALSE, "monospace", TRUE, "wrap-mode",
               GTK_WRAP_WORD_CHAR, "left-margin", 6, "right-margin", 6, "top-margin", 6, "bottom-margin", 6, nullptr);
  gtk_widget_add_css_class(GTK_WIDGET(w.text_view), "preview-text");
  gtk_accessible_update_property(GTK_ACCESSIBLE(w.text_view), GTK_ACCESSIBLE_PROPERTY_LABEL, preview.c_str(), -1);
  w.text_scroller = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_policy(w.text_scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_child(w.text_scroller, GTK_WIDGET(w.text_view));
  gtk_widget_set_vexpand(GTK_WIDGET(w.text_scroller), TRUE);
  set_margins(GTK_WIDGET(w.text_scroller), 12);
  gtk_stack_add_named(w.stack, GTK_WIDGET(w.text_scroller), "text");

  // Scrollable without scroll bars: the picture fits the pane.
  w.picture_scroller = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_policy(w.picture_scroller, GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
  gtk_widget_set_hexpand(GTK_WIDGET(w.picture_scroller), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(w.picture_scroller), TRUE);
  gtk_stack_add_named(w.stack, GTK_WIDGET(w.picture_scroller), "picture");

  w.pages_box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 12));
  gtk_widget_set_margin_start(GTK_WIDGET(w.pages_box), 12);
  gtk_widget_set_margin_end(GTK_WIDGET(w.pages_box), 12);
  gtk_widget_add_css_class(GTK_WIDGET(w.pages_box), "preview-pages");
  gtk_accessible_update_property(GTK_ACCESSIBLE(w.pages_box), GTK_ACCESSIBLE_PROPERTY_LABEL, preview.c_str(), -1);
  w.pages_scroller = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_policy(w.pages_scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_child(w.pages_scroller, GTK_WIDGET(w.pages_box));
  gtk_widget_set_vexpand(GTK_WIDGET(w.pages_scroller), TRUE);
  // Above and below the pages, room outside the scroller: a page scrolled up is cut off clear of
  // the title over it, as the text is.
  gtk_widget_set_margin_top(GTK_WIDGET(w.pages_scroller), 12);
  gtk_widget_set_margin_bottom(GTK_WIDGET(w.pages_scroller), 12);
  gtk_stack_add_named(w.stack, GTK_WIDGET(w.pages_scroller), "pdf");
  gtk_stack_set_visible_child_name(w.stack, "message");
}

}  // namespace

const PreviewContents::Widgets& PreviewContents::widgets(TwDetailsPane* pane) {
  Widgets& w = state_of(pane).widgets;
  if (w.message_label == nullptr) build_pages(w);
  return w;
}

const std::optional<PreviewRequest>& PreviewContents::current_request(TwDetailsPane* pane) {
  return state_of(pane).current;
}

std::uint64_t PreviewContents::load_generation(TwDetailsPane* pane) { return state_of(pane).generation; }

void PreviewContents::show_request(TwDetailsPane* pane, std::optional<PreviewRequest> request) {
  State& state = state_of(pane);
  state.wanted = request;
  // A hidden pane loads nothing; showing it brings back the wanted request.
  if (!gtk_widget_get_visible(GTK_WIDGET(pane))) request.reset();
  // The details page holds the media player and the item's facts; a preview has its own page.
  gtk_stack_set_visible_child_name(state.pages,
                                   request && request->kind != PreviewRequest::Kind::Details ? "preview" : "details");
  if (!request && !state.current) return;
  if (request && state.current && *state.current == *request) return;
  // No request ends the one still loading: its result must not appear.
  cancel_load(state);
  ++state.generation;
  state.current = request;
  clear(pane);
  if (!request) return;
  using K = PreviewRequest::Kind;
  if (request->kind == K::Message) {
    show_message(pane, request->message);
    return;
  }
  if (request->kind == K::Details) return;
  state.cancellable = adopt(g_cancellable_new());
  state.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kLoadDelayMs, preview_timer_fired, pane, nullptr);
}

void PreviewContents::reload_on_resize(TwDetailsPane* pane) {
  State& state = state_of(pane);
  if (!outgrown(pane, state)) return;
  forget_request(pane);
  show_request(pane, state.wanted);
}

void PreviewContents::note_resized(TwDetailsPane* pane) {
  auto* state = static_cast<State*>(g_object_get_data(G_OBJECT(pane), kState));
  if (state == nullptr || state->resize_idle != 0 || state->timer != 0 || !outgrown(pane, *state)) return;
  // Not inside the allocation: the reload rebuilds the page.
  state->resize_idle = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        if (Ref<TwDetailsPane> p = static_cast<WeakObject<TwDetailsPane>*>(data)->lock()) {
          state_of(p.get()).resize_idle = 0;
          run_guarded("the Preview pane", [&] { reload_on_resize(p.get()); });
        }
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwDetailsPane>(pane), +[](gpointer data) { delete static_cast<WeakObject<TwDetailsPane>*>(data); });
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

void PreviewContents::clear(TwDetailsPane* pane) {
  const Widgets& w = widgets(pane);
  show_message(pane, "");
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(w.text_view), "", 0);
  gtk_scrolled_window_set_child(w.picture_scroller, nullptr);
  while (GtkWidget* page = gtk_widget_get_first_child(GTK_WIDGET(w.pages_box))) gtk_box_remove(w.pages_box, page);
}

void PreviewContents::show_message(TwDetailsPane* pane, std::string_view text) {
  const Widgets& w = widgets(pane);
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(w.icon_box))) gtk_box_remove(w.icon_box, child);
  gtk_label_set_text(w.message_label, text.empty() ? "" : translate(text).c_str());
  gtk_stack_set_visible_child_name(w.stack, "message");
}

void PreviewContents::show_message_with_icon(TwDetailsPane* pane, std::string_view text, std::uint32_t art) {
  show_message(pane, text);
  TwArtImage* image = ArtImage::create();
  ArtImage::set_art(image, art, 96);
  gtk_widget_add_css_class(GTK_WIDGET(image), "preview-message-icon");
  gtk_box_append(widgets(pane).icon_box, GTK_WIDGET(image));
}

void PreviewContents::show_preview_text(TwDetailsPane* pane, const std::string& text) {
  const Widgets& w = widgets(pane);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(w.text_view);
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

void PreviewContents::add_preview_page(TwDetailsPane* pane, GdkTexture* texture) {
  const Widgets& w = widgets(pane);
  GtkWidget* page = fitting_picture(texture, "preview-page");
  const std::int64_t height = std::int64_t(content_width(pane)) * gdk_texture_get_height(texture) /
                              std::max(gdk_texture_get_width(texture), 1);
  gtk_widget_set_size_request(page, -1, int(std::clamp<std::int64_t>(height, 1, INT32_MAX)));
  gtk_box_append(w.pages_box, page);
  if (std::string_view(gtk_stack_get_visible_child_name(w.stack)) != "pdf") {
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(w.pages_scroller), 0);
    gtk_stack_set_visible_child_name(w.stack, "pdf");
  }
}

void PreviewContents::show_preview_picture(TwDetailsPane* pane, GdkTexture* texture) {
  const Widgets& w = widgets(pane);
  GtkWidget* picture = fitting_picture(texture, "preview-picture");
  gtk_widget_set_vexpand(picture, TRUE);
  set_margins(picture, 12);
  gtk_accessible_update_property(GTK_ACCESSIBLE(picture), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Preview").c_str(), -1);
  gtk_scrolled_window_set_child(w.picture_scroller, picture);
  gtk_stack_set_visible_child_name(w.stack, "picture");
}

std::optional<std::vector<Ref<GdkTexture>>> PageCache::take(const std::string& path, int width) {
  auto it = std::ranges::find_if(entries_, [&](const Entry& e) { return e.width == width && e.path == path; });
  if (it == entries_.end()) return std::nullopt;
  std::rotate(it, it + 1, entries_.end());
  return entries_.back().pages;
}

void PageCache::store(const std::string& path, int width, std::vector<Ref<GdkTexture>> pages) {
  std::erase_if(entries_, [&](const Entry& e) { return e.width == width && e.path == path; });
  if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
  entries_.push_back({path, width, std::move(pages)});
}

PageCache& PageCache::shared() {
  // Main thread only: the pane is its one user.
  static PageCache cache;
  return cache;
}

}  // namespace tw
