#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "tw-app/i18n/widget_texts.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

// One of the program's own classes, as far as the walk is concerned: a "Tw" type name.
struct TwProbeBox {
  GtkBox parent_instance;
};
struct TwProbeBoxClass {
  GtkBoxClass parent_class;
};
G_DEFINE_TYPE(TwProbeBox, tw_probe_box, GTK_TYPE_BOX)
static void tw_probe_box_class_init(TwProbeBoxClass*) {}
static void tw_probe_box_init(TwProbeBox*) {}

namespace tw {
namespace {

class WidgetTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test accessibility back end keeps accessible properties where they can be read back.
    g_setenv("GTK_A11Y", "test", TRUE);
    gtk_init();
    g_type_ensure(tw_probe_box_get_type());
  }

  // Builds the interface text and returns its root, kept alive by the builder.
  GtkWidget* build(const char* ui, const char* root_id) {
    builder_ = Ref<GtkBuilder>::adopt(gtk_builder_new_from_string(ui, -1));
    return GTK_WIDGET(gtk_builder_get_object(builder_.get(), root_id));
  }
  GtkWidget* object(const char* id) {
    return GTK_WIDGET(gtk_builder_get_object(builder_.get(), id));
  }
  static std::string text_of(GtkWidget* widget, const char* property) {
    gchar* value = nullptr;
    g_object_get(widget, property, &value, nullptr);
    std::string result = value != nullptr ? value : "(null)";
    g_free(value);
    return result;
  }
  static bool has_accessible_label(GtkWidget* widget, const char* expected) {
    char* mismatch = gtk_test_accessible_check_property(
        GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, expected);
    const bool same = mismatch == nullptr;
    g_free(mismatch);
    return same;
  }

  // Marks every text with its context, and records the calls in order.
  TemplateTranslator recording() {
    return [this](std::optional<std::string_view> context, std::string_view english) {
      std::string shown = "[";
      if (context) shown.append(*context).append("|");
      shown.append(english).append("]");
      calls_.push_back(shown);
      return shown;
    };
  }

  Ref<GtkBuilder> builder_;
  std::vector<std::string> calls_;
};

constexpr const char* kWindowUi = R"(<interface>
  <object class="GtkWindow" id="main_window">
    <child>
      <object class="GtkBox" id="navigation_row">
        <child><object class="GtkButton" id="new_tab_button"/></child>
        <child>
          <object class="TwProbeBox" id="search_box">
            <child><object class="GtkBox" id="navigation_row_inside"/></child>
          </object>
        </child>
        <child><object class="GtkLabel"/></child>
      </object>
    </child>
  </object>
</interface>)";

TEST_F(WidgetTexts, TranslatesRootAndDescendantsButNotOwnClasses) {
  GtkWidget* root = build(kWindowUi, "main_window");
  ASSERT_NE(root, nullptr);
  // A button with the same id inside one of our own classes must stay untouched.
  const auto other = Ref<GtkBuilder>::adopt(gtk_builder_new_from_string(
      R"(<interface><object class="GtkButton" id="new_tab_button"/></interface>)", -1));
  GtkWidget* inner = GTK_WIDGET(gtk_builder_get_object(other.get(), "new_tab_button"));
  gtk_box_append(GTK_BOX(object("search_box")), inner);

  translate_widget_tree(root, "window.ui", recording());

  EXPECT_EQ(calls_, (std::vector<std::string>{"[Tidewell]", "[Navigation]", "[New tab]",
                                              "[New tab (Ctrl+T)]"}));
  EXPECT_EQ(text_of(root, "title"), "[Tidewell]");  // the root matches ".", whatever its id
  EXPECT_TRUE(has_accessible_label(object("navigation_row"), "[Navigation]"));
  EXPECT_EQ(text_of(object("new_tab_button"), "tooltip-text"), "[New tab (Ctrl+T)]");
  EXPECT_TRUE(has_accessible_label(object("new_tab_button"), "[New tab]"));
  EXPECT_EQ(text_of(inner, "tooltip-text"), "(null)");
  EXPECT_FALSE(has_accessible_label(inner, "[New tab]"));
  gtk_window_destroy(GTK_WINDOW(root));
}

TEST_F(WidgetTexts, PassesContextsAndSkipsOtherTemplates) {
  constexpr const char* kUi = R"(<interface>
    <object class="GtkBox" id="bar">
      <child><object class="GtkToggleButton" id="details_toggle"/></child>
      <child><object class="GtkLabel" id="i18n_1"/></child>
      <child><object class="GtkButton" id="settings_button"/></child>
    </object>
  </interface>)";
  GtkWidget* root = Ref<GtkWidget>::share(build(kUi, "bar")).get();
  translate_widget_tree(root, "command-bar.ui", recording());
  EXPECT_TRUE(has_accessible_label(root, "[File commands]"));
  EXPECT_TRUE(has_accessible_label(object("details_toggle"), "[details pane|Details]"));
  EXPECT_EQ(text_of(object("i18n_1"), "label"), "[details pane|Details]");
  EXPECT_TRUE(has_accessible_label(object("settings_button"), "[Settings]"));

  // Templates without rows, and rows of another template, change nothing.
  calls_.clear();
  translate_widget_tree(root, "unknown.ui", recording());
  translate_widget_tree(root, "command-bar.ui.bak", recording());
  EXPECT_TRUE(calls_.empty());

  // With the program's translator and no catalogue, the English text is set.
  translate_widget_tree(root, "command-bar.ui", translate_template_text);
  EXPECT_EQ(text_of(object("i18n_1"), "label"), "Details");
}

// Each row sets one text property of one widget: a repeated row would set it twice with
// the later text winning, and a row of any other property would never show.
TEST_F(WidgetTexts, EveryRowSetsAShownTextOnce) {
  std::set<std::tuple<std::string_view, std::string_view, std::string_view, bool>> seen;
  for (const WidgetTextRow& row : widget_text_table()) {
    SCOPED_TRACE(std::string(row.template_name) + " " + std::string(row.widget_id) + " " +
                 std::string(row.property));
    EXPECT_TRUE(row.accessible ? (row.property == "label" || row.property == "description")
                               : (row.property == "label" || row.property == "tooltip-text" ||
                                  row.property == "title" || row.property == "placeholder-text"));
    EXPECT_TRUE(row.template_name.ends_with(".ui"));
    EXPECT_FALSE(row.widget_id.empty());
    EXPECT_FALSE(row.english.empty());
    EXPECT_TRUE(seen.insert({row.template_name, row.widget_id, row.property, row.accessible}).second);
  }
}

}  // namespace
}  // namespace tw
