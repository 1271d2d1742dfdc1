// The window's drop targets and place drags.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <filesystem>
#include <format>
#include <functional>
#include <fstream>

#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pages/pane_pages.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/window/sidebar/drop_spots.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/window/file_drop/action.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-app/window/file_drop/drag_icon.hpp"
#include "tw-app/window/file_drop/drop_hint.hpp"
#include "tw-app/window/file_drop/program_probe.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/wiring/drop_targets.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {
namespace {

// Exercises drag and drop from both ends, from what a drag offers and carries to what a drop over
// a spot does, refuses and shows as its hint. The first tests call plain decision functions
// through tables of cases, each row giving the input facts and the expected result. The later ones
// build real windows, and two of them drive a real pointer with xdotool. Some state is shared by
// the whole process, such as the drop read clock, the current item drag and the hint row of the
// newest drag icon, so tests that set the clock or the current drag put it back before they end.
constexpr auto kShift = GDK_SHIFT_MASK;
constexpr auto kControl = GDK_CONTROL_MASK;

// The offer is worked out from three facts: whether the place is known, the mouse button and the
// held modifiers. An unknown place settles the answer before the other two are looked at.
TEST(DropActions, PlaceDragsOfferActionsByButtonAndModifiers) {
  struct Case {
    bool known;
    guint button;
    GdkModifierType mods;
    GdkDragAction want;
  };
  // An unknown place gives a link alone, even with Shift held. In the known rows copy is present
  // throughout: button 3 adds ask, Shift adds move, Shift with Control adds link instead of move,
  // and Control alone adds nothing.
  const Case cases[] = {
      {false, 1, GdkModifierType(kShift), GDK_ACTION_LINK},
      {true, 3, GdkModifierType(0), GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_ASK)},
      {true, 1, GdkModifierType(0), GDK_ACTION_COPY},
      {true, 1, GdkModifierType(kControl), GDK_ACTION_COPY},
      {true, 1, GdkModifierType(kShift | kControl), GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK)},
      {true, 1, GdkModifierType(kShift), GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE)},
  };
  for (const Case& c : cases) EXPECT_EQ(place_drag_actions(c.known, c.button, c.mods), c.want) << c.button << " " << c.mods;
  // Buttons 1 and 3 are the primary and secondary buttons in GDK's numbering; the middle button,
  // 2, starts no place drag.
  EXPECT_TRUE(place_drag_button(1));
  EXPECT_TRUE(place_drag_button(3));
  EXPECT_FALSE(place_drag_button(2));
}

// Combines where the drag comes from, its button, the offered actions and the held keys into one
// code. The rows matter most where two facts disagree, since they fix which one wins.
TEST(DropActions, TheDropCodeFollowsSourceModifiersAndOfferedActions) {
  constexpr auto kAlt = GDK_ALT_MASK;
  const auto all = GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
  using C = DropActionCode;
  struct Case {
    const char* what;
    bool local;
    bool secondary;
    // The actions seen when the drag first appeared are kept apart from the current ones. An
    // external drag first seen with move alone is refused even though it now offers copy, move and
    // link.
    GdkDragAction first_seen;
    GdkDragAction current;
    GdkModifierType mods;
    // True for drags of drives. They link with or without Shift, but a secondary-button drag still
    // asks, so the button is weighed before this flag.
    bool roots;
    DropActionCode want;
  };
  // Modifiers are matched as an exact combination of Shift, Control and Alt: Shift moves and Alt
  // links, but Alt with Shift or Shift with Control copies. Bits outside that set, such as the
  // held mouse button, are dropped first, so Shift with GDK_BUTTON1_MASK still moves. When a
  // single action is offered it bounds the result, as in the copy-only row where Shift cannot turn
  // the drop into a move.
  const Case cases[] = {
      {"plain local drag", true, false, all, all, GdkModifierType(0), false, C::ByDefault},
      {"local Shift moves", true, false, all, all, GdkModifierType(kShift), false, C::Move},
      {"local Alt alone links", true, false, all, all, GdkModifierType(kAlt), false, C::Link},
      {"Alt with Shift copies", true, false, all, all, GdkModifierType(kAlt | kShift), false, C::Copy},
      {"local Shift with Control copies", true, false, all, all, GdkModifierType(kShift | kControl), false, C::Copy},
      {"other modifier bits are not compared", true, false, all, all, GdkModifierType(kShift | GDK_BUTTON1_MASK),
       false, C::Move},
      {"external drags copy whatever is held", false, false, all, all, GdkModifierType(kShift), false, C::Copy},
      {"external drag first seen without copy", false, false, GDK_ACTION_MOVE, all, GdkModifierType(0), false,
       C::Refuse},
      {"move only", true, false, GDK_ACTION_MOVE, GDK_ACTION_MOVE, GdkModifierType(0), false, C::Move},
      {"link only", false, false, all, GDK_ACTION_LINK, GdkModifierType(0), false, C::Link},
      {"local ask only", true, false, GDK_ACTION_ASK, GDK_ACTION_ASK, GdkModifierType(0), false, C::AskLocal},
      {"local ask only with Alt", true, false, GDK_ACTION_ASK, GDK_ACTION_ASK, GdkModifierType(kAlt), false, C::Link},
      {"external ask only", false, false, all, GDK_ACTION_ASK, GdkModifierType(0), false, C::AskExternal},
      {"secondary item drag asks whatever is held", true, true, all, all, GdkModifierType(kShift), false,
       C::AskLocal},
      {"secondary drag of drives still asks", true, true, all, all, GdkModifierType(0), true, C::AskLocal},
      {"drives link by default", true, false, all, all, GdkModifierType(0), true, C::Link},
      {"drives link with Shift", true, false, all, all, GdkModifierType(kShift), true, C::Link},
      {"nothing offered", true, false, all, GdkDragAction(0), GdkModifierType(0), false, C::Refuse},
      {"a local copy-only source is never moved", true, false, GDK_ACTION_COPY, GDK_ACTION_COPY, GdkModifierType(0),
       false, C::Copy},
      {"not even with Shift", true, false, GDK_ACTION_COPY, GDK_ACTION_COPY, GdkModifierType(kShift), false, C::Copy},
  };
  for (const Case& c : cases) {
    // The members are filled by position, so the order of the table's fields has to follow
    // DropFacts. Its seventh member is not given here and keeps its default.
    DropFacts facts{c.local, c.secondary, c.first_seen, c.current, c.mods, c.roots};
    EXPECT_EQ(choose_drop_action(facts), c.want) << c.what;
  }
  // A view's items offer copy alone to a plain drag, and a plain drop still moves them by default.
  DropFacts view{true, false, GDK_ACTION_COPY, GDK_ACTION_COPY, GdkModifierType(0), false, true};
  // These facts equal those of the copy-only row, which gives Copy, except for the seventh member.
  // That member alone changes the result to ByDefault.
  EXPECT_EQ(choose_drop_action(view), C::ByDefault);
}

// Checks the step after the code is chosen: turning it into the one GDK action reported to the
// drag source, limited to what that source offered.
TEST(DropActions, TheAnsweredActionFallsBackWithoutEverMoving) {
  using C = DropActionCode;
  struct Case {
    DropActionCode code;
    GdkDragAction offered;
    GdkDragAction want;
  };
  // Unlike the set in the test before, this one includes ask, so each code can get its own first
  // choice.
  const auto all = GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK);
  // With everything offered each code maps to its own action, and ByDefault is answered as copy.
  // When the wanted action is missing the answer falls back: AskExternal with copy and move on
  // offer gives copy, and Link with move and ask gives ask. Copy with move alone gives 0, because
  // answering move could let the source delete its files.
  const Case cases[] = {
      {C::ByDefault, all, GDK_ACTION_COPY},
      {C::Move, all, GDK_ACTION_MOVE},
      {C::Link, all, GDK_ACTION_LINK},
      {C::AskLocal, all, GDK_ACTION_ASK},
      {C::AskExternal, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE), GDK_ACTION_COPY},
      {C::Link, GdkDragAction(GDK_ACTION_MOVE | GDK_ACTION_ASK), GDK_ACTION_ASK},
      {C::Copy, GDK_ACTION_MOVE, GdkDragAction(0)},
      {C::Refuse, all, GdkDragAction(0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(answered_drag_action(c.code, c.offered), c.want) << int(c.code) << " " << c.offered;
}

// A text form of an item drag, read back from the drag's own content as GDK writes it for
// another program: a form given as bytes as it stands, a value through its serializer.
std::string plain_text_of(GdkContentProvider* content, const char* mime = "text/plain;charset=utf-8") {
  GOutputStream* out = g_memory_output_stream_new_resizable();
  // The callbacks are lambdas without captures, as a C callback needs, so the flag travels through
  // the user data pointer. It lives on this stack frame, which is why the function turns the main
  // loop until the flag is set and does not return earlier.
  bool done = false;
  GdkContentFormats* formats = gdk_content_provider_ref_formats(content);
  // Decides between the two roads. A MIME type the provider lists itself is written out directly;
  // otherwise the provider is asked for a string value, which GDK then serializes to the type.
  const bool as_bytes = gdk_content_formats_contain_mime_type(formats, mime);
  gdk_content_formats_unref(formats);
  GValue value = G_VALUE_INIT;
  if (as_bytes) {
    gdk_content_provider_write_mime_type_async(
        content, mime, out, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          EXPECT_TRUE(gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(source), result, nullptr));
          *static_cast<bool*>(data) = true;
        },
        &done);
  } else {
    g_value_init(&value, G_TYPE_STRING);
    EXPECT_TRUE(gdk_content_provider_get_value(content, &value, nullptr)) << mime;
    gdk_content_serialize_async(
        out, mime, &value, G_PRIORITY_DEFAULT, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          EXPECT_TRUE(gdk_content_serialize_finish(result, nullptr));
          *static_cast<bool*>(data) = true;
        },
        &done);
  }
  while (!done) g_main_context_iteration(nullptr, TRUE);
  // The value is initialised only on the serializer road. Unsetting a GValue that is still all
  // zero is an error in GLib, hence the check.
  if (G_IS_VALUE(&value)) g_value_unset(&value);
  // The stream is closed before its buffer is read, so nothing is left to be written. The buffer
  // still belongs to the stream, so the text is copied out before the last unref.
  g_output_stream_close(out, nullptr, nullptr);
  const auto* data = static_cast<const char*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(out)));
  // The length is passed explicitly because the buffer is not zero-terminated, and the pointer can
  // be null when nothing was written.
  std::string text(data != nullptr ? data : "", g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(out)));
  g_object_unref(out);
  return text;
}

TEST(ItemDragText, PathsGoOneALineAndControlCharactersGoAsEscapedFileUris) {
  // Builds a file URI from an absolute path, percent-encoding what needs it. GLib allocates the
  // result, so it is copied into a string and then freed.
  auto uri = [](const char* path) {
    gchar* u = g_filename_to_uri(path, nullptr, nullptr);
    std::string s = u;
    g_free(u);
    return s;
  };
  struct Case {
    std::vector<std::string> uris;
    std::string want;
  };
  // The text form holds one item a line, so a path with a newline in it would read as two items.
  // Such an item goes as its URI, where the newline, byte 0x0A, is %0A. The choice is made for
  // each item: in the third row the name with a carriage return is escaped while its neighbour
  // stays a plain path. The sftp address has no local path and goes unchanged.
  const Case cases[] = {
      {{uri("/tmp/a b.txt"), uri("/tmp/ü")}, "/tmp/a b.txt\n/tmp/ü"},
      {{uri("/tmp/two\nlines")}, "file:///tmp/two%0Alines"},
      {{uri("/tmp/back\rreturn"), uri("/tmp/plain")}, "file:///tmp/back%0Dreturn\n/tmp/plain"},
      {{uri("/tmp/\x1b[31mred")}, "file:///tmp/%1B%5B31mred"},
      {{"sftp://host/some%20file"}, "sftp://host/some%20file"},
  };
  for (const Case& c : cases) {
    GdkContentProvider* content = item_drag_formats(*drag_payload(c.uris));
    GdkContentFormats* formats = gdk_content_provider_ref_formats(content);
    // The file list type is what GTK programs ask for, so it has to be offered whatever the text
    // form looks like, including for the sftp address.
    EXPECT_TRUE(gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST));
    gdk_content_formats_unref(formats);
    EXPECT_EQ(plain_text_of(content), c.want);
    g_object_unref(content);
  }
}

namespace {

// Builds an entry with just the fields the drag rules look at. The directory flag is derived from
// the kind so the two cannot disagree, while being virtual is set separately, since recent items
// can be either. The recent target stays at its default unless one is given.
Entry drag_entry(std::string uri, EntryKind kind, bool is_virtual = false, const char* recent = nullptr) {
  Entry e;
  e.uri = std::move(uri);
  e.kind = kind;
  e.is_dir = kind == EntryKind::Directory;
  e.is_virtual = is_virtual;
  if (recent != nullptr) e.meta.recent_target = recent;
  return e;
}

}  // namespace

// Compares whole results, either the list of addresses or the reason for refusal, so a partly
// filtered selection would fail the test too.
TEST(ItemDragForms, OnlyFilesFoldersAndLinksOfLocalSharedOrBinPlacesDrag) {
  using R = std::expected<std::vector<std::string>, DragRefusal>;
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    R want;
  };
  const Case cases[] = {
      {"local kinds", {drag_entry("file:///a", EntryKind::Directory), drag_entry("file:///b", EntryKind::File),
                       drag_entry("file:///c", EntryKind::Symlink)},
       R({"file:///a", "file:///b", "file:///c"})},
      {"a share and the bin", {drag_entry("smb://nas/share/f", EntryKind::File), drag_entry("trash:///f", EntryKind::File)},
       R({"smb://nas/share/f", "trash:///f"})},
      {"a recent item drags what it points to",
       {drag_entry("recent:///abc", EntryKind::File, true, "file:///home/x.txt")}, R({"file:///home/x.txt"})},
      {"a recent folder is no target", {drag_entry("recent:///abc", EntryKind::Directory, true, "file:///home/d")},
       std::unexpected(DragRefusal::NotDraggable)},
      {"a recent folder GIO does not mark virtual drags the folder",
       {drag_entry("recent:///abd", EntryKind::Directory, false, "file:///home/d")}, R({"file:///home/d"})},
      {"a shortcut drags only as a recent item", {drag_entry("file:///a.lnk", EntryKind::Shortcut)},
       std::unexpected(DragRefusal::NotDraggable)},
      {"a recent shortcut", {drag_entry("recent:///abe", EntryKind::Shortcut, true, "file:///home/s.lnk")},
       R({"file:///home/s.lnk"})},
      {"an address twice goes once", {drag_entry("file:///a", EntryKind::File), drag_entry("file:///a", EntryKind::File)},
       R({"file:///a"})},
      {"sftp", {drag_entry("file:///a", EntryKind::File), drag_entry("sftp://host/f", EntryKind::File)},
       std::unexpected(DragRefusal::NotDraggable)},
      {"an archive member among files",
       {drag_entry("file:///a", EntryKind::File), drag_entry("tw-zip:file%3A%2F%2F%2Ftmp%2Ft.zip/m", EntryKind::File)},
       std::unexpected(DragRefusal::NotDraggable)},
      {"a bare server", {drag_entry("smb://nas", EntryKind::Directory)}, std::unexpected(DragRefusal::NotDraggable)},
      {"a virtual place", {drag_entry("file:///a", EntryKind::Directory, true)}, std::unexpected(DragRefusal::NotDraggable)},
      {"a device file", {drag_entry("file:///dev/null", EntryKind::Special)}, std::unexpected(DragRefusal::NotDraggable)},
      {"a folder in the bin's folder", {drag_entry("trash:///d/inner", EntryKind::File)},
       std::unexpected(DragRefusal::NotDraggable)},
      {"nothing", {}, std::unexpected(DragRefusal::Count)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(item_drag_addresses(c.entries), c.want);
  }
  // All 100,001 entries share one address and would shrink to a single item if duplicates were
  // dropped first. Expecting a refusal fixes the order: the count is checked before the duplicates
  // go.
  const std::vector<Entry> too_many(100'001, drag_entry("file:///a", EntryKind::File));
  EXPECT_EQ(item_drag_addresses(too_many), R(std::unexpected(DragRefusal::Count)));
  EXPECT_EQ(drag_refusal_text(DragRefusal::TooLarge), "This file selection is too large to drag.");
}

TEST(ItemDragForms, APayloadKeepsOrderCountsNetworkItemsAndHasABoundOfBytes) {
  // A local path with an escaped space, a share address and a plain path, with the share in the
  // middle so that a change of order would show.
  auto payload = drag_payload({"file:///tmp/a%20b", "smb://no-such-server.invalid/share/x", "file:///tmp/c"});
  ASSERT_TRUE(payload.has_value());
  // The text form decodes a local address to its path, so %20 becomes a space, while the URI list
  // below keeps the address encoded. The share has no local path here and appears as its address
  // in both.
  EXPECT_EQ(payload->text, "/tmp/a b\nsmb://no-such-server.invalid/share/x\n/tmp/c");
  EXPECT_EQ(payload->list_uris,
            (std::vector<std::string>{"file:///tmp/a%20b", "smb://no-such-server.invalid/share/x", "file:///tmp/c"}));
  EXPECT_EQ(payload->no_local_path_count, 1u);
  // An item without a local path uses its address for both string forms. The third member is true
  // for it, in keeping with the count of one above.
  EXPECT_EQ(drag_item_forms("smb://no-such-server.invalid/share/x"),
            (DragItemForms{"smb://no-such-server.invalid/share/x", "smb://no-such-server.invalid/share/x", true}));
  // Each local address counts three times, less the "file://" of its path: three addresses of
  // 11,184,813 bytes fill the bound exactly.
  const std::string long_name(11'184'813 - 8, 'n');
  std::vector<std::string> exact(3, "file:///" + long_name);
  // Changing the last letters makes the three addresses distinct without altering their length, so
  // the sum stays exactly on the bound.
  exact[1].back() = 'm';
  exact[2].back() = 'o';
  EXPECT_TRUE(drag_payload(exact).has_value());
  // One more byte in one address counts three times, which takes the total three bytes over the
  // bound.
  exact[2] += 'p';
  EXPECT_EQ(drag_payload(exact).error(), DragRefusal::TooLarge);
}

// Covers both audiences of a drag: drops inside this process, which read the program's own type,
// and other programs, which ask for a MIME type. The sftp address in the middle shows that an item
// without a local path is carried along.
TEST(ItemDragForms, ADragCarriesItsAddressesInEveryForm) {
  const std::vector<std::string> uris = {"file:///tmp/a%20b", "sftp://host/c", "file:///tmp/d"};
  GdkContentProvider* content = item_drag_formats(*drag_payload(uris));
  GdkContentFormats* formats = gdk_content_provider_ref_formats(content);
  EXPECT_TRUE(gdk_content_formats_contain_gtype(formats, dragged_items_get_type()));
  EXPECT_TRUE(gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST));
  gdk_content_formats_unref(formats);
  // The union takes over the reference passed to it and returns a new one, so a single unref
  // follows. It adds the MIME types GDK can serialize from the offered types, so a form is found
  // whether it is offered as bytes or through a serializer.
  formats = gdk_content_formats_union_serialize_mime_types(gdk_content_provider_ref_formats(content));
  for (const char* mime : {"text/uri-list", "text/plain;charset=utf-8", "application/x-kde4-urilist"})
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, mime)) << mime;
  gdk_content_formats_unref(formats);
  // In the process the addresses come back as they went, in order.
  GValue value = G_VALUE_INIT;
  g_value_init(&value, dragged_items_get_type());
  ASSERT_TRUE(gdk_content_provider_get_value(content, &value, nullptr));
  EXPECT_EQ(dragged_items_of(&value), uris);
  g_value_unset(&value);
  // The items are separated by CR and LF with none after the last, and the addresses stay
  // percent-encoded, unlike in the plain text form.
  EXPECT_EQ(plain_text_of(content, "application/x-kde4-urilist"), "file:///tmp/a%20b\r\nsftp://host/c\r\nfile:///tmp/d");
  g_object_unref(content);
}

// Another program's file list: every file's address as GIO writes it, whichever road it takes.
TEST(ItemDragForms, ADroppedFileListGivesEachAddressAsGioWritesIt) {
  // Holds a reference to each file for the whole test, because the expected addresses are read
  // from the same objects after the list is built.
  std::vector<Ref<GFile>> files;
  // The names mix characters that may stand in a URI with ones that must be escaped, and add a
  // newline, a byte that is not valid UTF-8, a doubled leading slash and a ".." step. Any shortcut
  // around GIO's own conversion has to agree with it on all of these.
  for (const char* path : {"/", "/tmp/plain-name_1.txt", "/tmp/dots.in.name~", "/tmp/with space", "/tmp/hash#q?",
                           "/tmp/per%cent", "/tmp/caf\xc3\xa9", "/tmp/bang!plus+at@", "/tmp/new\nline", "/tmp/bad\xff",
                           "//tmp/two-slashes", "/tmp/a/../b"})
    files.push_back(adopt(g_file_new_for_path(path)));
  for (const char* uri : {"smb://server/share/doc.odt", "trash:///item", "file://elsewhere/tmp/remote.txt"})
    files.push_back(adopt(g_file_new_for_uri(uri)));
  GSList* list = nullptr;
  // Walking backwards and prepending gives the list the order of the vector, without the walk to
  // the end that each append to a GSList costs.
  for (auto it = files.rbegin(); it != files.rend(); ++it) list = g_slist_prepend(list, it->get());
  GValue value = G_VALUE_INIT;
  g_value_init(&value, GDK_TYPE_FILE_LIST);
  // The new file list takes its own references, so the plain list can be freed right after. The
  // value owns the boxed list and frees it when it is unset.
  g_value_take_boxed(&value, gdk_file_list_new_from_list(list));
  g_slist_free(list);
  std::vector<std::string> expected;
  // The expected text comes from GIO and is not written out, so path clean-up such as that of
  // "/tmp/a/../b" is compared with what GIO itself does.
  for (const Ref<GFile>& file : files) expected.emplace_back(GLibPtr<char>{g_file_get_uri(file.get())}.get());
  EXPECT_EQ(dragged_items_of(&value), expected);
  g_value_unset(&value);
}

using DropTargets = WindowFixture;

// A dragged place offers more than a link only where it lies on a place the window knows: any
// local folder, but a share only while it is mounted.
TEST_F(DropTargets, APlaceDragOffersMoreThanALinkOnlyOnAKnownPlace) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  // The shares are not mounted, so both the share itself and a folder inside it count as unknown.
  // The root folder is known without being pinned or open.
  const struct {
    std::string address;
    bool known;
  } cases[] = {{uri_of(folder_), true}, {"file:///", true}, {"smb://nas.invalid/share", false},
               {"smb://nas.invalid/share/inner", false}};
  for (const auto& c : cases) EXPECT_EQ(lies_on_known_place(w, c.address), c.known) << c.address;
  gtk_window_destroy(GTK_WINDOW(window));
}

// The same through a real drag of sidebar rows: a pinned local folder is offered for a copy, a
// pinned share that is not mounted only for a link.
TEST_F(DropTargets, DraggingASidebarRowOffersWhatItsPlaceAllows) {
  // The drag needs real pointer events, which xdotool sends, so the test is skipped where it is
  // missing.
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::string share = "smb://nas.invalid/share";
  const std::string local = uri_of(folder_ / "pinned");
  std::filesystem::create_directories(folder_ / "pinned");
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  // The pins are made one after the other, waiting up to ten seconds for each, so the second never
  // starts while the first is still in progress.
  for (const std::string& address : {local, share}) {
    activate_text(window, "pin-location", address);
    ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser); }, 10000));
  }
  TwSidebar* sidebar = browser.parts().sidebar;
  GtkWidget* list = GTK_WIDGET(Sidebar::list(sidebar));
  GtkDragSource* source = nullptr;
  // The drag source has no accessor here, so it is looked up among the list's event controllers.
  // Both the model and each item come with a reference of their own, which adopt takes over; the
  // source pointer is only borrowed from the list widget, which keeps its controllers alive.
  Ref<GListModel> controllers = adopt(gtk_widget_observe_controllers(list));
  for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
    Ref<GObject> each = adopt(G_OBJECT(g_list_model_get_item(controllers.get(), i)));
    if (GTK_IS_DRAG_SOURCE(each.get())) source = GTK_DRAG_SOURCE(each.get());
  }
  ASSERT_NE(source, nullptr);
  // Relies on the sidebar keeping one list row for each entry in the same order, so an entry's
  // index is also its row's index. Gives null while the address has no row, which lets the caller
  // poll it.
  const auto row_of = [&](const std::string& address) -> GtkWidget* {
    const auto& entries = Sidebar::entries(sidebar);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (const std::string* a = entries[i].address(); a != nullptr && same_place(*a, address))
        return GTK_WIDGET(gtk_list_box_get_row_at_index(Sidebar::list(sidebar), int(i)));
    return nullptr;
  };
  // Both drags use the primary button with no keys held. The difference in the result comes from
  // the place alone.
  const struct {
    std::string address;
    GdkDragAction offered;
  } cases[] = {{local, GDK_ACTION_COPY}, {share, GDK_ACTION_LINK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    GtkWidget* row = nullptr;
    // The row is looked up again on each try, since a row found earlier may have been replaced
    // when the sidebar was refilled. It must also be mapped, or it would have no point on the
    // screen to press.
    ASSERT_TRUE(testing::wait_for([&] { return (row = row_of(c.address)) != nullptr && gtk_widget_get_mapped(row); }, 10000));
    // Clears the actions left by the previous drag. Without this a drag that never started could
    // pass on an old value; now the expected one can only come from this drag.
    gtk_drag_source_set_actions(source, GdkDragAction(0));
    ASSERT_TRUE(testing::drive(testing::drag_script(testing::screen_point(row, 30, gtk_widget_get_height(row) / 2.0),
                                                    testing::screen_point(GTK_WIDGET(browser.parts().status_bar), 20, 5), 1,
                                                    "", false)));
    // The actions set while the drag was being prepared remain on the source afterwards, so they
    // can be read once the pointer script has ended.
    EXPECT_EQ(gtk_drag_source_get_actions(source), c.offered);
    // The condition never holds, so this just keeps the main loop turning for 300 ms and lets one
    // drag settle before the next begins.
    testing::wait_for([] { return false; }, 300);
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// Tests the rule that picks the verb of the hint, apart from the naming of the spot. An empty
// result means that no label is shown.
TEST(DropHints, TheLabelKindFollowsTheCodeTheDestinationAndWhereTheItemsComeFrom) {
  using K = DragHintKind;
  using D = DropDestination::Kind;
  using C = DropActionCode;
  // Three sources to drop from: items sharing one known folder, items from the bin, and items with
  // the third flag set, for which a link drop shows no hint.
  const DraggedItemsFacts plain{"file:///home/u/src", false, false};
  const DraggedItemsFacts bin{std::nullopt, true, false};
  const DraggedItemsFacts copies{std::nullopt, false, true};
  struct Case {
    C code;
    D kind;
    std::string address;
    DraggedItemsFacts facts;
    std::optional<K> hint;
  };
  const Case cases[] = {
      // Asking drops say nothing; refusals never get here.
      {C::AskLocal, D::Folder, "file:///x", plain, std::nullopt},
      {C::AskExternal, D::Folder, "file:///x", plain, std::nullopt},
      {C::Copy, D::Folder, "file:///x", plain, K::Copy},
      {C::Move, D::Folder, "file:///x", plain, K::Move},
      {C::Link, D::Folder, "file:///x", plain, K::Link},
      {C::Link, D::Folder, "file:///x", copies, std::nullopt},
      // Into the folder they are in: a move does nothing, a copy still copies.
      {C::Move, D::Folder, "file:///home/u/src/", plain, std::nullopt},
      {C::Copy, D::Folder, "file:///home/u/src", plain, K::Copy},
      // Out of the bin is always a move (a restore).
      {C::Copy, D::Folder, "file:///x", bin, K::Move},
      {C::Copy, D::SidebarPlace, "", plain, K::Copy},
      {C::Move, D::SidebarPlace, "", plain, K::Move},
      {C::Link, D::SidebarPlace, "", plain, K::Link},
      {C::Link, D::SidebarPlace, "", bin, K::Move},
      // The bin takes items in whatever the keys say, and never its own.
      {C::Copy, D::RecycleBin, "", plain, K::Move},
      {C::Link, D::RecycleBin, "", plain, K::Move},
      {C::Copy, D::RecycleBin, "", bin, std::nullopt},
      {C::Copy, D::QuickAccessPin, "", plain, std::nullopt},
      {C::Copy, D::Program, "", plain, std::nullopt},
      {C::Move, D::NewTab, "", plain, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drop_label_kind(c.code, DropDestination{c.kind, c.address, std::nullopt}, c.facts), c.hint)
        << int(c.code) << " " << int(c.kind) << " " << c.address;
}

// A name comes back only when the text describes an application that can be started; an empty
// result covers both broken files and launchers that do not qualify.
TEST(ProgramDrops, ALauncherNamesItselfOnlyWhenItStartsAnApplication) {
  const std::string head = "[Desktop Entry]\n";
  // Each refused row spoils one requirement: Hidden set to true, a command of spaces only, a wrong
  // or absent type, no name, or a group other than the standard one. Hidden=maybe cannot be read
  // as a boolean and is passed over, so that launcher still gives its name.
  struct Case {
    std::string text;
    std::optional<std::string> name;
  } cases[] = {
      {head + "Type=Application\nExec=true %F\nName=Recorder\n", "Recorder"},
      {head + "Type=Application\nExec=true\nName=Recorder\nHidden=maybe\n", "Recorder"},  // not a boolean
      {head + "Type=Application\nExec=true\nName=Recorder\nHidden=true\n", std::nullopt},
      {head + "Type=Application\nExec=   \nName=Recorder\n", std::nullopt},
      {head + "Type=Link\nExec=true\nName=Recorder\n", std::nullopt},
      {head + "Exec=true\nName=Recorder\n", std::nullopt},
      {head + "Type=Application\nExec=true\n", std::nullopt},
      {"[Other]\nType=Application\nExec=true\nName=Recorder\n", std::nullopt},
      {"not a key file", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_launcher_name(c.text), c.name) << c.text;
}

// Real files: what runs is a program, a text script runs in a terminal, a launcher needs to be
// installed or runnable, and the rest is no program at all.
TEST(ProgramDrops, TheProbeTellsProgramsScriptsAndLaunchersFromOtherFiles) {
  namespace fs = std::filesystem;
  // The applications folder under the user's data directory is where a launcher counts as
  // installed. The other folder is a neutral place, so the same launcher text can be tried in
  // both.
  const fs::path apps = fs::path(g_get_user_data_dir()) / "applications";
  const fs::path here = fs::path(g_get_home_dir()) / "program-probe";
  fs::create_directories(apps);
  fs::create_directories(here);
  const std::string launcher = "[Desktop Entry]\nType=Application\nExec=true %F\nName=Recorder\n";
  // The temporary stream is closed at the end of its statement, so the text is on disk before the
  // permissions change. They are set in both cases, so a file left by an earlier run does not keep
  // its old execute bit.
  auto write = [](const fs::path& path, const std::string& text, bool runs) {
    std::ofstream(path) << text;
    fs::permissions(path, runs ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  };
  // The first two files hold the same script and differ only in the execute bit. The third has the
  // bit but no "#!" line, so neither sign makes a program on its own.
  write(here / "run.sh", "#!/bin/sh\necho hi\n", true);
  write(here / "still.sh", "#!/bin/sh\necho hi\n", false);
  write(here / "notes.txt", "just words\n", true);
  write(apps / "recorder.desktop", launcher, false);
  write(here / "loose.desktop", launcher, false);
  // This launcher is complete and runnable, so the padding of 70,000 bytes is the one thing that
  // can get it refused: the probe limits how large a launcher may be.
  write(here / "big.desktop", launcher + "Comment=" + std::string(70'000, 'x') + "\n", true);
  // Copies a real binary, permissions included, to have a file that is neither a script nor a
  // launcher but runs. A copy left by an earlier run is replaced, not reported as an error.
  fs::copy_file("/bin/true", here / "tool", fs::copy_options::overwrite_existing);
  // An empty kind means the file is no program. A launcher takes its name from the Name key, while
  // scripts and executables are called by their file name.
  struct Case {
    fs::path path;
    std::optional<DropProgramKind> kind;
    std::string name;
  } cases[] = {
      {here / "run.sh", DropProgramKind::Script, "run.sh"},
      {here / "still.sh", std::nullopt, ""},
      {here / "notes.txt", std::nullopt, ""},
      {here / "tool", DropProgramKind::Executable, "tool"},
      {apps / "recorder.desktop", DropProgramKind::Launcher, "Recorder"},
      {here / "loose.desktop", std::nullopt, ""},  // neither runnable nor installed
      {here / "big.desktop", std::nullopt, ""},
      {here / "missing", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::string uri = testing::uri_of(c.path);
    const std::optional<DropProgram> program = probe_drop_program(uri, c.path.filename().string());
    // Stops the test when one side has a program and the other does not, so that past the next
    // line both can be dereferenced.
    ASSERT_EQ(program.has_value(), c.kind.has_value()) << c.path;
    if (!program) continue;
    EXPECT_EQ(program->kind, *c.kind) << c.path;
    EXPECT_EQ(program->name, c.name) << c.path;
    EXPECT_EQ(program->address, uri);
  }
  fs::remove_all(here);
  // Only the launcher made here is removed, because the applications folder may hold others.
  fs::remove(apps / "recorder.desktop");
}

TEST(DropChecks, OnlyLocalAndShareItemsWithinTheBoundsAreCarriedOutEachOnce) {
  using V = std::vector<std::string>;
  // Covers the checks on a list before a drop is carried out: its size, the kind of each address,
  // and then the removal of repeats. One address of the wrong kind refuses the whole list.
  struct Case {
    V uris;
    std::expected<V, DropRefusal> want;
  } cases[] = {
      {{}, std::unexpected(DropRefusal::ItemCount)},
      {V(100'001, "file:///a"), std::unexpected(DropRefusal::ItemCount)},
      {{"file:///a", "https://example.com/x"}, std::unexpected(DropRefusal::NotFiles)},
      {{"file:///a", "no scheme here"}, std::unexpected(DropRefusal::NotFiles)},
      {{":///a"}, std::unexpected(DropRefusal::NotFiles)},
      {{"sftp://host/a"}, std::unexpected(DropRefusal::NotFiles)},
      // Each item once as file operations see it: the scheme's case makes no second item.
      {{"FILE:///a", "smb://nas/share/b", "file:///a", "FILE:///a"}, V{"file:///a", "smb://nas/share/b"}},
      // Normal and normalised items mixed keep the first of each in its place.
      {{"file:///b", "FILE:///a", "file:///b", "file:///a", "file:///c"}, V{"file:///b", "file:///a", "file:///c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(check_dropped_items(c.uris), c.want) << (c.uris.empty() ? "" : c.uris.back());
  // Exactly 100,000 addresses pass, and as they are all the same one item is left. One more is
  // refused in the table above, so the bound is on the items as dropped, not on those that remain.
  EXPECT_EQ(check_dropped_items(V(100'000, "file:///a")), V{"file:///a"});
  // A large drop of one folder's files, each twice and out of order, with one not normal.
  V many, once;
  // 7919 is a prime that does not divide 3000, so i × 7919 mod 3000 gives each number from 0 to
  // 2999 once, in scattered order: 0, 1919, 838 and so on.
  for (int i = 0; i < 3000; ++i) once.push_back(std::format("file:///drop/f{}.txt", i * 7919 % 3000));
  many = once;
  // The second copies come in reverse, so a result that kept the last of each pair would have a
  // different order from the expected one.
  for (int i = 2999; i >= 0; --i) many.push_back(once[std::size_t(i)]);
  // Normalises to the address of f7.txt, which is already in the list, so the 6001 addresses come
  // down to the first 3000 in their first order.
  many.push_back("file:///drop/./f7.txt");
  EXPECT_EQ(check_dropped_items(many), once);
  EXPECT_EQ(drop_refusal_text(DropRefusal::NotFiles), "Drop files or folders, rather than links or text.");
  EXPECT_EQ(drop_refusal_text(DropRefusal::ItemCount), "Select between 1 and 100,000 items.");
}

namespace {

// A clock whose timers fire when the test says so.
struct StepClock : DropReadClock {
  struct Timer {
    guint id;
    guint ms;
    GSourceOnceFunc expire;
    gpointer data;
  };
  // The pending timers in the order they were armed. Tests read it directly to see how many are
  // waiting and for how long.
  std::vector<Timer> armed;
  // Starts at 1 because 0 is not a valid source id in GLib and may stand for no timer.
  guint next = 1;
  // Records the delay without measuring any time; a timer fires only through pass_all, however
  // long the test takes.
  guint arm(guint ms, GSourceOnceFunc expire, gpointer data) override {
    armed.push_back({next, ms, expire, data});
    return next++;
  }
  void disarm(guint timer) override { std::erase_if(armed, [&](const Timer& t) { return t.id == timer; }); }
  // Fires each pending timer regardless of its delay. The list is moved out first, because a
  // callback may arm or disarm timers and would otherwise change the vector being walked; one
  // armed during the pass waits for the next.
  void pass_all() {
    std::vector<Timer> due = std::move(armed);
    // A vector that has been moved from is valid but its content is unspecified, so it is emptied
    // explicitly.
    armed.clear();
    for (const Timer& t : due) t.expire(t.data);
  }
};

}  // namespace

// A file list from a program that never finishes writing it is read as GDK reads one (the
// "text/uri-list" deserializer on the program's pipe) until the ten seconds pass.
TEST(DropReads, AFileListThatNeverEndsIsGivenUpWhenTheLimitPasses) {
  StepClock clock;
  // The clock is process-wide and has to be in place before a limit is created, since creating the
  // limit arms its timer.
  set_drop_read_clock(&clock);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The stream owns the read end and closes it when it goes. The write end stays with the test and
  // plays the part of the program that never finishes.
  GInputStream* in = g_unix_input_stream_new(fds[0], TRUE);
  ASSERT_EQ(write(fds[1], "file:///tmp/a\r\n", 15), 15);  // a start, and then nothing more
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  // Held by pointer so the test can choose when it ends, which has to be after the read it guards.
  auto limit = std::make_unique<DropReadLimit>(cancellable.get());
  ASSERT_EQ(clock.armed.size(), 1u);
  EXPECT_EQ(clock.armed[0].ms, 10'000u);
  // Success starts as true, so the check for false below can only pass if the callback has stored
  // a failure.
  struct Read {
    bool done = false;
    bool ok = true;
    GError* error = nullptr;
  } read;
  // The deserializer gets the same cancellable as the limit, which is the one link between them.
  // The callback writes into a local of this test, so the test waits for it before going on.
  gdk_content_deserialize_async(
      in, "text/uri-list", GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<Read*>(data);
        GValue value = G_VALUE_INIT;
        r->ok = gdk_content_deserialize_finish(result, &value, &r->error);
        // The value is filled only by a read that succeeded, so it may still be uninitialised
        // here.
        if (G_IS_VALUE(&value)) g_value_unset(&value);
        r->done = true;
      },
      &read);
  // The program keeps its pipe open: the read stays pending for as long as the loop turns.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  // The loop above turned without blocking, for at most 100 rounds and until nothing was ready.
  // One complete line has arrived by then, but a URI list ends only with the end of the stream.
  EXPECT_FALSE(read.done);
  // Stands for the ten seconds passing: the limit's timer fires and cancels the read. Its callback
  // runs from the main loop, hence the wait that follows.
  clock.pass_all();
  ASSERT_TRUE(testing::wait_for([&] { return read.done; }, 10000));
  EXPECT_FALSE(read.ok);
  // The error code shows that the read ended by cancellation and not through bad data or a broken
  // pipe.
  EXPECT_TRUE(g_error_matches(read.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) << (read.error ? read.error->message : "");
  g_clear_error(&read.error);
  limit.reset();
  // A read that ends in time takes its limit away with it.
  Ref<GCancellable> quick = adopt(g_cancellable_new());
  { DropReadLimit in_time(quick.get()); EXPECT_EQ(clock.armed.size(), 1u); }
  // Leaving the block destroyed the limit and took its timer off the clock. The cancellable must
  // stay untouched, or a read that had finished in time would look cancelled.
  EXPECT_TRUE(clock.armed.empty());
  EXPECT_FALSE(g_cancellable_is_cancelled(quick.get()));
  // The clock is a local variable, so the process-wide pointer to it is cleared before it goes out
  // of scope.
  set_drop_read_clock(nullptr);
  // Closed only now, because closing it earlier would have given the reader an end of file and let
  // the read finish by itself.
  close(fds[1]);
  g_object_unref(in);
}

TEST(DropHints, FactsOfTheDraggedItems) {
  // A source folder is given only when all the items share one parent; two parents, or no items,
  // leave it empty.
  EXPECT_EQ(dragged_items_facts_of({"file:///a/b/one", "file:///a/b/two"}).source_folder, "file:///a/b");
  EXPECT_EQ(dragged_items_facts_of({"file:///a/b/one", "file:///a/c/two"}).source_folder, std::nullopt);
  EXPECT_EQ(dragged_items_facts_of({}).source_folder, std::nullopt);
  // One item from the top of the bin is enough, even among local files, while an item inside a
  // binned folder does not count.
  EXPECT_TRUE(dragged_items_facts_of({"file:///a/one", "trash:///gone.txt"}).from_recycle_bin);
  EXPECT_FALSE(dragged_items_facts_of({"trash:///folder/inside.txt"}).from_recycle_bin);
}

TEST(DropHints, AutoscrollSpeedGrowsTowardsEitherEdge) {
  struct Case {
    double y, height, speed;
  };
  // The band is 40 pixels deep at each edge and the speed grows evenly to 24 at the edge: at y =
  // 39 it is −24 × 1/40 = −0.6, and at 161 of 200 it is 1 pixel into the lower band, so 0.6.
  // Outside the list it stays at 24. The height must be more than the two bands together, so 80
  // gives nothing and 81 scrolls.
  const Case cases[] = {
      {0, 80, 0},        {79, 80, 0},          // too small a list never scrolls
      {0, 81, -24},      {40, 200, 0},         // the band's inner edge is still
      {39, 200, -0.6},   {-30, 200, -24},      // above the edge at full speed
      {100, 200, 0},     {161, 200, 0.6},      {200, 200, 24}, {260, 200, 24},
  };
  for (const Case& c : cases) EXPECT_NEAR(autoscroll_speed(c.y, c.height), c.speed, 1e-9) << c.y << " in " << c.height;
}

// Checks the spoken label, the hint's wording and then the widgets themselves, whose hint row is
// shared by the process and moves to the newest icon.
TEST(DragIcon, TheIconCountsSeveralItemsAndItsHintRowShowsWhatADropDoes) {
  EXPECT_EQ(drag_icon_label(std::vector<std::string>{"file:///tmp/notes%20today.txt"}), "Dragging notes today.txt");
  // The expected number goes through the same digit grouping as the icon, so the test holds under
  // any locale's separator.
  EXPECT_EQ(drag_icon_label(std::vector<std::string>(1234, "file:///tmp/x")),
            "Dragging " + group_digits(number_style(), 1234) + " items");
  EXPECT_EQ(drag_hint_text({"Music", DragHintKind::Move}), "Move to Music");
  EXPECT_EQ(drag_hint_text({"Music", DragHintKind::Copy}), "Copy to Music");
  EXPECT_EQ(drag_hint_text({"Music", DragHintKind::Link}), "Create link in Music");

  // Finds the count by its position, as the last child of the icon's first child. When that widget
  // is not a label there is no count, which is reported as empty text.
  auto count_of = [](GtkWidget* icon) -> std::string {
    GtkWidget* top = gtk_widget_get_first_child(icon);
    GtkWidget* last = gtk_widget_get_last_child(top);
    return GTK_IS_LABEL(last) ? gtk_label_get_text(GTK_LABEL(last)) : "";
  };
  // A new widget has a floating reference. Sinking it gives the test a reference of its own, so
  // the icon lives without a parent until it is released below.
  GtkWidget* one = g_object_ref_sink(new_drag_icon(7, 1));
  EXPECT_EQ(count_of(one), "") << "one item shows no count";
  GtkWidget* many = g_object_ref_sink(new_drag_icon(7, 1234));
  EXPECT_EQ(count_of(many), group_digits(number_style(), 1234));
  EXPECT_TRUE(gtk_widget_has_css_class(many, "drag-icon"));
  // The newest icon owns the hint; it starts hidden and keeps its text when hidden again.
  ASSERT_EQ(gtk_widget_get_parent(drag_hint_row()), many);
  EXPECT_FALSE(gtk_widget_get_visible(drag_hint_row()));
  set_drag_hint(DragHint{"Music", DragHintKind::Copy});
  EXPECT_TRUE(gtk_widget_get_visible(drag_hint_row()));
  EXPECT_STREQ(gtk_label_get_text(drag_hint_label()), "Copy to Music");
  set_drag_hint(std::nullopt);
  EXPECT_FALSE(gtk_widget_get_visible(drag_hint_row()));
  EXPECT_STREQ(gtk_label_get_text(drag_hint_label()), "Copy to Music");
  // Drops the last reference while the older icon is still alive, which shows that the hint row
  // belonged to this icon and does not go back to the other.
  g_object_unref(many);
  EXPECT_EQ(drag_hint_row(), nullptr) << "the row goes with its icon";
  set_drag_hint(DragHint{"Music", DragHintKind::Move});  // no icon: nothing happens
  g_object_unref(one);
}

// The window scrolls one list at a time, changing the speed in place while the pointer stays
// in the band, and stops outside it.
// The hint names the spot as the window shows it and the action code only where the target
// lets it choose: the bin always takes items in, a drive takes a plain drag as a copy. Real
// drags with keys held are in the item drag tests.
TEST_F(DropTargets, TheHintNamesTheSpotAndTheActionWhereTheTargetLetsItChoose) {
  AppContext& context = build();
  BrowserWindow& browser = BrowserWindow::of(context.new_window(app_, std::nullopt));
  using C = DropActionCode;
  using K = DragHintKind;
  // One spot of each kind, with only the fields that make it that kind set. The folder and the
  // sidebar place share a destination, so any difference in their hints comes from the sidebar
  // name.
  DropSpot folder;
  folder.destination = "file:///tmp/box";
  DropSpot bin;
  bin.destination = "trash:///";
  bin.recycle_bin = true;
  DropSpot drive;
  drive.volume = "volume-1";
  drive.sidebar_name = "USB Stick";
  DropSpot place;  // a sidebar row names its place its own way
  place.destination = "file:///tmp/box";
  place.sidebar_name = "My Box";
  DropSpot pin;
  pin.pin = std::optional<std::string>();
  DropSpot tab;
  tab.new_tab = true;
  // The title is asked from the window's own naming function, because the hint has to match what
  // the window shows. The check that follows keeps the bin rows from comparing empty names.
  const std::string bin_title = location_home_title(location_environment(browser), "trash:///");
  ASSERT_FALSE(bin_title.empty());
  const std::vector<std::string> plain{"file:///tmp/src/a.txt"}, from_bin{"trash:///a.txt"};
  struct Case {
    const char* what;
    // The spots and address lists are held by reference, so they must be declared before the table
    // and outlive it.
    const DropSpot& spot;
    C code;
    const std::vector<std::string>& dragged;
    std::optional<DragHint> hint;
  };
  // ByDefault is settled by the spot: a move on the bin, a copy on a drive. A drive otherwise
  // follows the keys, but items from the bin show a move there even with Copy. A folder is named
  // by the last part of its path, "box", and the sidebar place by its own "My Box".
  const Case cases[] = {
      {"a folder copy", folder, C::Copy, plain, DragHint{"box", K::Copy}},
      {"a folder link", folder, C::Link, plain, DragHint{"box", K::Link}},
      {"the bin, copy keys", bin, C::Copy, plain, DragHint{bin_title, K::Move}},
      {"the bin, link keys", bin, C::Link, plain, DragHint{bin_title, K::Move}},
      {"the bin, plain drag", bin, C::ByDefault, plain, DragHint{bin_title, K::Move}},
      {"the bin's own items", bin, C::Move, from_bin, std::nullopt},
      {"a drive, plain drag", drive, C::ByDefault, plain, DragHint{"USB Stick", K::Copy}},
      {"a drive, move keys", drive, C::Move, plain, DragHint{"USB Stick", K::Move}},
      {"a drive, link keys", drive, C::Link, plain, DragHint{"USB Stick", K::Link}},
      {"a drive, bin items", drive, C::Copy, from_bin, DragHint{"USB Stick", K::Move}},
      {"a drive, asking", drive, C::AskLocal, plain, std::nullopt},
      {"a sidebar place", place, C::Copy, plain, DragHint{"My Box", K::Copy}},
      {"a sidebar place, bin items", place, C::ByDefault, from_bin, DragHint{"My Box", K::Move}},
      {"a pin position", pin, C::Copy, plain, std::nullopt},
      {"a new tab", tab, C::Copy, plain, std::nullopt},
  };
  for (const Case& c : cases) {
    // The dragged items are not passed to the hint functions; they are read from this shared
    // record, so each row fills it before asking.
    CurrentItemDrag& drag = current_item_drag();
    drag.dragged_uris = {c.dragged.begin(), c.dragged.end()};
    // The number goes up with each change to the list, so the new items are told apart from those
    // of the row before.
    ++drag.generation;
    std::optional<DragHint> hint;
    // A spot without a name to show gives no hint at all, and the action code is then not looked
    // at.
    if (const std::optional<std::string> name = drop_hint_place(browser, c.spot))
      hint = drop_hint_content(browser, DropHover{*name, drop_destination_of_spot(c.spot), {}, c.code});
    EXPECT_EQ(hint, c.hint) << c.what << ": " << (hint ? drag_hint_text(*hint) : "no hint");
  }
  // The record outlives the test, so it is emptied and marked as changed for whatever runs next in
  // the process.
  current_item_drag().dragged_uris.clear();
  ++current_item_drag().generation;
}

TEST_F(DropTargets, AutoscrollRunsOneTimerPerWindowAndStopsOutsideTheBand) {
  AppContext& context = build();
  BrowserWindow& browser = BrowserWindow::of(context.new_window(app_, std::nullopt));
  // The scroller sits in a plain window of its own, so nothing in the browser's lists affects its
  // size. The browser only lends the state of the running scroll. The content is ten times the
  // window's height, which leaves room to move.
  GtkWidget* holder = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(holder), 200, 300);
  GtkWidget* scroller = gtk_scrolled_window_new();
  GtkWidget* tall = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(tall, 100, 3000);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), tall);
  gtk_window_set_child(GTK_WINDOW(holder), scroller);
  gtk_window_present(GTK_WINDOW(holder));
  // A widget has no height until it is laid out. More than 200 pixels also keeps the two 40-pixel
  // bands well apart, so the middle lies in neither.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(scroller) > 200; }, 5000));
  const double h = gtk_widget_get_height(scroller);
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
  // Nothing is scrolled yet, so the same y holds in the child and in the scroller. The step has to
  // find the scroller from the child and convert the point.
  autoscroll_step(browser, tall, h - 1);  // the child's point lies in the scroller's band
  ASSERT_EQ(autoscroll_scroller(browser), GTK_SCROLLED_WINDOW(scroller));
  // The point is 1 pixel above the lower edge, so 39 pixels into the band: 24 × 39/40 = 23.4.
  EXPECT_NEAR(*autoscroll_current_speed(browser), 24 * 39.0 / 40, 1e-9);
  EXPECT_TRUE(testing::wait_for([&] { return gtk_adjustment_get_value(adjustment) > 50; }, 5000))
      << "it goes on without further motion";
  // The scroller itself is passed this time, since the child's coordinates have shifted with the
  // scrolling. 5 pixels from the top is 35 into the band, giving −24 × 35/40 = −21 without leaving
  // the band state in between.
  autoscroll_step(browser, scroller, 5);
  EXPECT_NEAR(*autoscroll_current_speed(browser), -24 * 35.0 / 40, 1e-9);
  autoscroll_step(browser, scroller, h / 2);
  EXPECT_EQ(autoscroll_scroller(browser), nullptr);
  // The position is taken after the stop and compared 200 ms later, so a timer that was still
  // running would show as a change.
  const double still = gtk_adjustment_get_value(adjustment);
  testing::wait_for([] { return false; }, 200);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment), still);
  // Starts the scroll again so that ending the hover has something to stop; this is the road taken
  // when a drag leaves or drops while in the band.
  autoscroll_step(browser, scroller, 1);
  end_drop_hover(browser);
  EXPECT_EQ(autoscroll_scroller(browser), nullptr);
  gtk_window_destroy(GTK_WINDOW(holder));
}

TEST_F(DropTargets, ARunningOperationRefusesDropsWithItsSentence) {
  AppContext& context = build();
  BrowserWindow& browser = BrowserWindow::of(context.new_window(app_, std::nullopt));
  EXPECT_EQ(drop_blocked_by_dialog(browser), DropRefusal::None);
  EXPECT_TRUE(drag_may_start(browser));
  // Starts a copy that stays unfinished until it is released, which gives a running operation for
  // as long as the checks need it.
  ASSERT_TRUE(testing::start_held_copy(browser, folder_));
  EXPECT_EQ(drop_blocked_by_dialog(browser), DropRefusal::OperationRunning);
  EXPECT_EQ(drop_refusal_text(DropRefusal::OperationRunning), "Finish the current operation before dropping files.");
  // The same operation also keeps new drags from starting, not just drops from landing.
  EXPECT_FALSE(drag_may_start(browser));
  ASSERT_TRUE(testing::release_held_copy(browser));
  // The refusal is worked out from the current state and does not stick: once the copy is done
  // drops are taken again.
  EXPECT_EQ(drop_blocked_by_dialog(browser), DropRefusal::None);
}

// A drag leaving the sidebar stops the wait that would open a collapsed section under it: a real
// drag of a file rests on the collapsed head, then goes back over the items for longer than the
// wait, and the section stays closed.
TEST_F(DropTargets, LeavingTheSidebarStopsTheWaitToOpenASection) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // A single file, so an item count of one below shows that the folder has been listed and the
  // file can be grabbed.
  std::ofstream(folder_ / "a.txt") << "a";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(active_pane(browser)).item_count() == 1; }, 5000));
  TwSidebar* sidebar = browser.parts().sidebar;
  // The section has to be closed before the drag, since only a collapsed one starts the wait that
  // opens it.
  ASSERT_TRUE(Sidebar::set_section_collapsed(sidebar, SidebarSection::ThisPc, true));
  const auto is_collapsed = [&] { return std::ranges::contains(Sidebar::collapsed(sidebar), SidebarSection::ThisPc); };
  // The collapsed heading's row, once laid out.
  GtkWidget* head = nullptr;
  // Rows may be rebuilt after the collapse, so the heading is searched for on each try and
  // accepted once it is mapped and has a height. Its middle is used as a pointer target below.
  ASSERT_TRUE(testing::wait_for([&] {
    const auto& entries = Sidebar::entries(sidebar);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].kind == 1 && entries[i].section == SidebarSection::ThisPc)
        head = GTK_WIDGET(gtk_list_box_get_row_at_index(Sidebar::list(sidebar), int(i)));
    return head != nullptr && gtk_widget_get_mapped(head) && gtk_widget_get_height(head) > 0;
  }, 10000));
  const std::string item = testing::cell_point(window, uri_of(folder_ / "a.txt"));
  // Latched by the callback that runs while the drag is being driven, because the pending section
  // is gone again by the time the script ends.
  bool waited = false;
  // The pointer rests 0.3 seconds on the heading, too short for the section to open, then 1.5
  // seconds back over the file. It is let go over the status bar, away from the file list and the
  // sidebar.
  ASSERT_TRUE(testing::drive(
      testing::resting_drag_script(item, {{testing::screen_point(head, 40, gtk_widget_get_height(head) / 2.0), 0.3}, {item, 1.5}},
                                   testing::screen_point(GTK_WIDGET(browser.parts().status_bar), 20, 5)),
      [&] { waited = waited || Sidebar::pending_drag_section(sidebar) == std::uint8_t(SidebarSection::ThisPc); }));
  // Without this check the next one would also pass if the drag had never reached the heading.
  EXPECT_TRUE(waited) << "the drag over the collapsed head started no wait";
  EXPECT_TRUE(is_collapsed()) << "the section opened after the drag had left the sidebar";
  // The wait is cleared as well as harmless, so nothing is left that could open the section after
  // the test has looked.
  EXPECT_EQ(Sidebar::pending_drag_section(sidebar), kNoSection);
}

}  // namespace
}  // namespace tw
