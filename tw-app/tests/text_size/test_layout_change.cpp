/*
 * Checks how settings_patch turns one LayoutChange into a PreferencesPatch, whose fields are
 * optionals: an empty field is a preference the change leaves alone. The tests therefore look at
 * what is absent as well as what is set. Each test builds its own changes, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "tw-app/text_size/layout_change.hpp"

namespace tw {
namespace {

using K = LayoutChange::Kind;

TEST(LayoutChange, PanesAndToggles) {
    PreferencesPatch details_on = settings_patch(LayoutChange::of(K::Details, true));
    EXPECT_EQ(details_on.show_details_pane, std::optional<bool>(true));
    EXPECT_EQ(details_on.preview_pane, std::optional<bool>(false));
    PreferencesPatch details_off = settings_patch(LayoutChange::of(K::Details, false));
    EXPECT_EQ(details_off.show_details_pane, std::optional<bool>(false));
    // Tests that the field is empty, not that it holds false: turning details on stores the
    // preview pane as off, turning it off leaves that preference alone.
    EXPECT_FALSE(details_off.preview_pane);
    // Turning the preview pane off also stores the details pane as off.
    PreferencesPatch preview_off = settings_patch(LayoutChange::of(K::PreviewPane, false));
    EXPECT_EQ(preview_off.preview_pane, std::optional<bool>(false));
    EXPECT_EQ(preview_off.show_details_pane, std::optional<bool>(false));
    // Stored inverted: shown true becomes hide_sidebar false.
    EXPECT_EQ(settings_patch(LayoutChange::of(K::SidebarShown, true)).hide_sidebar,
              std::optional<bool>(false));
    EXPECT_EQ(settings_patch(LayoutChange::of(K::CompactView, true)).compact_density,
              std::optional<bool>(true));
    // Only the named preference is set.
    PreferencesPatch extensions = settings_patch(LayoutChange::of(K::ShowExtensions, true));
    PreferencesPatch expected;
    expected.show_extensions = true;
    EXPECT_EQ(extensions, expected);
}

TEST(LayoutChange, SizesAndTheTextSize) {
    for (unsigned step = 0; step < 8; ++step) {
        EXPECT_EQ(settings_patch(LayoutChange::text_size(step)).text_size,
                  std::optional<std::uint32_t>(TextSize(step).percent()));
    }
    // The steps end at 7, so 8 must abort with "outside" in its message.
    EXPECT_DEATH(settings_patch(LayoutChange::text_size(8)), "outside");
    EXPECT_EQ(settings_patch(LayoutChange::width(K::SidebarWidth, 300)).sidebar_width,
              std::optional<double>(300.0));
    LayoutChange height = LayoutChange::chosen_size(K::PreviewHeight, true, 200);
    EXPECT_EQ(settings_patch(height).details_preview_height,
              std::optional<Clearable<double>>(Clearable<double>(200.0)));
    height.flag = false;
    // Two layers: the outer optional says the patch touches the height, the inner one whether it
    // has a value. With the flag cleared, the 200 still in the change is not used.
    ASSERT_TRUE(settings_patch(height).details_preview_height);
    EXPECT_FALSE(*settings_patch(height).details_preview_height);  // reset to the default
}

TEST(LayoutChange, ResetLeavesTextSizeAndToggles) {
    const PreferencesPatch reset = settings_patch(LayoutChange::reset());
    EXPECT_EQ(reset.sidebar_width, std::optional<double>(210.0));
    ASSERT_TRUE(reset.column_widths);
    // Present but empty, which differs from a patch that leaves the column widths out.
    EXPECT_TRUE(reset.column_widths->empty());
    ASSERT_TRUE(reset.details_preview_height);
    EXPECT_FALSE(*reset.details_preview_height);
    ASSERT_TRUE(reset.details_pane_width);
    EXPECT_FALSE(*reset.details_pane_width);
    EXPECT_FALSE(reset.text_size);
    EXPECT_FALSE(reset.show_details_pane);
    EXPECT_FALSE(reset.preview_pane);
    EXPECT_FALSE(reset.hide_sidebar);
}

}  // namespace
}  // namespace tw
