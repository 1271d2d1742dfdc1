// A rename onto a name the folder already holds: two folders are offered a merge, two files a
// free numbered name. Anything else (mixed kinds, links, unreadable items) keeps the first error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/gio_node/file_op_error.hpp"

namespace tw {

inline constexpr int kRenameNumberLimit = 10'000;

// The item's picture, its name and "Date created: {date}" ("—" for an unknown time).
[[nodiscard]] GtkWidget* rename_question_card(const Entry& entry, std::optional<std::int64_t> created);
[[nodiscard]] std::string merge_question_text(std::string_view name);
[[nodiscard]] std::string rename_question_text(std::string_view name, std::string_view numbered);
// The new name with " (n)" before its extension when the renamed file has one, else at its end;
// the stem gives up characters to stay within the name limit, none when nothing of it is left.
[[nodiscard]] std::optional<std::string> numbered_rename_candidate(std::string_view new_name, int number,
                                                                   bool has_extension);

// Called with the "exists" failure of renaming `uri` to `new_name`; `rename_again` renames to a
// chosen free name (its own "exists" is not asked about again), `report` shows `exists` when no
// question applies, `answered` hears a No (false) or a merge started (true).
void rename_conflict_task(BrowserWindow& window, std::string uri, std::string new_name, FileOpError exists,
                          std::move_only_function<void(BrowserWindow&, std::string)> rename_again,
                          std::move_only_function<void(BrowserWindow&, FileOpError)> report,
                          std::move_only_function<void(BrowserWindow&, bool)> answered);

}  // namespace tw
