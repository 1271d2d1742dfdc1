/*
 * Comparison functions for sorting and grouping file items. They work in std::strong_ordering and
 * are turned into GTK's ordering only at the edge. compare_items is the full chain: folders
 * against files, then a role or the column sorter, then the name as the tie-break. A step passes
 * on to the next only when it finds the two equal. Missing values come before present ones, and a
 * descending role sort turns that round with the rest.
 */
#include "tw-app/folder_view/sorting.hpp"

namespace tw {

namespace {

template <typename T>
std::strong_ordering absent_first(const std::optional<T>& a, const std::optional<T>& b) {
  // false orders before true, so a missing value is less than any present one, and two missing
  // ones are equal.
  if (!a || !b) return a.has_value() <=> b.has_value();
  return *a <=> *b;
}

std::optional<std::string> folded_extension(const Entry& e) {
  if (e.is_dir) return std::nullopt;
  std::size_t dot = e.name.rfind('.');
  // "a.tar.gz" gives "gz". A name whose only dot is the first character, or one that ends in a
  // dot, has no extension.
  if (dot == std::string::npos || dot == 0 || dot + 1 == e.name.size()) return std::nullopt;
  return fold_for_sort(std::string_view(e.name).substr(dot + 1)).text;
}

std::optional<std::string> folded(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return fold_for_sort(*text).text;
}

std::uint64_t size_key(TwFileItem* item) {
  const Entry& e = file_item::entry(item).entry;
  if (!e.is_dir) return e.size.value_or(0);
  // A folder counts with its measured bytes. Until there is a measurement it counts as 0, the same
  // as an empty file or one of unknown size.
  auto result = file_item::folder_size(item);
  if (!result) return 0;
  if (auto* m = std::get_if<SizeMeasurement>(&*result)) return m->logical_bytes;
  return 0;
}

std::string tag_list(const Entry& e) {
  std::string out;
  if (!e.meta.colour_tags) return out;
  // Set bits become bytes in rising order, so lists compare by their lowest tag first. Mask 5
  // gives 0, 2 and mask 2 gives 1, so 5 sorts before 2. No tags gives an empty list, which sorts
  // first.
  for (char i = 0; i < 7; ++i)
    if (*e.meta.colour_tags & (1u << i)) out.push_back(i);
  return out;
}

bool counts_as_folder(const Entry& e, bool links_with_folders) {
  if (!e.is_dir) return false;
  // With links kept apart from folders, a link to a folder sorts among the files.
  if (!links_with_folders && e.is_shortcut_link()) return false;
  return true;
}

// Comparing 0 with the ordering swaps less and greater and leaves equal as it is.
std::strong_ordering reversed(std::strong_ordering o) { return 0 <=> o; }

}  // namespace

GtkOrdering gtk_ordering(std::strong_ordering order) noexcept {
  if (order < 0) return GTK_ORDERING_SMALLER;
  if (order > 0) return GTK_ORDERING_LARGER;
  return GTK_ORDERING_EQUAL;
}

std::strong_ordering compare_optional_text(const std::optional<std::string>& a,
                                           const std::optional<std::string>& b) {
  if (!a || !b) return a.has_value() <=> b.has_value();
  return natural_order(*a, *b);
}

std::strong_ordering compare_by_role(Role role, TwFileItem* a, TwFileItem* b) {
  const Entry& x = file_item::entry(a).entry;
  const Entry& y = file_item::entry(b).entry;
  switch (role) {
    case Role::Created: return absent_first(x.meta.created, y.meta.created);
    case Role::Accessed:
      // Chosen for each item on its own, so one item's recent use can be compared with another's
      // access time.
      return absent_first(x.meta.recent_used ? x.meta.recent_used : x.meta.accessed,
                          y.meta.recent_used ? y.meta.recent_used : y.meta.accessed);
    case Role::Extension: return compare_optional_text(folded_extension(x), folded_extension(y));
    case Role::Permissions: return absent_first(x.meta.permissions, y.meta.permissions);
    case Role::Owner: return compare_optional_text(folded(x.meta.owner), folded(y.meta.owner));
    case Role::Group: return compare_optional_text(folded(x.meta.group), folded(y.meta.group));
    case Role::LinkTarget:
      return compare_optional_text(folded(x.meta.link_target), folded(y.meta.link_target));
    case Role::Taken: {
      auto taken = [](const Entry& e) -> std::optional<std::int64_t> {
        // A negative time counts as missing and the modified time steps in: taken -1 with modified
        // 700 sorts as 700.
        if (e.meta.taken && static_cast<std::int64_t>(*e.meta.taken) >= 0)
          return static_cast<std::int64_t>(*e.meta.taken);
        return e.modified;
      };
      return absent_first(taken(x), taken(y));
    }
    // Other roles find no difference here, which leaves compare_items to decide by name.
    default: return std::strong_ordering::equal;
  }
}

std::strong_ordering compare_by_column(Column column, TwFileItem* a, TwFileItem* b) {
  const PreparedEntry& pa = file_item::entry(a);
  const PreparedEntry& pb = file_item::entry(b);
  switch (column) {
    // compare gives an int; set against 0 it becomes an ordering.
    case Column::Name: return pa.name_order.compare(pb.name_order) <=> 0;
    case Column::Modified: return absent_first(pa.entry.modified, pb.entry.modified);
    case Column::FolderPath:
      return natural_order(file_item::folder_path(a).key.text, file_item::folder_path(b).key.text);
    case Column::OriginalLocation:
      return natural_order(file_item::original_location(a).key.text,
                           file_item::original_location(b).key.text);
    case Column::Deleted:
      return absent_first(pa.entry.trash_deletion_date, pb.entry.trash_deletion_date);
    case Column::Type: return natural_order(pa.type_sort_key->text, pb.type_sort_key->text);
    case Column::Size: return size_key(a) <=> size_key(b);
    case Column::Created: return compare_by_role(Role::Created, a, b);
    case Column::Extension: return compare_by_role(Role::Extension, a, b);
    case Column::Owner: return compare_by_role(Role::Owner, a, b);
    case Column::Permissions: return compare_by_role(Role::Permissions, a, b);
    case Column::GitStatus: return absent_first(file_item::git_status(a), file_item::git_status(b));
    case Column::Tags: return tag_list(pa.entry) <=> tag_list(pb.entry);
  }
  return std::strong_ordering::equal;
}

std::strong_ordering compare_items(TwFileItem* a, TwFileItem* b, const SortOptions& o) {
  // A role sort brings its own direction; column_descending counts only without one.
  const bool descending =
      o.role_sort ? o.role_sort->second == Direction::Descending : o.column_descending;
  const PreparedEntry& pa = file_item::entry(a);
  const PreparedEntry& pb = file_item::entry(b);
  if (o.folders_first) {
    const bool fa = counts_as_folder(pa.entry, o.folder_links_with_folders);
    const bool fb = counts_as_folder(pb.entry, o.folder_links_with_folders);
    if (fa != fb) {
      auto order = fa ? std::strong_ordering::less : std::strong_ordering::greater;
      // Turned as well when descending, so folders then stand after the files.
      return descending ? reversed(order) : order;
    }
  }
  if (!o.role_sort) {
    if (o.column_sorter != nullptr) {
      // Passed on unturned: the direction must already be in the column sorter's answer.
      // column_descending turns only the folder step and the tie-break.
      GtkOrdering c = gtk_sorter_compare(o.column_sorter, a, b);
      if (c != GTK_ORDERING_EQUAL)
        return c == GTK_ORDERING_SMALLER ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  } else {
    auto order = compare_by_role(o.role_sort->first, a, b);
    if (order != 0) return o.role_sort->second == Direction::Descending ? reversed(order) : order;
  }
  auto tie = pa.name_order.compare(pb.name_order) <=> 0;
  // Names with equal sort keys are told apart by their plain text, so their order does not depend
  // on where they stood before. Only items with the very same name remain equal.
  if (tie == 0) tie = pa.entry.name.compare(pb.entry.name) <=> 0;
  return descending ? reversed(tie) : tie;
}

std::strong_ordering compare_groups(TwFileItem* a, TwFileItem* b, const SortOptions& o) {
  // With everything equal, all items fall into one group.
  if (!o.grouping || !o.clocks) return std::strong_ordering::equal;
  auto ga = file_item::group(a, *o.grouping, *o.clocks);
  auto gb = file_item::group(b, *o.grouping, *o.clocks);
  std::strong_ordering order = ga->order <=> gb->order;
  // The text decides only between groups of equal order, and only when both have one.
  if (order == 0 && ga->sort_text && gb->sort_text) order = natural_order(*ga->sort_text, *gb->sort_text);
  // Only groups made from the sort key follow its direction: orders 2 and 5 then swap. Other
  // groupings keep their order whatever the sort.
  if (o.grouping->by == GroupBy::SortKey && o.grouping->sort.direction == Direction::Descending)
    return reversed(order);
  return order;
}

GtkSorter* column_sorter_new(Column column) {
  // The column travels inside the user data pointer itself, so there is nothing to free and no
  // destroy function. The sorter compares in ascending order, and the caller owns the new
  // reference.
  return GTK_SORTER(gtk_custom_sorter_new(
      +[](gconstpointer a, gconstpointer b, gpointer data) -> int {
        auto column = static_cast<Column>(GPOINTER_TO_UINT(data));
        return gtk_ordering(compare_by_column(column, TW_FILE_ITEM(const_cast<gpointer>(a)),
                                              TW_FILE_ITEM(const_cast<gpointer>(b))));
      },
      GUINT_TO_POINTER(static_cast<unsigned>(column)), nullptr));
}

}  // namespace tw
