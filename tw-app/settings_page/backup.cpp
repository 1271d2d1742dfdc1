/*
 * Builds the two settings rows that save the settings to a JSON file and load them back, and runs
 * the asynchronous file work behind them. An export serialises the settings and writes them in one
 * step; an import goes through query, open, read, check and a confirmation before the context's
 * import hook gets the text. One heap-allocated BackupJob carries a run's state: each GIO callback
 * takes it back from its data pointer, then releases it to the next step or frees it on return.
 * Between steps the page is held only weakly, so a pending operation does not keep it alive.
 */
#include "tw-app/settings_page/backup.hpp"

#include <memory>
#include <optional>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

constexpr const char* kSuggestedName = "Tidewell settings.json";

// State of one export or import. It has one owner at a time, so a step that returns early ends the
// run and frees everything with it.
struct BackupJob {
  WeakObject<TwSettingsPage> page;
  Ref<GFile> file;
  std::string name;
  // On export, the bytes being written: GIO does not copy them, so they must live until
  // on_exported. On import, the validated file contents.
  std::string text;
  // Target of the asynchronous read; it must not be resized while that read is pending.
  std::vector<char> buffer;
};

// The pointer left in filter_out is borrowed: the returned list holds the only reference, so it is
// good only while that list lives.
Ref<GListStore> settings_file_filters(GtkFileFilter** filter_out) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, translate("Settings files (JSON)").c_str());
  gtk_file_filter_add_mime_type(filter, "application/json");
  gtk_file_filter_add_pattern(filter, "*.json");
  auto filters = Ref<GListStore>::adopt(g_list_store_new(GTK_TYPE_FILE_FILTER));
  g_list_store_append(filters.get(), filter);
  *filter_out = filter;
  g_object_unref(filter);
  return filters;
}

// Takes an untranslated title and returns a reference the caller must drop. The local list keeps
// the filter alive until the dialog has taken both.
GtkFileDialog* settings_file_dialog(const char* title) {
  GtkFileDialog* dialog = gtk_file_dialog_new();
  gtk_file_dialog_set_title(dialog, translate(title).c_str());
  gtk_file_dialog_set_modal(dialog, TRUE);
  GtkFileFilter* filter = nullptr;
  Ref<GListStore> filters = settings_file_filters(&filter);
  gtk_file_dialog_set_filters(dialog, G_LIST_MODEL(filters.get()));
  gtk_file_dialog_set_default_filter(dialog, filter);
  return dialog;
}

// Null when the page is not inside a window. The file dialogs accept that as having no parent;
// confirm_import stops there.
GtkWindow* page_window(TwSettingsPage* page) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page));
  return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

void report_import_failure(TwSettingsPage* page, const std::string& name,
                           const std::string& error) {
  SettingsPage::emit_message(page,
                             translate_format("Could not import settings from {name}: {error}",
                                              {{"name", name}, {"error", error}}));
}

// Ends the chain with a failure, told while the page exists.
void fail_import(std::unique_ptr<BackupJob> job, const std::string& error) {
  // The job was passed by value, so it is freed on return whether or not the page was still there
  // to show the message.
  if (Ref<TwSettingsPage> page = job->page.lock())
    report_import_failure(page.get(), job->name, error);
}

std::string too_large() {
  return translate("This file is too large to be a settings file.");
}
std::string not_settings() {
  return translate("This is not an Tidewell settings file. Nothing was changed.");
}

// Hands the text to the context's import hook; without a hook nothing happens. The result callback
// keeps its own copy of the name and a weak page, since it may run after this call has returned.
void apply_import(TwSettingsPage* page, std::string name, std::string text) {
  const SettingsContext& context = SettingsPage::context(page);
  if (!context.import_settings) return;
  context.import_settings(std::move(text), [weak = WeakObject<TwSettingsPage>(page),
                                            name](const SettingsImportResult& result) {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    if (!result) return report_import_failure(page.get(), name, result.error().display_text());
    const ImportReport& missing = *result;
    if (missing.empty()) {
      SettingsPage::emit_finished(
          page.get(), translate_format("Settings imported from {name}.", {{"name", name}}));
      return;
    }
    // Names at most three missing entries and counts the rest: five entries a to e give "a, b, c,
    // 2 more", while exactly three give "a, b, c" with no count.
    std::string paths;
    for (std::size_t i = 0; i < missing.size() && i < 3; ++i)
      paths += (i == 0 ? "" : ", ") + missing[i];
    if (missing.size() > 3)
      paths +=
          ", " + translate_format("{count} more", {{"count", std::to_string(missing.size() - 3)}});
    SettingsPage::emit_message(
        page.get(),
        translate_format(
            "Settings imported from {name}. Not on this computer, kept as they are: {paths}.",
            {{"name", name}, {"paths", paths}}));
  });
}

// Asks before anything is replaced. The job waits in the dialog's callback until there is an
// answer.
void confirm_import(TwSettingsPage* page, std::unique_ptr<BackupJob> job) {
  GtkWindow* parent = page_window(page);
  if (parent == nullptr) return;
  TwDialog* dialog =
      Dialog::create(parent, translate("Import settings"),
                     translate_format("Replace your Tidewell settings with the ones in {name}?",
                                      {{"name", job->name}}));
  Dialog& shown = Dialog::of(dialog);
  const unsigned replace = shown.add_response(translate("Replace"), DialogButtonStyle::Accent);
  shown.add_cancel_button();
  shown.present();
  // A lambda that captures a unique_ptr cannot be copied, so the job moves into a shared_ptr. That
  // also lets the text be moved out below, as the lambda's constness does not reach the object
  // pointed to.
  shown.run([job = std::shared_ptr<BackupJob>(std::move(job)), replace](Answer answer) {
    // Any answer other than Replace leaves the settings untouched.
    if (answer != replace) return;
    Ref<TwSettingsPage> page = job->page.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    apply_import(page.get(), job->name, std::move(job->text));
  });
}

void on_import_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BackupJob> job(static_cast<BackupJob*>(data));
  GError* error = nullptr;
  gsize read = 0;
  const gboolean ok = g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &read, &error);
  // Closed on success and failure alike. A close error is ignored because the bytes are already in
  // the buffer.
  g_input_stream_close(G_INPUT_STREAM(source), nullptr, nullptr);
  if (!ok) {
    const std::string message = error->message;
    g_error_free(error);
    return fail_import(std::move(job), message);
  }
  // One byte more than the limit was asked for: a file that grew past it is refused.
  if (read > kLargestSettingsFile) return fail_import(std::move(job), too_large());
  // Also refuses a zero byte anywhere in the read length, which the variant with an explicit
  // length treats as invalid.
  if (!g_utf8_validate_len(job->buffer.data(), read, nullptr))
    return fail_import(std::move(job), not_settings());
  Ref<TwSettingsPage> page = job->page.lock();
  if (!page) return;
  job->text.assign(job->buffer.data(), read);
  job->buffer = {};
  // A trial import onto default settings, with the result thrown away: a file that cannot be
  // imported is reported before the user is asked to replace anything. Only the text goes on to
  // the real import.
  if (auto imported = SettingsData::import_settings(SettingsData{}, job->text); !imported)
    return fail_import(std::move(job), imported.error().display_text());
  confirm_import(page.get(), std::move(job));
}

void on_import_opened(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BackupJob> job(static_cast<BackupJob*>(data));
  GError* error = nullptr;
  auto stream = Ref<GFileInputStream>::adopt(g_file_read_finish(G_FILE(source), result, &error));
  if (!stream) {
    const std::string message = error->message;
    g_error_free(error);
    return fail_import(std::move(job), message);
  }
  // Sized before the pointer is taken, because a later resize could move the storage GIO writes
  // into.
  job->buffer.resize(kLargestSettingsFile + 1);
  // Fetched ahead of the call because argument order is unspecified: job.release() could run first
  // and leave job null. The buffer itself stays put, as the job is not moved in memory.
  char* into = job->buffer.data();
  g_input_stream_read_all_async(G_INPUT_STREAM(stream.get()), into, kLargestSettingsFile + 1,
                                G_PRIORITY_DEFAULT, nullptr, on_import_read, job.release());
}

// Checks type and size before opening. The size is only an early refusal, since the file may still
// grow; on_import_read checks again.
void on_import_queried(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BackupJob> job(static_cast<BackupJob*>(data));
  GError* error = nullptr;
  auto info = Ref<GFileInfo>::adopt(g_file_query_info_finish(G_FILE(source), result, &error));
  if (!info) {
    const std::string message = error->message;
    g_error_free(error);
    return fail_import(std::move(job), message);
  }
  // A pipe or a device is never opened: reading one could block or never end.
  if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR)
    return fail_import(std::move(job), not_settings());
  // A file of exactly the limit passes.
  if (g_file_info_get_size(info.get()) > static_cast<goffset>(kLargestSettingsFile))
    return fail_import(std::move(job), too_large());
  // Read out before job.release() can empty the pointer in the argument list below.
  GFile* file = job->file.get();
  g_file_read_async(file, G_PRIORITY_DEFAULT, nullptr, on_import_opened, job.release());
}

void on_exported(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BackupJob> job(static_cast<BackupJob*>(data));
  GError* error = nullptr;
  const gboolean ok = g_file_replace_contents_finish(G_FILE(source), result, nullptr, &error);
  // Copied before the error is freed, and both happen before the page check so that nothing leaks
  // when the page is gone.
  std::string failure = ok ? std::string() : std::string(error->message);
  if (error != nullptr) g_error_free(error);
  Ref<TwSettingsPage> page = job->page.lock();
  if (!page) return;
  if (ok)
    SettingsPage::emit_finished(
        page.get(), translate_format("Settings exported to {name}.", {{"name", job->name}}));
  else
    SettingsPage::emit_message(page.get(),
                               translate_format("Could not export settings to {name}: {error}",
                                                {{"name", job->name}, {"error", failure}}));
}

void open_export_dialog(TwSettingsPage* page) {
  GtkFileDialog* dialog = settings_file_dialog("Export settings");
  gtk_file_dialog_set_initial_name(dialog, kSuggestedName);
  gtk_file_dialog_save(
      dialog, page_window(page), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakObject<TwSettingsPage>> weak(
            static_cast<WeakObject<TwSettingsPage>*>(data));
        auto file = Ref<GFile>::adopt(
            gtk_file_dialog_save_finish(GTK_FILE_DIALOG(source), result, nullptr));
        // No file, as after a cancelled dialog, ends the run without a message; the weak reference
        // is freed either way.
        if (!file) return;
        Ref<TwSettingsPage> page = weak->lock();
        if (!page) return g_debug("Failed to upgrade `page`");
        export_settings_to(page.get(), file.get());
      },
      new WeakObject<TwSettingsPage>(page));
  // Drops only the creation reference; the pending save operation holds its own until the callback
  // has run.
  g_object_unref(dialog);
}

void open_import_dialog(TwSettingsPage* page) {
  GtkFileDialog* dialog = settings_file_dialog("Import settings");
  gtk_file_dialog_open(
      dialog, page_window(page), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakObject<TwSettingsPage>> weak(
            static_cast<WeakObject<TwSettingsPage>*>(data));
        auto file = Ref<GFile>::adopt(
            gtk_file_dialog_open_finish(GTK_FILE_DIALOG(source), result, nullptr));
        if (!file) return;
        Ref<TwSettingsPage> page = weak->lock();
        if (!page) return g_debug("Failed to upgrade `page`");
        import_settings_from(page.get(), file.get());
      },
      new WeakObject<TwSettingsPage>(page));
  g_object_unref(dialog);
}

void button_row(TwSettingsGroup* group, TwSettingsPage* page, const RowText& text,
                const char* label, void (*open)(TwSettingsPage*)) {
  TwSettingRow* row = SettingRow::create(text);
  GtkWidget* button = setting_button(translate(label), ButtonStyle::Bordered);
  // The handler's data slot is taken by the weak page, so the function to call travels on the
  // button itself.
  g_object_set_data(G_OBJECT(button), "tw-open", reinterpret_cast<gpointer>(open));
  // Owned by the signal connection: the closure's notify deletes it when the handler goes away,
  // not after a click, so the button works repeatedly.
  auto* weak = new WeakObject<TwSettingsPage>(page);
  g_signal_connect_data(
      button, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
        Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
        if (!page) return g_debug("Failed to upgrade `page`");
        reinterpret_cast<void (*)(TwSettingsPage*)>(g_object_get_data(G_OBJECT(button), "tw-open"))(
            page.get());
      }),
      weak,
      +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); },
      GConnectFlags(0));
  SettingRow::set_control(row, button, true);
  SettingsGroup::append(group, row);
  SettingsGroup::update_visibility(group);
}

}  // namespace

// Name used in messages: the last path component, else the whole URI, else an empty string. A file
// backups/mine.json gives "mine.json".
std::string backup_file_name(GFile* file) {
  std::unique_ptr<char, decltype(&g_free)> base(g_file_get_basename(file), g_free);
  if (base && base.get()[0] != '\0') return base.get();
  std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file), g_free);
  return uri ? uri.get() : "";
}

TwSettingsGroup* build_backup_group(TwSettingsPage* page) {
  TwSettingsGroup* group = SettingsGroup::create(translate("Back up settings"));
  button_row(group, page,
             {"Export settings",
              "Saves your Tidewell settings in one file you can take to another computer: views, "
              "layout, confirmations, icons, Quick access pins and network folders. Passwords, "
              "history and window sizes stay here.",
              "export save backup back up transfer settings preferences json new computer migrate"},
             "Export settings…", open_export_dialog);
  button_row(group, page,
             {"Import settings",
              "Replaces your Tidewell settings with the ones in a file saved with Export settings.",
              "import load backup back up transfer settings preferences json new computer migrate"},
             "Import settings…", open_import_dialog);
  return group;
}

void export_settings_to(TwSettingsPage* page, GFile* file) {
  const SettingsContext& context = SettingsPage::context(page);
  auto job = std::make_unique<BackupJob>();
  job->page = WeakObject<TwSettingsPage>(page);
  job->file = Ref<GFile>::share(file);
  job->name = backup_file_name(file);
  // Without a settings_data hook, the defaults are exported.
  job->text = SettingsData::export_settings(context.settings_data ? context.settings_data()
                                                                  : SettingsData{});
  // Bound before release() empties the pointer. The string lives inside the heap job, so the
  // reference stays good until on_exported frees it.
  const std::string& text = job->text;
  // Overwrites an existing file whatever its etag and makes no backup; the private flag limits
  // access to a newly created file to the current user.
  g_file_replace_contents_async(file, text.data(), text.size(), nullptr, FALSE,
                                G_FILE_CREATE_PRIVATE, nullptr, on_exported, job.release());
}

// Starts the chain by asking for type and size only, the two attributes on_import_queried tests.
// The job shares ownership of the file because the open step needs it after the caller has let go.
void import_settings_from(TwSettingsPage* page, GFile* file) {
  (void)SettingsPage::context(page);
  auto job = std::make_unique<BackupJob>();
  job->page = WeakObject<TwSettingsPage>(page);
  job->file = Ref<GFile>::share(file);
  job->name = backup_file_name(file);
  g_file_query_info_async(file, G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
                          G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr, on_import_queried,
                          job.release());
}

}  // namespace tw
