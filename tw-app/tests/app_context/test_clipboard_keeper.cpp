// The clipboard keeper with the real X11 clipboard: the process serves its copied items to other
// programs (xclip) after its last window closes, and lets go once another program copies.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/app_context/clipboard_keeper.hpp"

namespace tw {
namespace {

using Strings = std::vector<std::string>;

struct KeeperRun {
  GtkApplication* app = nullptr;
  ClipboardPayload payload;
  std::string targets;
  std::string own;
  std::string gnome;
};

// Runs xclip with the arguments; stdout comes back to `done`, which may start the next step.
void xclip(Strings args, std::string input, KeeperRun* run, void (*done)(KeeperRun*, std::string)) {
  std::vector<const char*> argv{"xclip", "-selection", "clipboard"};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Silenced: a serving xclip lives on in the background and must not hold the test's pipes.
  const auto flags = input.empty() ? G_SUBPROCESS_FLAGS_STDOUT_PIPE
                                   : GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  GSubprocess* process = g_subprocess_newv(argv.data(), flags, &error);
  ASSERT_NE(process, nullptr) << error->message;
  struct Step {
    KeeperRun* run;
    void (*done)(KeeperRun*, std::string);
  };
  g_subprocess_communicate_utf8_async(
      process, input.empty() ? nullptr : input.c_str(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Step> step(static_cast<Step*>(data));
        char* out = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr);
        g_object_unref(source);
        std::string text = out != nullptr ? out : "";
        g_free(out);
        step->done(step->run, std::move(text));
      },
      new Step{run, done});
}

TEST(ClipboardKeeper, ServesCopiesAfterTheLastWindowUntilAnotherProgramCopies) {
  gtk_init();
  auto* app = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id", "io.orvalend.KeeperTest", "flags",
                                           G_APPLICATION_NON_UNIQUE, nullptr));
  KeeperRun run;
  run.app = app;
  run.payload = ClipboardPayload::build(ClipboardMode::Copy, Strings{"file:///tmp/a", "file:///tmp/b"}, Environment{})
                    .value();
  g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* application, KeeperRun* r) {
                     GtkWidget* window = gtk_application_window_new(application);
                     GdkClipboard* clipboard = gtk_widget_get_clipboard(window);
                     ASSERT_TRUE(set_clipboard_content(clipboard, r->payload, Environment{}, false, false));
                     auto& keeper = ClipboardKeeper::of(G_OBJECT(application));
                     keeper.keep(G_APPLICATION(application), clipboard);
                     // A second copy leaves the one hold: the take-over below must end the run.
                     ASSERT_TRUE(set_clipboard_content(clipboard, r->payload, Environment{}, false, false));
                     keeper.keep(G_APPLICATION(application), clipboard);
                     gtk_window_destroy(GTK_WINDOW(window));
                     xclip({"-o", "-t", "TARGETS"}, {}, r, [](KeeperRun* r1, std::string targets) {
                       r1->targets = std::move(targets);
                       xclip({"-o", "-t", kOwnClipboardMime}, {}, r1, [](KeeperRun* r2, std::string own) {
                         r2->own = std::move(own);
                         xclip({"-o", "-t", kGnomeCopiedFilesMime}, {}, r2, [](KeeperRun* r3, std::string gnome) {
                           r3->gnome = std::move(gnome);
                           xclip({"-i"}, "another program's text", r3, [](KeeperRun*, std::string) {});
                         });
                       });
                     });
                   }),
                   &run);
  // Returns only once nothing holds the application: after the take-over, with no window left.
  EXPECT_EQ(g_application_run(G_APPLICATION(app), 0, nullptr), 0);
  EXPECT_FALSE(ClipboardKeeper::of(G_OBJECT(app)).holding());
  EXPECT_EQ(run.own, run.payload.to_json());
  EXPECT_EQ(run.gnome, "copy\nfile:///tmp/a\nfile:///tmp/b");
  for (const char* offered : {kOwnClipboardMime, kGnomeCopiedFilesMime, kUriListMime, kKdeCutSelectionMime})
    EXPECT_NE(run.targets.find(offered), std::string::npos) << offered << " in " << run.targets;
  // Plain text was not asked for, in any of the names X11 programs read it by.
  for (const char* absent : {"text/plain", "UTF8_STRING", "STRING", kKdeUriListMime})
    EXPECT_EQ(run.targets.find(absent), std::string::npos) << absent << " in " << run.targets;
  g_object_unref(app);
}

TEST(ClipboardKeeper, TellsASpentCutFromOneStillToPaste) {
  GObject* owner = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  ClipboardKeeper& keeper = ClipboardKeeper::of(owner);
  ClipboardPayload cut{{"file:///tmp/a", "file:///tmp/b", "file:///tmp/c"}, "t1", ClipboardMode::Move};
  ClipboardPayload copy = cut;
  copy.mode = ClipboardMode::Copy;

  EXPECT_FALSE(keeper.all_moved(cut));
  keeper.remember_moved("t1", Strings{"file:///tmp/a", "file:///tmp/b"});
  EXPECT_FALSE(keeper.all_moved(cut));
  keeper.remember_moved("t1", Strings{"file:///tmp/c"});
  EXPECT_TRUE(keeper.all_moved(cut));
  EXPECT_FALSE(keeper.all_moved(copy));
  // The addresses decide, not the token: the same cut read back in another format is spent too.
  ClipboardPayload read_back = cut;
  read_back.token = "external-abc";
  EXPECT_TRUE(keeper.all_moved(read_back));

  // Another cut starts the record afresh.
  keeper.remember_moved("t2", Strings{"file:///tmp/a"});
  EXPECT_FALSE(keeper.all_moved(cut));
  ClipboardPayload one{{"file:///tmp/a"}, "t2", ClipboardMode::Move};
  EXPECT_TRUE(keeper.all_moved(one));
  keeper.clear_cut();
  EXPECT_FALSE(keeper.all_moved(one));
  g_object_unref(owner);
}

}  // namespace
}  // namespace tw
