// File operation actions: new items, clipboard, rename, trash and delete, undo, recycle bin, archives, colour tags.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

// Shift as the press that triggered the action carried it, not the keyboard's state afterwards.
bool shift_held(BrowserWindow& window);

// Works on the selection and ignores the call's parameter; activate_copy_path_of is the one for a
// named address.
void activate_copy_path(BrowserWindow& window, const ActionCall& call);
void activate_new_folder(BrowserWindow& window, const ActionCall& call);
void activate_new_folder_with_selection(BrowserWindow& window, const ActionCall& call);
void activate_new_link(BrowserWindow& window, const ActionCall& call);
// Reads call.action, so a caller must fill it with one of the four fixed-kind actions; any other
// is refused.
void activate_new_item_of_kind(BrowserWindow& window, const ActionCall& call);
void activate_new_opendocument(BrowserWindow& window, const ActionCall& call);
// The parameter is a template choice as text. A user template is accepted only from inside the
// templates folder.
void activate_new_from_user_template(BrowserWindow& window, const ActionCall& call);
void activate_cut(BrowserWindow& window, const ActionCall& call);
void activate_copy(BrowserWindow& window, const ActionCall& call);
void activate_paste(BrowserWindow& window, const ActionCall& call);
// The parameter names the destination. A call without one does nothing, and an empty one is
// refused.
void activate_paste_into(BrowserWindow& window, const ActionCall& call);
void activate_rename(BrowserWindow& window, const ActionCall& call);
void activate_rename_items(BrowserWindow& window, const ActionCall& call);
void activate_bulk_rename(BrowserWindow& window, const ActionCall& call);
// Becomes activate_delete_permanently while Shift is held, so both must be fit for the same call.
void activate_trash(BrowserWindow& window, const ActionCall& call);
void activate_delete_permanently(BrowserWindow& window, const ActionCall& call);
void activate_duplicate(BrowserWindow& window, const ActionCall& call);
// This and activate_copy_folder act on the address in the parameter and leave the window's
// selection out of it.
void activate_cut_folder(BrowserWindow& window, const ActionCall& call);
void activate_copy_folder(BrowserWindow& window, const ActionCall& call);
void activate_paste_into_folder(BrowserWindow& window, const ActionCall& call);
void activate_rename_folder(BrowserWindow& window, const ActionCall& call);
void activate_trash_folder(BrowserWindow& window, const ActionCall& call);
// Permanent whether or not Shift is held, in contrast to activate_trash_folder.
void activate_delete_folder(BrowserWindow& window, const ActionCall& call);
void activate_undo(BrowserWindow& window, const ActionCall& call);
void activate_redo(BrowserWindow& window, const ActionCall& call);
void activate_cancel_operation(BrowserWindow& window, const ActionCall& call);
void activate_restore(BrowserWindow& window, const ActionCall& call);
void activate_restore_all_items(BrowserWindow& window, const ActionCall& call);
void activate_empty_recycle_bin(BrowserWindow& window, const ActionCall& call);
void activate_empty_trash(BrowserWindow& window, const ActionCall& call);
void activate_clear_recent_files(BrowserWindow& window, const ActionCall& call);
void activate_clear_recent_locations(BrowserWindow& window, const ActionCall& call);
// Puts plain text on the clipboard, not files, and leaves the clipboard as it was when the address
// has no path text.
void activate_copy_path_of(BrowserWindow& window, const ActionCall& call);
void activate_compress_to_zip_of(BrowserWindow& window, const ActionCall& call);
void activate_compress_to_tar_of(BrowserWindow& window, const ActionCall& call);
void activate_compress_to_7z_of(BrowserWindow& window, const ActionCall& call);
void activate_compress_to_of(BrowserWindow& window, const ActionCall& call);
// Returns before the new item exists, and the request may still lapse, so a return is no sign of
// success. The parameter packs a folder, an action name and that action's own parameter, which may
// be empty.
void activate_new_in(BrowserWindow& window, const ActionCall& call);
void activate_show_new_menu(BrowserWindow& window, const ActionCall& call);
void activate_extract_all(BrowserWindow& window, const ActionCall& call);
void activate_extract_here(BrowserWindow& window, const ActionCall& call);
// The handlers without _of compress the selection; those with it take a single address from the
// parameter.
void activate_compress_to_zip(BrowserWindow& window, const ActionCall& call);
void activate_compress_to_tar(BrowserWindow& window, const ActionCall& call);
void activate_compress_to_7z(BrowserWindow& window, const ActionCall& call);
// Opens no dialog when nothing is selected or the window has no location.
void activate_compress_to(BrowserWindow& window, const ActionCall& call);
void activate_create_shortcut(BrowserWindow& window, const ActionCall& call);
// The parameter is a colour tag's name, applied to the selection; a name that is no tag is
// refused.
void activate_toggle_colour_tag(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
