// What a gallery photo's tooltip says.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/gallery/gallery_tooltip.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/format/number_text.hpp"

namespace tw {
namespace {

// Checks the tooltip text built from an entry's address, type, dates and size, where a line is
// left out when its value is unknown. Each case fills an entry, wraps it in a file item and
// compares the whole text, so order and line breaks count too. The owners are passed along because
// the text depends on them, and the last check covers owners that are gone.
TEST(GalleryTooltip, NamesThePlaceAndWhatIsKnownOfThePhoto) {
  const std::shared_ptr<CellOwners> owners = CellOwners::create();
  // Extensions must be shown, since the expected names include them.
  owners->extensions = ExtensionVisibility::Shown;
  // Two different dates, so the first case proves that the date taken is preferred to the modified
  // one.
  const std::int64_t taken = 1'600'000'000, modified = 1'700'000'000;
  const struct {
    const char* what;
    std::string uri, type;
    std::optional<std::uint64_t> taken;
    std::optional<std::int64_t> modified;
    std::optional<std::uint64_t> size;
    std::string text;
  } cases[] = {
      {"all that is known", "file:///photos/trip/sea.jpg", "JPEG image", std::uint64_t(taken), modified, 2048,
       "Path: sea.jpg (/photos/trip)\nItem type: JPEG image\nDate: " + format_timestamp(taken) +
           "\nSize: " + format_size_compact(2048)},
      {"no date taken: the file's own", "file:///photos/sea.png", "", std::nullopt, modified, std::nullopt,
       "Path: sea.png (/photos)\nDate: " + format_timestamp(modified)},
      {"nothing known: the path alone", "file:///sea.gif", "", std::nullopt, std::nullopt, std::nullopt,
       "Path: sea.gif (/)"},
      {"no local folder", "sftp://host/sea.gif", "", std::nullopt, std::nullopt, std::nullopt, "Path: sea.gif ()"},
  };
  for (const auto& c : cases) {
    Entry entry;
    entry.uri = c.uri;
    entry.name = c.uri.substr(c.uri.find_last_of('/') + 1);
    entry.kind = EntryKind::File;
    entry.type_label = c.type;
    entry.meta.taken = c.taken;
    entry.modified = c.modified;
    entry.size = c.size;
    Ref<TwFileItem> photo = adopt(file_item::create(std::move(entry)));
    EXPECT_EQ(gallery_tooltip_text(owners, photo.get()), c.text) << c.what;
  }
  Ref<TwFileItem> photo = adopt(file_item::create(Entry{.uri = "file:///a.jpg", .name = "a.jpg"}));
  // An empty weak pointer cannot be locked, and the answer is then no text at all, not an empty
  // one.
  EXPECT_EQ(gallery_tooltip_text(std::weak_ptr<CellOwners>(), photo.get()), std::nullopt);
}

}  // namespace
}  // namespace tw
