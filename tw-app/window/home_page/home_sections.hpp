// The two sections of the home page (Quick access, then the files lists) as the keyboard finds
// them: the section's body by its css class, and the flow box through which the keys enter it.
// These read only the classes the home page sets.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace tw {

enum class HomeSection : std::uint8_t { QuickAccess = 0, Files = 1 };

// The first direct child of the home page with the section's body class, or null.
GtkWidget* home_page_section(GtkWidget* home, HomeSection section);
// Null while the section is folded or has no flow box that is drawable or sits in a visible
// parent; else the first such flow box, depth first.
GtkFlowBox* home_section_flow_box(GtkWidget* home, HomeSection section);

}  // namespace tw
