// Builders for the Folder Options dialog and the flow boxes of the icon pickers: the two check
// buttons of a two-choice option, and the first or last child of a flow box.
#pragma once

#include <gtk/gtk.h>

#include <string_view>
#include <utility>

#include "tw-core/base/gobject.hpp"

namespace tw {

// Two mnemonic check buttons appended to `box`, indented and described by `heading` when one
// is given. The caller groups them and sets their state.
std::pair<GtkCheckButton*, GtkCheckButton*> append_option_pair(std::pair<std::string_view, std::string_view> labels,
                                                               GtkWidget* heading, GtkBox* box);

// The first (or last) child of a flow box, or none when it is empty.
[[nodiscard]] Ref<GtkFlowBoxChild> flow_box_edge_child(GtkFlowBox* flow_box, bool last);

}  // namespace tw
