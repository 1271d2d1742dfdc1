// The Default apps category: who answers folders, SMB links, ZIP files, Show in folder, other
// apps' Open and Save dialogs and Super+E, the buttons that make Tidewell answer them or give
// them back, and the switches about requests from other apps.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "tw-app/settings_page/default_apps_status.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-app/settings_store/weak_object.hpp"

namespace tw {

// The page's widgets, held weakly, and the state its handlers and tasks share.
struct DefaultAppsView {
  WeakObject<TwSettingsPage> page;
  WeakObject<TwStatusCard> status_card;
  WeakObject<GtkWidget> make_default, include_show_in_folder, include_dialogs, include_zip;
  WeakObject<GtkWidget> folders_value, smb_value, zip_value;
  WeakObject<TwSettingRow> zip_row, show_in_folder_row, dialogs_row, shortcut_row;
  WeakObject<GtkWidget> use_for_zips, restore_previous, restore_zip;
  WeakObject<GtkWidget> dialogs_enable, apply_now, restore_dialogs, shortcut_switch;
  // Set while a status moves the Super+E switch, so its handler starts nothing.
  bool updating_shortcut = false;
  // Raised by every read and every task start; only the newest read is shown.
  std::uint64_t generation = 0;
  // Tasks started and not ended yet; no read is shown while one runs.
  unsigned running_tasks = 0;
  bool packaged_image = false;

  // Starts one status read; only a read still current when it ends is shown.
  static void refresh(const std::shared_ptr<DefaultAppsView>& view);
  static void show_status(DefaultAppsView& view, const DefaultAppsStatus& status);
  // Makes default, restores, the dialogs' controls and Super+E wait for the task; the other
  // buttons stay usable, their tasks queued behind it.
  static void set_busy(DefaultAppsView& view);
  static void start_task(const std::shared_ptr<DefaultAppsView>& view, DefaultAppsTask task);
};

struct DefaultAppsParts {
  TwSettingsSection* section = nullptr;
  // Shown under ZIP & archives.
  TwSettingsGroup* from_other_apps = nullptr;
  std::shared_ptr<DefaultAppsView> view;
};

[[nodiscard]] DefaultAppsParts build_default_apps_section(TwSettingsPage* page);

}  // namespace tw
