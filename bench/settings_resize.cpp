// Laying out 300 settings rows (title, description and two controls in a wrapping slot) at
// alternating widths, as a window being resized does, against the same texts and controls in
// plain GtkBox rows whose controls sit in a GtkFlowBox, interleaved, medians of TW_BENCH_RUNS (10)
// rounds of 20 widths each.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "tw-app/settings_page/setting_rows.hpp"

namespace {

constexpr int kRows = 300;
constexpr int kWidths[] = {1200, 480, 900, 360, 1000, 520, 760, 400, 1100, 640};

std::string title_of(int i) { return "Setting number " + std::to_string(i) + " with a longer title"; }
std::string description_of(int i) {
  return "What setting " + std::to_string(i) + " changes, told in a sentence long enough to wrap in a narrow window.";
}

GtkWidget* our_rows() {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  for (int i = 0; i < kRows; ++i) {
    const std::string title = title_of(i), description = description_of(i);
    TwSettingRow* row = tw::SettingRow::create_described({title.c_str(), description.c_str(), ""});
    tw::SettingRow::set_control(row, gtk_button_new_with_label("Choose…"), true);
    tw::SettingRow::set_control(row, gtk_switch_new());
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(row));
  }
  return column;
}

GtkWidget* plain_rows() {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  for (int i = 0; i < kRows; ++i) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* title = gtk_label_new(title_of(i).c_str());
    GtkWidget* description = gtk_label_new(description_of(i).c_str());
    for (GtkWidget* label : {title, description}) {
      gtk_label_set_wrap(GTK_LABEL(label), TRUE);
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_box_append(GTK_BOX(texts), label);
    }
    gtk_widget_set_hexpand(texts, TRUE);
    GtkWidget* controls = gtk_flow_box_new();
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(controls), GTK_SELECTION_NONE);
    gtk_flow_box_append(GTK_FLOW_BOX(controls), gtk_button_new_with_label("Choose…"));
    gtk_flow_box_append(GTK_FLOW_BOX(controls), gtk_switch_new());
    gtk_box_append(GTK_BOX(row), texts);
    gtk_box_append(GTK_BOX(row), controls);
    gtk_box_append(GTK_BOX(column), row);
  }
  return column;
}

// One pass over the widths: measure the height for each width and allocate it.
double lay_out(GtkWidget* column) {
  return bench::seconds([&] {
    for (int round = 0; round < 2; ++round)
      for (int width : kWidths) {
        int minimum = 0, natural = 0;
        gtk_widget_measure(column, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
        gtk_widget_allocate(column, width, natural, -1, nullptr);
      }
  });
}

}  // namespace

int main() {
  gtk_init();
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  // Each column sits in a window of its own, so that styles and fonts apply; it is laid out by hand.
  GtkWidget* ours_window = gtk_window_new();
  GtkWidget* plain_window = gtk_window_new();
  GtkWidget* ours = our_rows();
  GtkWidget* plain = plain_rows();
  gtk_window_set_child(GTK_WINDOW(ours_window), ours);
  gtk_window_set_child(GTK_WINDOW(plain_window), plain);
  gtk_widget_realize(ours_window);
  gtk_widget_realize(plain_window);
  std::vector<double> our_times, plain_times;
  (void)lay_out(ours);
  (void)lay_out(plain);
  for (std::size_t round = 0; round < runs; ++round) {
    plain_times.push_back(lay_out(plain));
    our_times.push_back(lay_out(ours));
  }
  std::printf("%d rows at 20 widths: ours %.1f ms, GtkBox with GtkFlowBox %.1f ms (medians)\n", kRows,
              bench::median_of(our_times) * 1000, bench::median_of(plain_times) * 1000);
  bench::paired_ratio_row("settings_rows_resize", our_times, plain_times, "<=1.5");
  gtk_window_destroy(GTK_WINDOW(ours_window));
  gtk_window_destroy(GTK_WINDOW(plain_window));
  return 0;
}
