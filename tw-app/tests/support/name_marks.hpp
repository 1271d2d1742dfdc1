// The byte ranges a name cell's attribute list marks, for tests of search highlighting.
#pragma once

#include <pango/pango.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tw::test {

// The ranges with a background colour, in order; none for no list.
inline std::vector<std::pair<int, int>> marked_ranges(PangoAttrList* attrs) {
  std::vector<std::pair<int, int>> out;
  if (attrs == nullptr) return out;
  GSList* all = pango_attr_list_get_attributes(attrs);
  for (GSList* l = all; l != nullptr; l = l->next) {
    auto* attr = static_cast<PangoAttribute*>(l->data);
    if (attr->klass->type == PANGO_ATTR_BACKGROUND) out.emplace_back(attr->start_index, attr->end_index);
  }
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  std::ranges::sort(out);
  return out;
}

}  // namespace tw::test
