// The command bar of a real window through a real catalogue, in a language whose word for the
// details pane is not its word for the Details view.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/tests/i18n/mo_fixture.hpp"

namespace tw {
namespace {

using testing::wait_for;
using TranslatedCommandBar = WindowFixture;

std::string label_inside(GtkWidget* widget) {
  for (GtkWidget* w : collect_descendant_widgets(widget))
    if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  return {};
}

TEST_F(TranslatedCommandBar, TheDetailsToggleNamesThePaneNotTheView) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWidget* toggle = GTK_WIDGET(CommandBar::details_toggle(BrowserWindow::of(window).parts().command_bar));
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(toggle); }, 5000));

  EXPECT_EQ(label_inside(toggle), "Detailbereich");
  char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                      "Detailbereich");
  EXPECT_TRUE(mismatch == nullptr) << "accessible label: " << mismatch;
  g_free(mismatch);
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // The language must be chosen before GLib first reads it.
  g_setenv("LANGUAGE", "de", TRUE);
  g_setenv("LC_ALL", "C.UTF-8", TRUE);
  // The test accessibility back end keeps accessible properties where they can be read back.
  g_setenv("GTK_A11Y", "test", TRUE);
  const std::string mo = tw::test::build_mo({
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"Details", "Detailansicht"},
      {"details pane\x04" "Details", "Detailbereich"},
  });
  const std::string dir = std::string(g_get_user_data_dir()) + "/locale/de/LC_MESSAGES";
  g_mkdir_with_parents(dir.c_str(), 0700);
  if (!g_file_set_contents((dir + "/tidewell.mo").c_str(), mo.data(), static_cast<gssize>(mo.size()), nullptr) ||
      !tw::install_catalogue("tidewell"))
    return 1;
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}
