// Reading the clipboard back for a paste: the order of the file-list formats, the bounds on
// pictures, and owners that never finish answering.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/clipboard_read.hpp"
#include "tw-app/window/file_ops/paste.hpp"

// An owner that answers one MIME type a byte at a time, one every `interval_ms` (never with 0),
// to each reader, and never says it is done.
struct _TestDripContent {
  GdkContentProvider parent_instance;
  char* mime;
  guint interval_ms;
};
G_DECLARE_FINAL_TYPE(TestDripContent, test_drip_content, TEST, DRIP_CONTENT, GdkContentProvider)
G_DEFINE_FINAL_TYPE(TestDripContent, test_drip_content, GDK_TYPE_CONTENT_PROVIDER)

// One reader's drip; the task holds the owner.
struct Drip {
  GTask* task;
  GOutputStream* stream;
  guint interval_ms;
};

static GdkContentFormats* drip_ref_formats(GdkContentProvider* provider) {
  return gdk_content_formats_new(const_cast<const char**>(&TEST_DRIP_CONTENT(provider)->mime), 1);
}

static gboolean drip_once(gpointer data);

static void dripped(GObject* stream, GAsyncResult* result, gpointer data) {
  auto* drip = static_cast<Drip*>(data);
  if (g_output_stream_write_finish(G_OUTPUT_STREAM(stream), result, nullptr) > 0) {
    g_timeout_add(drip->interval_ms, drip_once, drip);
    return;
  }
  // The reader went away: the drip ends there.
  g_task_return_new_error(drip->task, G_IO_ERROR, G_IO_ERROR_CLOSED, "reader gone");
  g_object_unref(drip->task);
  g_object_unref(drip->stream);
  delete drip;
}

static gboolean drip_once(gpointer data) {
  auto* drip = static_cast<Drip*>(data);
  static const char kByte = 'x';
  g_output_stream_write_async(drip->stream, &kByte, 1, G_PRIORITY_DEFAULT, nullptr, dripped, drip);
  return G_SOURCE_REMOVE;
}

static void drip_write_async(GdkContentProvider* provider, const char*, GOutputStream* stream, int, GCancellable*,
                             GAsyncReadyCallback callback, gpointer data) {
  auto* self = TEST_DRIP_CONTENT(provider);
  // A silent owner keeps its task unanswered for good.
  auto* drip = new Drip{g_task_new(provider, nullptr, callback, data), G_OUTPUT_STREAM(g_object_ref(stream)),
                        self->interval_ms};
  if (drip->interval_ms > 0) g_timeout_add(drip->interval_ms, drip_once, drip);
}

static gboolean drip_write_finish(GdkContentProvider*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

static void drip_finalize(GObject* object) {
  g_free(TEST_DRIP_CONTENT(object)->mime);
  G_OBJECT_CLASS(test_drip_content_parent_class)->finalize(object);
}

static void test_drip_content_class_init(TestDripContentClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = drip_finalize;
  GDK_CONTENT_PROVIDER_CLASS(klass)->ref_formats = drip_ref_formats;
  GDK_CONTENT_PROVIDER_CLASS(klass)->write_mime_type_async = drip_write_async;
  GDK_CONTENT_PROVIDER_CLASS(klass)->write_mime_type_finish = drip_write_finish;
}

static void test_drip_content_init(TestDripContent*) {}

namespace tw {
namespace {

using Offer = std::vector<std::pair<std::string, std::string>>;  // MIME type, bytes

GdkContentProvider* bytes_content(const Offer& offer) {
  std::vector<GdkContentProvider*> parts;
  for (const auto& [mime, data] : offer) {
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    parts.push_back(gdk_content_provider_new_for_bytes(mime.c_str(), bytes));
    g_bytes_unref(bytes);
  }
  return gdk_content_provider_new_union(parts.data(), parts.size());
}

GdkContentProvider* drip_content(const char* mime, guint interval_ms) {
  auto* drip = TEST_DRIP_CONTENT(g_object_new(test_drip_content_get_type(), nullptr));
  drip->mime = g_strdup(mime);
  drip->interval_ms = interval_ms;
  return GDK_CONTENT_PROVIDER(drip);
}

// A PNG signature and header chunk claiming the size; no pixel data follows.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  out += std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
  out += std::string("\x08\x06\0\0\0", 5);
  out += std::string(4, '\0');  // the checksum is not what the size check reads
  return out;
}

std::string small_png() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 5, 4);
  gdk_pixbuf_fill(pixbuf, 0x8040c0ff);
  gchar* data = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "png", nullptr, nullptr));
  std::string out(data, size);
  g_free(data);
  g_object_unref(pixbuf);
  return out;
}

class ClipboardRead : public ActionHandlers {
 protected:
  void offer(TwBrowserWindow* window, GdkContentProvider* content) {
    gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(window)), content);
    g_object_unref(content);
  }
  // What a paste would read now.
  std::optional<ClipboardContent> read(TwBrowserWindow* window) {
    std::optional<ClipboardContent> out;
    read_clipboard_for_paste(BrowserWindow::of(window),
                             [&](BrowserWindow&, ClipboardContent content) { out = std::move(content); });
    EXPECT_TRUE(wait_until([&] { return out.has_value(); }, 20000));
    return out;
  }
  std::optional<ClipboardReadOutcome> read_format(TwBrowserWindow* window, const char* mime, ClipboardReadLimits limits) {
    std::optional<ClipboardReadOutcome> out;
    read_clipboard_format(gtk_widget_get_clipboard(GTK_WIDGET(window)), mime,
                          [&](ClipboardReadOutcome outcome) { out = std::move(outcome); }, limits);
    EXPECT_TRUE(wait_until([&] { return out.has_value(); }, 20000));
    return out;
  }
};

// The formats are tried in a fixed order; the first that gives a list wins, and empty or bad
// data goes on to the next.
TEST_F(ClipboardRead, TheFirstFormatThatGivesAListIsPasted) {
  TwBrowserWindow* window = open();
  const std::string own = R"({"mode":"copy","uris":["file:///tmp/own"],"token":"t1"})";
  struct Case {
    const char* name;
    Offer offer;
    std::vector<std::string> uris;
    ClipboardMode mode;
  };
  const Case cases[] = {
      {"own before GNOME",
       {{kGnomeCopiedFilesMime, "cut\nfile:///tmp/gnome"}, {kOwnClipboardMime, own}},
       {"file:///tmp/own"},
       ClipboardMode::Copy},
      {"bad own, empty GNOME, then the URI list",
       {{kOwnClipboardMime, "{not json"}, {kGnomeCopiedFilesMime, ""}, {kUriListMime, "file:///tmp/list\r\n"}},
       {"file:///tmp/list"},
       ClipboardMode::Copy},
      {"a URI list with KDE's cut mark",
       {{kUriListMime, "file:///tmp/a\r\nfile:///tmp/b\r\n"}, {kKdeCutSelectionMime, "1"}},
       {"file:///tmp/a", "file:///tmp/b"},
       ClipboardMode::Move},
      {"GNOME's cut", {{kGnomeCopiedFilesMime, "cut\nfile:///tmp/g"}}, {"file:///tmp/g"}, ClipboardMode::Move},
  };
  for (const Case& c : cases) {
    offer(window, bytes_content(c.offer));
    const auto content = read(window);
    ASSERT_TRUE(content.has_value()) << c.name;
    const auto* files = std::get_if<ClipboardPayload>(&*content);
    ASSERT_NE(files, nullptr) << c.name;
    EXPECT_EQ(files->uris, c.uris) << c.name;
    EXPECT_EQ(files->mode, c.mode) << c.name;
    EXPECT_EQ(clipboard_kind(BrowserWindow::of(window)), ClipboardContentKind::Files) << c.name;
  }
  // A cut dims its items; a copy dims none.
  EXPECT_EQ(window_cut_items(BrowserWindow::of(window)), (std::unordered_set<std::string>{"file:///tmp/g"}));
  offer(window, bytes_content({{kUriListMime, "file:///tmp/list\r\n"}}));
  (void)read(window);
  EXPECT_TRUE(window_cut_items(BrowserWindow::of(window)).empty());
}

// Pictures are taken in their own types up to 32 MiB each (exactly 32 MiB passes); a larger
// one is passed over for the next type, and when every one is too large Paste says so.
TEST_F(ClipboardRead, PicturesAreBoundedPerFormat) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string exact(kClipboardSizeLimit, 'p');
  const std::string over(kClipboardSizeLimit + 1, 'p');

  offer(window, bytes_content({{"image/png", exact}}));
  auto content = read(window);
  ASSERT_TRUE(content.has_value());
  const auto* picture = std::get_if<ClipboardPicture>(&*content);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->bytes.size(), kClipboardSizeLimit);
  EXPECT_EQ(picture->extension, "png");

  offer(window, bytes_content({{"image/png", over}, {"image/jpeg", "jpeg bytes"}}));
  content = read(window);
  ASSERT_TRUE(content.has_value());
  picture = std::get_if<ClipboardPicture>(&*content);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->bytes, "jpeg bytes");
  EXPECT_EQ(picture->extension, "jpg");

  offer(window, bytes_content({{"image/png", over}, {"image/gif", over}}));
  content = read(window);
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(std::holds_alternative<ClipboardPictureTooLarge>(*content));
  ASSERT_TRUE(wait_until([&] { return !g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::Paste))); }));
  EXPECT_EQ(FileCommandState::refusal_message(command_context(w), FileCommand::Paste),
            "The picture on the clipboard is too large to paste.");
}

// A picture in another type is decoded to be pasted as PNG, but only after its header shows a
// size within bounds: a header that claims 400 million pixels is refused before any decoding.
TEST_F(ClipboardRead, OtherPictureTypesAreCheckedBeforeDecoding) {
  TwBrowserWindow* window = open();
  offer(window, bytes_content({{"image/x-png", png_header(20000, 20000)}}));
  auto content = read(window);
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(std::holds_alternative<ClipboardPictureTooLarge>(*content));

  offer(window, bytes_content({{"image/x-png", small_png()}}));
  content = read(window);
  ASSERT_TRUE(content.has_value());
  const auto* picture = std::get_if<ClipboardPicture>(&*content);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->extension, "png");
  EXPECT_EQ(picture->bytes.substr(1, 3), "PNG");
}

// With pictures not pasted as files, a screenshot is nothing to paste.
TEST_F(ClipboardRead, PicturesAreNothingWhenNotPastedAsFiles) {
  TwBrowserWindow* window = open([](Preferences& p) { p.paste_pictures_as_files = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  offer(window, bytes_content({{"image/png", small_png()}}));
  const auto content = read(window);
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(std::holds_alternative<ClipboardNothing>(*content));
  EXPECT_EQ(FileCommandState::refusal_message(command_context(w), FileCommand::Paste), "Nothing to paste here.");
}

// Turning the option off while a picture is on the clipboard makes Paste follow at once.
TEST_F(ClipboardRead, PasteFollowsTheOptionForPictures) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  offer(window, bytes_content({{"image/png", small_png()}}));
  ASSERT_TRUE(wait_until([&] { return clipboard_kind(w) == ClipboardContentKind::Picture; }));
  PreferencesPatch patch;
  patch.paste_pictures_as_files = false;
  AppContext::of(w.context())
      .queue_settings_transaction([patch](Settings& s) -> SettingsResult {
        auto applied = Settings::apply_patch(s, patch);
        if (!applied) return std::unexpected(applied.error());
        return {};
      },
                                  window, {});
  EXPECT_TRUE(wait_until([&] { return clipboard_kind(w) == ClipboardContentKind::Nothing; }));
}

// An owner that sends a byte now and then, forever, cannot hold a read past its one deadline,
// however short the gaps between its bytes are.
TEST_F(ClipboardRead, ADrippingOwnerTimesOutOnceForTheWholeFormat) {
  TwBrowserWindow* window = open();
  offer(window, drip_content("text/uri-list", 100));
  const auto outcome = read_format(window, "text/uri-list", {std::chrono::milliseconds(1000), std::chrono::milliseconds(100)});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->status, ClipboardReadStatus::TimedOut);
}

// An owner that never answers ends the whole read with nothing to paste: no later format is
// read, and Paste is off.
TEST_F(ClipboardRead, ASilentOwnerEndsTheReadWithNothing) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  GdkContentProvider* parts[] = {drip_content(kOwnClipboardMime, 0),
                                 bytes_content({{kUriListMime, "file:///tmp/later\r\n"}})};
  offer(window, gdk_content_provider_new_union(parts, 2));
  const auto content = read(window);
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(std::holds_alternative<ClipboardNothing>(*content));
  EXPECT_EQ(clipboard_kind(w), ClipboardContentKind::Nothing);
}

}  // namespace
}  // namespace tw
