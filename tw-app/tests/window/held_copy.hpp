// A real copy that stays running in a window, for the tests of what a busy window refuses: its
// one file meets a file of the same name, and the window's jobs panel asks. Skip ends it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"

namespace tw::testing {

// Starts the copy with its folders under `scratch`; true once the window asks and counts it.
inline bool start_held_copy(BrowserWindow& window, const std::filesystem::path& scratch) {
  const std::filesystem::path from = scratch / "held-from", to = scratch / "held-to";
  std::filesystem::create_directories(from);
  std::filesystem::create_directories(to);
  std::ofstream(from / "held.txt") << "new";
  std::ofstream(to / "held.txt") << "old";
  run_transfer_task(window, {uri_of(from / "held.txt")}, uri_of(to), TransferMode::Copy);
  TwTransferPanel* panel = window.built().transfer_panel;
  return wait_for([&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); }, 10000) &&
         window.file_operations_running();
}

// Answers Skip as a person would; true once the window no longer counts the copy.
inline bool release_held_copy(BrowserWindow& window) {
  return press(TransferPanel::child(window.built().transfer_panel, "skip_button")) &&
         wait_for([&] { return !window.file_operations_running(); }, 10000);
}

}  // namespace tw::testing
