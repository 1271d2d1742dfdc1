// The editor of one organizer rule: its name, how its conditions combine, up to 16 conditions,
// the action with its folder, the answer to a taken name and the suggestion flag. "Save" checks
// the rule and merges it by id into the stored rules.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "tw-core/base/gobject.hpp"
#include "tw-core/ops/organizer_rules.hpp"

namespace tw {

struct OrganizerDialog;

// A fresh rule for the folder: a random id, one empty Extension condition, MoveTo nowhere yet.
[[nodiscard]] OrganizerRule new_rule_for_folder(std::string_view folder);
// A whole number of KB (0), MB (1) or GB (2) in bytes.
[[nodiscard]] std::expected<std::uint64_t, std::string> parse_size_text(unsigned unit, std::string_view text);
// A folder on this computer as its file address; "~" is the home folder.
[[nodiscard]] std::expected<std::string, std::string> parse_destination_text(std::string_view text);
// Days as typed: an unsigned 32-bit decimal number, with an optional "+".
[[nodiscard]] std::expected<std::uint64_t, std::string> parse_days_text(std::string_view text);
// The byte count in the largest unit that divides it, as the size row shows it.
[[nodiscard]] std::pair<std::uint64_t, unsigned> size_in_unit(std::uint64_t bytes);

// The "Browse…" chooser for a destination as typed: modal, opening in the typed folder when it
// is one.
[[nodiscard]] Ref<GtkFileDialog> destination_chooser(std::string_view typed);

// The translated label of a condition kind (0 to 6, in the order of `RuleCondition::Type`), as
// the editor lists them and rule summaries write them; out of range gives the first.
[[nodiscard]] std::string condition_label(std::size_t kind);

// Opens the editor over the organizer dialog: the rule with the id, or a new one.
void edit_rule_task(std::shared_ptr<OrganizerDialog> dialog, std::optional<std::string> id);

}  // namespace tw
