// The balloon under a name field that lists the characters a name may not hold: shown when the
// field refuses such a character, gone after 5 seconds, on most keys, or when the field leaves
// the screen. A refused insertion that replaced a selection brings the selection back.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"

namespace tw {

// The forbidden characters in their shown order: nine, or "\" and "/" alone with Linux names.
std::vector<gunichar> forbidden_name_characters(bool linux_names);
// Whether a key press leaves the balloon up (a forbidden character, or a modifier alone).
bool name_balloon_keeps(guint keyval, GdkModifierType state, bool linux_names);

struct NameBalloon {
  WeakObject<GtkWidget> field;
  Ref<GtkPopover> popover;
  Ref<GtkWidget> characters;
  std::shared_ptr<guint> hide_timer;

  NameBalloon clone() const;
};

// Shows the balloon (the current character line) and restarts its 5-second timer.
void show_name_balloon(const NameBalloon& balloon);
void hide_name_balloon(const NameBalloon& balloon);

// Builds the balloon for an editable field and connects its handlers; the balloon lives as a
// child of the field until the field is destroyed.
NameBalloon name_error_balloon(GtkWidget* field);

}  // namespace tw
