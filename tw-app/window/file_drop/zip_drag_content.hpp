// What a drag of archive members carries: only a file list, of copies that are made the first
// time anybody asks for it, another program's drop or one of ours. Every later request of the
// same drag gets the same copies or the same failure; nothing is extracted twice.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "tw-core/archive/copy_out/copy_out.hpp"

G_BEGIN_DECLS
#define TW_TYPE_ZIP_DRAG_CONTENT (tw_zip_drag_content_get_type())
G_DECLARE_FINAL_TYPE(TwZipDragContent, tw_zip_drag_content, TW, ZIP_DRAG_CONTENT, GdkContentProvider)
G_END_DECLS

namespace tw {

class BrowserWindow;

// Each call starts one copy-out and hands its result to the callback once.
using CopiesPreparer = std::function<void(std::move_only_function<void(CopyOutResult)>)>;

namespace zip_drag_content {

// A new content (owned by the caller) that has not asked for copies yet.
[[nodiscard]] TwZipDragContent* create(std::shared_ptr<const CopiesPreparer> preparer);
// The preparer of a drag started in `window`: the members are taken out through it, while it
// lives; a note about left-out links goes to its toast.
[[nodiscard]] std::shared_ptr<const CopiesPreparer> window_preparer(BrowserWindow& window,
                                                                    std::vector<ArchiveMemberRef> members);

}  // namespace zip_drag_content

// The copies of the content: the first request makes them, requests meanwhile wait for them,
// later ones get the stored answer at once. `done` runs on the main context.
void await_zip_copies(TwZipDragContent* content, std::move_only_function<void(CopyOutResult)> done);
// The content of the drag behind a drop of this process, when it carries archive members.
[[nodiscard]] TwZipDragContent* zip_drag_content_of_drop(GdkDrop* drop);
[[nodiscard]] bool drop_carries_zip_copies(GdkDrop* drop);

}  // namespace tw
