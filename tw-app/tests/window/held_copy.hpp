// A real copy that stays running in a window, for the tests of what a busy window refuses: its
// one file meets a file of the same name, and the window's jobs panel asks. Skip ends it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"

namespace tw::testing {

// Starts a copy with its folders under `scratch` (held-from, held-to) that stays running: its
// one file meets a file of the same name. The window counts the job at once; it asks a moment
// later.
inline void begin_held_copy(BrowserWindow& window, const std::filesystem::path& scratch) {
  const std::filesystem::path from = scratch / "held-from", to = scratch / "held-to";
  std::filesystem::create_directories(from);
  std::filesystem::create_directories(to);
  std::ofstream(from / "held.txt") << "new";
  std::ofstream(to / "held.txt") << "old";
  run_transfer_task(window, {uri_of(from / "held.txt")}, uri_of(to), TransferMode::Copy);
}

// Starts the held copy; true once the window asks and counts it.
inline bool start_held_copy(BrowserWindow& window, const std::filesystem::path& scratch) {
  const std::size_t before = running_job_count(window);
  begin_held_copy(window, scratch);
  TwTransferPanel* panel = window.built().transfer_panel;
  return running_job_count(window) == before + 1 &&
         wait_for([&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); }, 10000) &&
         window.file_operations_running();
}

// Answers Skip as a person would; true once the window no longer counts the copy.
inline bool release_held_copy(BrowserWindow& window) {
  return press(TransferPanel::child(window.built().transfer_panel, "skip_button")) &&
         wait_for([&] { return !window.file_operations_running(); }, 10000);
}

// Starts `count` held copies beside each other, each with its folders under scratch/N.
inline bool start_held_copies(BrowserWindow& window, const std::filesystem::path& scratch, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!start_held_copy(window, scratch / std::to_string(i))) return false;
  return true;
}

// Answers Skip on held copies' questions, wherever their panels show, as a person would,
// until the window runs no more than `leave` jobs.
inline bool release_held_copies(BrowserWindow& window, std::size_t leave = 0) {
  std::function<GtkWidget*(GtkWidget*)> asking = [&](GtkWidget* at) -> GtkWidget* {
    if (TW_IS_TRANSFER_PANEL(at) && gtk_widget_get_mapped(TransferPanel::child(TW_TRANSFER_PANEL(at), "question")))
      return TransferPanel::child(TW_TRANSFER_PANEL(at), "skip_button");
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GtkWidget* found = asking(c)) return found;
    return nullptr;
  };
  return wait_for([&] {
    if (running_job_count(window) <= leave) return true;
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWidget* skip = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && skip == nullptr; ++i) {
      GtkWidget* top = GTK_WIDGET(g_list_model_get_item(toplevels, i));
      skip = asking(top);
      g_object_unref(top);
    }
    if (skip != nullptr) {
      const std::size_t before = running_job_count(window);
      press(skip);
      wait_for([&] { return running_job_count(window) < before; }, 5000);
    }
    return false;
  }, 30000) && (leave > 0 || !window.file_operations_running());
}

}  // namespace tw::testing
