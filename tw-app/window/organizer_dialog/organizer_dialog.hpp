// "Organize folder": what the folder's rules would move or copy now, the rules themselves, and
// "Run organizer", which carries out the previewed plan as one operation with one undo step.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/ops/organizer_plan.hpp"
#include "tw-core/transfer/context.hpp"

typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

class BrowserWindow;

inline constexpr std::size_t kOrganizerPreviewRows = 500;

// Plans the folder with the rules on GLib's worker pool; `done` runs on the main context with
// the plan or the failure ("The file operation stopped unexpectedly…" when the worker ends
// without one).
void plan_organizer_task(const OperationContext& context, std::string folder, std::vector<OrganizerRule> rules,
                         std::move_only_function<void(std::expected<OrganizerPlan, FileOpError>)> done);

// The number of file kinds a rule can ask for, and the translated label of one (0 to 4:
// document, picture, music, video, archive); an index out of range gives the first.
inline constexpr std::size_t kRuleKindCount = 5;
[[nodiscard]] std::string rule_kind_label(std::size_t kind);

struct OrganizerDialog {
  std::string folder;
  WeakObject<TwBrowserWindow> window;
  Ref<TwDialog> dialog;
  GtkLabel* summary_label = nullptr;
  GtkListBox* plan_list = nullptr;
  GtkLabel* plan_hint = nullptr;
  GtkListBox* rules_list = nullptr;
  GtkLabel* empty_rules_label = nullptr;
  GtkButton* add_rule_button = nullptr;
  GtkButton* run_button = nullptr;
  std::vector<OrganizerRule> rules;  // every folder's
  std::optional<OrganizerPlan> plan;
  Ref<GCancellable> running_preview;
  std::weak_ptr<OrganizerDialog> self;

  static std::shared_ptr<OrganizerDialog> create(BrowserWindow& window, TwDialog* dialog, std::string folder,
                                                 GtkButton* run_button);
  void fill_rules();
  void refresh_preview();
  std::vector<OrganizerRule> current_rules() const;
  void save_rules(std::vector<OrganizerRule> rules);
  void set_rule_enabled(const std::string& id, bool enabled);
  void set_rule_suggest(const std::string& id, bool suggest);
  void move_rule(const std::string& id, int direction);
  void delete_rule(const std::string& id);
};

// A planned file is acted on unless its name is taken and its rule skips then.
[[nodiscard]] std::size_t acted_on_count(const OrganizerPlan& plan);
// Those planned files, in plan order.
[[nodiscard]] std::vector<OrganizerPlanItem> included_planned_files(const OrganizerPlan& plan);
// Each address at its first place only.
[[nodiscard]] std::vector<std::string> unique_locations(std::vector<std::string> addresses);
// The summary, the rows (at most 500) and the hint lines of a finished plan; the run button is
// sensitive exactly when a file would be acted on.
void organizer_preview(OrganizerDialog& dialog, OrganizerPlan plan);
// The rule's conditions, " → " and its action, as the rules list shows them.
[[nodiscard]] std::string rule_summary(const OrganizerRule& rule);

// Opens the dialog for the shown folder; "Run organizer" runs the previewed plan.
void organize_folder_task(BrowserWindow& window);

}  // namespace tw
