// Programs on drives in a real window: a program on a removable drive runs only after its
// question, and where the execute bit counts.
#include "tw-app/tests/window/sidebar_drives_fixture.hpp"

namespace tw {
namespace {

// A program on a removable drive may have come from anywhere: it runs only after "Run"; the
// same program on an internal drive starts at once.
TEST_F(SidebarDrives, AProgramOnARemovableDriveRunsOnlyAfterItsQuestion) {
  // Both drives are described in one script, joined with +, so the window meets a removable and an
  // internal drive side by side.
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true") +
               drive("data", "Data", "internal", (folder_ / "data").string(), "can-unmount=false"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 2; }));
  for (const char* where : {"usb", "data"}) {
    const fs::path script = folder_ / where / "inside" / "run.sh";
    // The script touches "$0.ran", so run.sh leaves run.sh.ran beside itself, and that marker is
    // the test's proof of a start. The stream is a temporary: it closes at the end of the
    // statement, so the text is on disk before anything runs it.
    std::ofstream(script) << "#!/bin/sh\ntouch \"$0.ran\"\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  // Counts the callbacks of drop_on_program_task. The callback holds it by reference, so it has to
  // outlive each start.
  int finished = 0;
  auto start = [&](const char* where) {
    const DropProgram program{uri_of(folder_ / where / "inside" / "run.sh"), "run.sh", DropProgramKind::Executable};
    // The callback also runs when the question is cancelled, and a cancel comes without a failure
    // text: declining is no error.
    drop_on_program_task(w, program, {}, [&](BrowserWindow&, std::optional<std::string> failure) {
      EXPECT_EQ(failure, std::nullopt);
      ++finished;
    });
  };
  const fs::path usb_ran = folder_ / "usb" / "inside" / "run.sh.ran";

  start("usb");
  ASSERT_TRUE(settle([] { return shown_dialog() != nullptr; }));
  TwDialog* asked = shown_dialog();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(asked)), "Run this program?");
  EXPECT_NE(testing::texts_of(asked).find("is on a network share, a removable drive"), std::string::npos);
  answer(asked, "Cancel");
  ASSERT_TRUE(settle([&] { return finished == 1; }));
  // Non-blocking turns of the main loop after the callback let a start that was still queued show
  // itself before the marker is looked for.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fs::exists(usb_ran));

  start("usb");
  ASSERT_TRUE(settle([] { return shown_dialog() != nullptr; }));
  answer(shown_dialog(), "Run");
  // The marker is awaited rather than the callback, because the script runs in a process of its
  // own.
  EXPECT_TRUE(settle([&] { return fs::exists(usb_ran); }));

  start("data");
  EXPECT_TRUE(settle([&] { return fs::exists(folder_ / "data" / "inside" / "run.sh.ran"); }));
  // Looked at once the marker exists, so the program has run with no question left on screen.
  EXPECT_EQ(shown_dialog(), nullptr);
}

// A file dragged for real onto a program on a removable drive: the question starts on Cancel, so
// Enter alone leaves the program unstarted.
TEST_F(SidebarDrives, EnterOnTheQuestionOfADroppedProgramFromElsewhereRunsNothing) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  const fs::path inside = folder_ / "usb" / "inside";
  std::ofstream(inside / "run.sh") << "#!/bin/sh\ntouch \"$0.ran\"\n";
  fs::permissions(inside / "run.sh", fs::perms::owner_all);
  // The dropped file lies outside the usb folder, so it is the program's place that calls for the
  // question.
  std::ofstream(folder_ / "dropped.txt") << "dropped";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to(uri_of(inside)), std::nullopt);
  TwFileCell* program = nullptr;
  ASSERT_TRUE(settle([&] {
    // A std::function, because the lambda has to call itself. It goes depth first through the
    // pane's widgets.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
      // Cells that are unmapped or have no width are passed over, since the drop point is worked
      // out from the cell's size. The prefix "run" matches the label with or without its
      // extension.
      if (TW_IS_FILE_CELL(at) && gtk_widget_get_mapped(at) && gtk_widget_get_width(at) > 0 &&
          std::string_view(gtk_label_get_text(file_cell::name_label(TW_FILE_CELL(at)))).starts_with("run"))
        program = TW_FILE_CELL(at);
      // The test on program ends the loop at each level as soon as a cell is found, so the first
      // match stays.
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr && program == nullptr; c = gtk_widget_get_next_sibling(c))
        walk(c);
    };
    // The walk starts afresh on each try, as the cells may appear and get their size some time
    // after the navigation.
    walk(GTK_WIDGET(active_pane(w)));
    return program != nullptr;
  }));

  // Another window of the program offers the file to drag.
  GtkWidget* source_window = gtk_window_new();
  // xdotool finds the window by this exact title, so it must agree with the pattern in the script
  // below.
  gtk_window_set_title(GTK_WINDOW(source_window), "tw-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(source_window), 200, 100);
  GtkWidget* label = gtk_label_new("drag me");
  gtk_window_set_child(GTK_WINDOW(source_window), label);
  Ref<GFile> file = adopt(g_file_new_for_path((folder_ / "dropped.txt").c_str()));
  GSList* files = g_slist_prepend(nullptr, file.get());
  GdkFileList* list = gdk_file_list_new_from_list(files);
  // Frees the list's links alone: the GdkFileList holds its own references, and file keeps the
  // test's.
  g_slist_free(files);
  GtkDragSource* drag = gtk_drag_source_new();
  gtk_drag_source_set_actions(drag, GDK_ACTION_COPY);
  GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
  // The provider has copied the boxed list into its own value, so this copy is the test's to free.
  g_boxed_free(GDK_TYPE_FILE_LIST, list);
  gtk_drag_source_set_content(drag, content);
  g_object_unref(content);
  // The label takes over the controller, which is why drag is not unreferenced, unlike content.
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(drag));
  ASSERT_TRUE(testing::present_and_wait(source_window));

  // The drag needs the main loop while it runs: xdotool goes on in a process of its own, and
  // rests over the program so that its probe has answered before the drop.
  GtkWidget* target = GTK_WIDGET(program);
  GtkNative* native = gtk_widget_get_native(target);
  double sx = 0, sy = 0;
  // The computed point is relative to the native widget, while xdotool counts from the corner of
  // its surface. The transform is the offset between them, for instance the room taken by a
  // shadow.
  gtk_native_get_surface_transform(native, &sx, &sy);
  graphene_point_t centre = GRAPHENE_POINT_INIT(gtk_widget_get_width(target) / 2.0F, gtk_widget_get_height(target) / 2.0F), at;
  ASSERT_TRUE(gtk_widget_compute_point(target, GTK_WIDGET(native), &centre, &at));
  // The two steps of 15 pixels carry the pointer past the drag threshold. The pointer then lands 3
  // pixels short of the centre and moves by 2 and 1: for a centre at 120 it passes 117 and 119 and
  // ends on 120, giving the target fresh motion before the release.
  const std::string script = std::format(
      "search --sync --name '^tw-drag-source$' windowmove %1 1600 900 sleep 0.5 "
      "mousemove --window %1 100 50 sleep 0.2 mousedown 1 sleep 0.2 mousemove_relative 15 15 sleep 0.2 "
      "mousemove_relative 15 15 sleep 0.3 mousemove --window {} {} {} sleep 0.6 mousemove_relative 2 2 sleep 0.6 "
      "mousemove_relative 1 1 sleep 0.4 mouseup 1",
      testing::window_xid(target), int(at.x + sx) - 3, int(at.y + sy) - 3);
  gchar** argv = nullptr;
  // Splits the line by shell quoting rules without a shell, which takes the quotes off the title
  // pattern.
  ASSERT_TRUE(g_shell_parse_argv(("xdotool " + script).c_str(), nullptr, &argv, nullptr));
  Ref<GSubprocess> process = adopt(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr));
  g_strfreev(argv);
  ASSERT_TRUE(process);
  bool done = false;
  g_subprocess_wait_async(process.get(), nullptr, [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; },
                          &done);
  ASSERT_TRUE(wait_until([&] { return done; }, 20000));
  EXPECT_EQ(g_subprocess_get_exit_status(process.get()), 0) << script;

  TwDialog* asked = nullptr;
  ASSERT_TRUE(settle([&] { return (asked = shown_dialog()) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(asked)); }))
      << "the drop asked nothing; toast: " << w.last_toast() << "; the folder holds " << [&] {
           std::string names;
           for (const auto& e : fs::directory_iterator(inside)) names += e.path().filename().string() + " ";
           return names;
         }();
  EXPECT_NE(testing::texts_of(asked).find("is on a network share, a removable drive"), std::string::npos);
  GtkWidget* focus = nullptr;
  ASSERT_TRUE(settle([&] { return (focus = gtk_root_get_focus(GTK_ROOT(asked))) != nullptr && gtk_window_is_active(GTK_WINDOW(asked)); }));
  EXPECT_TRUE(GTK_IS_BUTTON(focus) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(focus)), "Cancel") == 0)
      << "the focus is on " << (GTK_IS_BUTTON(focus) ? gtk_button_get_label(GTK_BUTTON(focus)) : G_OBJECT_TYPE_NAME(focus));
  ASSERT_TRUE(testing::xdotool("key --window " + testing::window_xid(GTK_WIDGET(asked)) + " Return"));
  // The question has to close first: if Enter had not reached it, a missing marker would prove
  // nothing.
  ASSERT_TRUE(settle([&] { return shown_dialog() == nullptr; })) << "Enter answered the question";
  // The condition is never true, so this lets the whole time pass for a started program to leave
  // its marker.
  wait_until([] { return false; }, 1000);
  EXPECT_FALSE(fs::exists(inside / "run.sh.ran")) << "Enter ran the program";
  gtk_window_destroy(GTK_WINDOW(source_window));
}

// Names are matched exactly: "Vfat" and "fat " count as unknown types, and an unknown type is
// taken to keep the bit.
TEST(ProgramStart, TheExecuteBitCountsOnlyWhereTheFileSystemKeepsIt) {
  for (const char* type : {"fat", "vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "cifs", "smb3"})
    EXPECT_FALSE(file_system_keeps_exec_bits(type)) << type;
  for (const char* type : {"ext4", "btrfs", "tmpfs", "xfs", "Vfat", "fat "})
    EXPECT_TRUE(file_system_keeps_exec_bits(type)) << type;
}

TEST(ProgramStart, TheDeepestMountHoldingTheProgramDecidesWhetherItIsRemovable) {
  const std::vector<MountRoot> mounts{{"file:///media/usb", true},
                                      {"file:///media/usb/inner", false},
                                      {"file:///srv", false},
                                      {"file:///srv/stick", true}};
  // A mount holds an address only up to a slash: usb2 is not inside usb, and sticky falls back to
  // /srv, not to /srv/stick. The file in usb/inner lies under two mounts, and the deeper one,
  // which is not removable, wins.
  const struct {
    const char* address;
    bool removable;
  } cases[] = {
      {"file:///media/usb/run.sh", true},
      {"file:///media/usb", true},
      {"file:///media/usb/inner/run.sh", false},
      {"file:///media/usb2/run.sh", false},
      {"file:///srv/stick/bin/run", true},
      {"file:///srv/sticky/run", false},
      {"file:///home/run.sh", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_on_removable_drive(c.address, mounts), c.removable) << c.address;
  // With no mounts known, nothing counts as removable.
  EXPECT_FALSE(is_on_removable_drive("file:///media/usb/run.sh", {}));
}

}  // namespace
}  // namespace tw
