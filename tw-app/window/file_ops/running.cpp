#include "tw-app/window/file_ops/running.hpp"

#include <algorithm>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/base/main_context.hpp"

namespace tw {
namespace {

using Jobs = std::vector<std::shared_ptr<RunningJob>>;
constexpr const char* kJobsKey = "tw-running-jobs";

Jobs& jobs_of(TwBrowserWindow* window) {
  auto* jobs = static_cast<Jobs*>(g_object_get_data(G_OBJECT(window), kJobsKey));
  if (jobs == nullptr) {
    jobs = new Jobs();
    g_object_set_data_full(G_OBJECT(window), kJobsKey, jobs, [](gpointer data) { delete static_cast<Jobs*>(data); });
  }
  return *jobs;
}

void show_panel(TwTransferPanel* panel) {
  if (panel != nullptr) gtk_widget_set_visible(GTK_WIDGET(panel), TransferPanel::shows_action(panel));
}

}  // namespace

std::shared_ptr<RunningJob> begin_job(BrowserWindow& window, std::string caption) {
  auto job = std::make_shared<RunningJob>();
  job->caption = std::move(caption);
  // The copy options are the preferences as they are now: a later change leaves a running job alone.
  const Preferences prefs = window.preferences_snapshot();
  job->context.speed_limit_mib = prefs.copy_speed_limit_mib;
  job->context.verify = prefs.copy_verify;
  job->context.delete_replaced = !prefs.recycle_replaced_files;
  if (TwTransferPanel* panel = window.built().transfer_panel) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_add_css_class(row, "transfer-action");
    GtkWidget* label = gtk_label_new(job->caption.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_append(GTK_BOX(row), label);
    job->bar = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(job->bar));
    gtk_list_box_append(TransferPanel::rows(panel), row);
    job->row = gtk_widget_get_parent(row);  // the list's own row
    show_panel(panel);
  }
  jobs_of(window.widget()).push_back(job);
  window.set_file_operations_running(true);
  window.schedule_action_state_update();
  return job;
}

void finish_job(TwBrowserWindow* window, const std::shared_ptr<RunningJob>& job) {
  if (window == nullptr || job == nullptr) return;
  BrowserWindow& w = BrowserWindow::of(window);
  Jobs& jobs = jobs_of(window);
  std::erase(jobs, job);
  if (TwTransferPanel* panel = w.built().transfer_panel) {
    if (job->row != nullptr) gtk_list_box_remove(TransferPanel::rows(panel), job->row);
    show_panel(panel);
  }
  job->row = nullptr;
  job->bar = nullptr;
  w.set_file_operations_running(!jobs.empty());
  w.schedule_action_state_update();
}

void show_failure(BrowserWindow& window, const FileOpError& error) {
  if (error.kind != FileOpError::Kind::Cancelled) window.show_toast(error.message());
}

std::size_t running_job_count(BrowserWindow& window) { return jobs_of(window.widget()).size(); }

void cancel_operation(BrowserWindow& window) {
  for (const auto& job : jobs_of(window.widget())) g_cancellable_cancel(job->context.cancellable.get());
}

ProgressSender job_progress_sender(TwBrowserWindow* window, const std::shared_ptr<RunningJob>& job) {
  WeakObject<TwBrowserWindow> weak(window);
  std::weak_ptr<RunningJob> weak_job = job;
  return [weak, weak_job](const FileProgress& report) {
    const double fraction = report.fraction_known ? std::clamp(report.fraction, 0.0, 1.0) : -1.0;
    std::string text = report.text;
    post_to_context(nullptr, [weak, weak_job, fraction, text = std::move(text)] {
      Ref<TwBrowserWindow> alive = weak.lock();
      auto job = weak_job.lock();
      if (!alive || !job || job->bar == nullptr) return;
      if (fraction < 0) gtk_progress_bar_pulse(job->bar);
      else gtk_progress_bar_set_fraction(job->bar, fraction);
      if (!text.empty()) gtk_widget_set_tooltip_text(GTK_WIDGET(job->bar), text.c_str());
    });
  };
}

}  // namespace tw
