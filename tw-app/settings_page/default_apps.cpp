/*
 * Builds the default-apps section and keeps its texts, switches and buttons in step with what the
 * service reports. A click goes to start_task, which disables the controls, queues a job and, when
 * its result arrives, lets end_task report it and ask for a new status. refresh reads that status
 * asynchronously and show_status paints it, giving back what set_busy disabled. The shared view
 * ties these steps together: it refers to widgets weakly, counts running tasks and numbers the
 * reads so that a late answer is dropped. Jobs go through one queue shared by all pages of the
 * process.
 */
#include "tw-app/settings_page/default_apps.hpp"

#include <deque>
#include <functional>
#include <utility>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/brave.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

using ViewPtr = std::shared_ptr<DefaultAppsView>;

// The integration's changes run one at a time, whichever window asked: two of them never
// record each other's results as the previous handlers.
struct JobQueue {
  // Each job receives a callback and must call it when its work is over; until then nothing behind
  // it starts.
  std::deque<std::function<void(std::function<void()>)>> waiting;
  bool running = false;
};

// A function-local static gives the whole process one queue, made on first use. It has no lock, so
// it must be used from one thread.
JobQueue& job_queue() {
  static JobQueue queue;
  return queue;
}

// Starts the oldest job unless one is under way. With A running, a queued B returns here at once;
// when A calls its callback, running is cleared and this function is entered again to start B.
void run_next_job() {
  JobQueue& queue = job_queue();
  if (queue.running || queue.waiting.empty()) return;
  auto job = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  // Set before the job is called, because a job may finish synchronously. Set afterwards, it would
  // overwrite the false written by the callback and the queue would stand still.
  queue.running = true;
  job([] {
    job_queue().running = false;
    run_next_job();
  });
}

void enqueue_job(std::function<void(std::function<void()>)> job) {
  job_queue().waiting.push_back(std::move(job));
  run_next_job();
}

// These helpers lock the weak reference for the length of one call and do nothing once the widget
// is gone, so a result that arrives after the page has closed needs no check by the caller.
template <class T>
void set_sensitive(const WeakObject<T>& weak, bool sensitive) {
  if (Ref<T> widget = weak.lock()) gtk_widget_set_sensitive(GTK_WIDGET(widget.get()), sensitive);
}

void set_label(const WeakObject<GtkWidget>& weak, const std::string& text) {
  if (Ref<GtkWidget> label = weak.lock()) gtk_label_set_text(GTK_LABEL(label.get()), text.c_str());
}

void set_status_line(const WeakObject<TwSettingRow>& weak, const std::string& text) {
  if (Ref<TwSettingRow> row = weak.lock()) SettingRow::set_optional_label(row.get(), text);
}

// A switch that no longer exists counts as off.
bool switch_on(const WeakObject<GtkWidget>& weak) {
  Ref<GtkWidget> widget = weak.lock();
  return widget && gtk_switch_get_active(GTK_SWITCH(widget.get()));
}

// The pointer is borrowed from the page's context and may be null. Work that goes on after the
// call needs its own shared_ptr, as start_task takes.
const DefaultAppsService* service_of(TwSettingsPage* page) {
  return SettingsPage::context(page).default_apps.get();
}

// The handler has no captures, so the view and the task travel in a heap object that is freed
// along with the signal connection. The handler thus owns the view, which makes no cycle because
// the view holds its widgets weakly.
void connect_task(GtkWidget* control, const ViewPtr& view, DefaultAppsTask task) {
  struct Hold {
    ViewPtr view;
    DefaultAppsTask task;
  };
  g_signal_connect_data(control, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
    auto* hold = static_cast<Hold*>(data);
    DefaultAppsView::start_task(hold->view, hold->task);
  }), new Hold{view, task}, +[](gpointer data, GClosure*) { delete static_cast<Hold*>(data); }, GConnectFlags(0));
}

// Fits only signals whose handler takes nothing but the instance and the user data, such as
// "clicked"; a "notify" signal passes a further argument, so the shortcut switch is connected by
// hand.
void on_view_signal(gpointer instance, const char* signal, const ViewPtr& view, void (*run)(const ViewPtr&)) {
  struct Hold {
    ViewPtr view;
    void (*run)(const ViewPtr&);
  };
  g_signal_connect_data(instance, signal, G_CALLBACK(+[](GObject*, gpointer data) {
    auto* hold = static_cast<Hold*>(data);
    hold->run(hold->view);
  }), new Hold{view, run}, +[](gpointer data, GClosure*) { delete static_cast<Hold*>(data); }, GConnectFlags(0));
}

GtkWidget* on_switch() {
  GtkWidget* control = new_setting_switch();
  gtk_switch_set_active(GTK_SWITCH(control), TRUE);
  return control;
}

// Puts the controls in the row in list order, and all of them share the one buttons flag. The row
// is returned because some callers keep it for its status line.
TwSettingRow* add_row(TwSettingsGroup* group, TwSettingRow* row, std::initializer_list<GtkWidget*> controls,
                      bool buttons) {
  for (GtkWidget* control : controls) SettingRow::set_control(row, control, buttons);
  SettingsGroup::append(group, row);
  SettingsGroup::update_visibility(group);
  return row;
}

TwSettingRow* add_row(TwSettingsGroup* group, const RowText& text, std::initializer_list<GtkWidget*> controls,
                      bool buttons) {
  return add_row(group, SettingRow::create(text), controls, buttons);
}

// Runs once for each finished job, before the queue moves on. A failed result becomes a plain
// message with its error text and counts as no change, so other listeners are told only of changes
// that took place.
void end_task(const ViewPtr& view, const DefaultAppsService* service, DefaultAppsTask task,
              const DefaultAppsResult& result) {
  DefaultAppsOutcome outcome;
  if (result) {
    outcome = task_outcome(task, *result);
    if (outcome.changed && service != nullptr && service->emit_changed) service->emit_changed();
  } else {
    outcome = {DefaultAppsSignal::Message, result.error(), false};
  }
  // The page may have closed while the task ran. Its messages are then dropped, but the count
  // below is still kept right.
  if (Ref<TwSettingsPage> page = view->page.lock()) {
    if (outcome.signal == DefaultAppsSignal::Message) SettingsPage::emit_message(page.get(), outcome.text);
    if (outcome.signal == DefaultAppsSignal::Finished) SettingsPage::emit_finished(page.get(), outcome.text);
  }
  // Has to drop before the refresh, whose answer is ignored while a task is running. With two
  // tasks started, the first end leaves 1 and its status is not shown; the second leaves 0 and the
  // controls come back.
  if (view->running_tasks > 0) --view->running_tasks;
  DefaultAppsView::refresh(view);
}

}  // namespace

// Asks for a fresh status and shows it only if it is still the newest request. Without a page, a
// service or a reader, the section keeps what it shows.
void DefaultAppsView::refresh(const ViewPtr& view) {
  Ref<TwSettingsPage> page = view->page.lock();
  if (!page) return;
  const DefaultAppsService* service = service_of(page.get());
  if (service == nullptr || !service->read_status) return;
  const std::uint64_t generation = ++view->generation;
  service->read_status([view, generation](DefaultAppsStatus status) {
    // Both tests are needed. Say a read starts as 4, a task then makes it 5 and that task's
    // closing refresh makes it 6: if answer 4 comes last, no task is running any more and only the
    // number rejects it. The task count covers a read that was started while a task was still
    // going.
    if (view->generation != generation || view->running_tasks != 0) return;
    show_status(*view, status);
  });
}

// Has no counterpart that enables: show_status sets each of these controls again, also when the
// defaults could not be read. A control added here needs a line there on both paths, or it stays
// disabled after the first task.
void DefaultAppsView::set_busy(DefaultAppsView& view) {
  for (const WeakObject<GtkWidget>* control :
       {&view.make_default, &view.restore_previous, &view.dialogs_enable, &view.apply_now, &view.restore_dialogs,
        &view.shortcut_switch})
    set_sensitive(*control, false);
}

// Paints one status in two parts. What comes before the check of status.defaults doesn't depend on
// it and is shown either way; the handler names, the title and the restore buttons depend on
// whether that read succeeded.
void DefaultAppsView::show_status(DefaultAppsView& view, const DefaultAppsStatus& status) {
  const bool image = view.packaged_image;
  set_status_line(view.show_in_folder_row, show_in_folder_line(status.show_in_folder));
  set_status_line(view.dialogs_row, file_dialogs_status_text(status.dialogs, image));
  const bool available = status.dialogs.available;
  const bool ours = status.dialogs.ours;
  // Stays clickable when the dialogs are already ours but gtk3 or kde reads 1, so enabling can be
  // run again. Available and ours with both at 0 disables it.
  set_sensitive(view.dialogs_enable, available && (!ours || status.dialogs.gtk3 == 1 || status.dialogs.kde == 1));
  set_sensitive(view.apply_now, available);
  // Depends on ours alone, so the dialogs can be given back even when they are reported as
  // unavailable.
  set_sensitive(view.restore_dialogs, ours);
  if (Ref<GtkWidget> include = view.include_dialogs.lock()) {
    // start_task reads the switch's position and not whether it can be clicked, so disabling it is
    // not enough: left on, Make default would still ask for the dialogs. A later status that finds
    // them available makes the switch clickable but does not turn it on.
    if (!available) gtk_switch_set_active(GTK_SWITCH(include.get()), FALSE);
    gtk_widget_set_sensitive(include.get(), available);
  }
  if (Ref<TwStatusCard> card = view.status_card.lock())
    StatusCard::set_text(
        card.get(),
        image ? translate("To make Tidewell your default file explorer, install its distribution package or the "
                          "Flatpak. The AppImage does not register itself with the desktop.")
        : available ? translate("Open local folders, SMB links and other apps' Open and Save dialogs in Tidewell.")
                    : translate("Open local folders and SMB links in Tidewell."));
  set_status_line(view.shortcut_row, launch_shortcut_note(status.launch_shortcut));
  using ShortcutKind = LaunchShortcutStatus::Kind;
  const ShortcutKind shortcut = status.launch_shortcut.kind;
  if (Ref<GtkWidget> control = view.shortcut_switch.lock()) {
    // Setting the switch emits notify::active before the call returns, so the flag needs to cover
    // just this one line. Without it, showing the state Ours on a switch that is off would start a
    // task to take the shortcut.
    view.updating_shortcut = true;
    gtk_switch_set_active(GTK_SWITCH(control.get()), shortcut == ShortcutKind::Ours);
    view.updating_shortcut = false;
    // Taken shows as off but can be clicked, which is how the shortcut is taken over from another
    // app. Any kind other than these three leaves the switch disabled.
    gtk_widget_set_sensitive(control.get(), shortcut == ShortcutKind::Ours || shortcut == ShortcutKind::Taken ||
                                                shortcut == ShortcutKind::Free);
  }
  for (const WeakObject<GtkWidget>* control : {&view.make_default, &view.include_show_in_folder, &view.include_zip})
    set_sensitive(*control, !image);
  // The error text serves as the card's title and as the ZIP row's line, and the return keeps the
  // code below from reading defaults that aren't there.
  if (!status.defaults) {
    for (const WeakObject<GtkWidget>* label : {&view.folders_value, &view.smb_value, &view.zip_value})
      set_label(*label, "Unknown");
    if (Ref<TwStatusCard> card = view.status_card.lock()) StatusCard::set_title(card.get(), status.defaults.error());
    set_status_line(view.zip_row, status.defaults.error());
    // What a task made busy comes back, so the user may try again and hear why it fails; the ZIP
    // buttons are never made busy and keep what the last read found.
    set_sensitive(view.restore_previous, true);
    return;
  }
  const AssociationDefaults& defaults = *status.defaults;
  set_label(view.folders_value, handler_name(defaults.facts, MimeKind::Directory));
  set_label(view.smb_value, handler_name(defaults.facts, MimeKind::SmbScheme));
  set_label(view.zip_value, handler_name(defaults.facts, MimeKind::Zip));
  // The title depends on the handlers first and the dialogs second. If Tidewell is the default
  // explorer, the dialogs are available and they aren't ours, the title names them as the
  // exception; where they aren't available, it leaves them out.
  if (Ref<TwStatusCard> card = view.status_card.lock()) {
    std::string title;
    if (!is_default_explorer(defaults.facts.handlers))
      title = translate("Tidewell isn't your default file explorer yet");
    else if (ours || !available)
      title = translate("Tidewell is your default file explorer");
    else
      title = translate("Tidewell is your default file explorer, except for Open and Save dialogs");
    StatusCard::set_title(card.get(), title);
  }
  set_status_line(view.zip_row, zip_line(defaults.facts));
  set_sensitive(view.use_for_zips, !zip_is_default(defaults.facts.handlers) && !image);
  // Restoring is offered only when something was recorded to go back to; folders and ZIP files
  // have separate records.
  set_sensitive(view.restore_previous, defaults.previous_recorded);
  set_sensitive(view.restore_zip, defaults.previous_zip_recorded);
}

// The one way into a task, for the buttons and the shortcut switch alike. Without a page or a
// runnable service it returns before anything is disabled or counted, since no end_task would
// follow to undo that.
void DefaultAppsView::start_task(const ViewPtr& view, DefaultAppsTask task) {
  MakeDefaultRequest request;
  // The switches are read at the click and not when the job's turn comes, so flipping one while
  // the job waits doesn't change it. Other tasks carry a default request.
  if (task == DefaultAppsTask::MakeDefault)
    request = {switch_on(view->include_zip), switch_on(view->include_show_in_folder), switch_on(view->include_dialogs)};
  Ref<TwSettingsPage> page = view->page.lock();
  if (!page) return g_debug("Failed to upgrade `page`");
  // A shared_ptr and not service_of, because the queued job keeps the service alive even if the
  // page closes before its turn.
  std::shared_ptr<DefaultAppsService> service = SettingsPage::context(page.get()).default_apps;
  if (!service || !service->run) return;
  set_busy(*view);
  // Outdates any read already under way, whose answer would describe the state before this task.
  ++view->generation;
  // Counted when queued, not when started, so a task that is still waiting also holds back status
  // updates.
  ++view->running_tasks;
  enqueue_job([view, service, task, request](std::function<void()> next) {
    service->run(task, request, [view, service, task, next = std::move(next)](DefaultAppsResult result) {
      // The result is reported and the listeners are told before next lets the following job
      // start.
      end_task(view, service.get(), task, result);
      next();
    });
  });
}

// Works in a fixed order: make the widgets, hand them to the view as weak references, then connect
// the handlers. No status is read here, so the texts say that checking is under way until the
// first answer. The service may be null, in which case the rows are still built.
DefaultAppsParts build_default_apps_section(TwSettingsPage* page) {
  const DefaultAppsService* service = service_of(page);
  auto view = std::make_shared<DefaultAppsView>();
  DefaultAppsView& v = *view;
  v.page = WeakObject<TwSettingsPage>(page);
  // Taken once at build time; show_status and the initial disabling below both go by this copy.
  v.packaged_image = service != nullptr && service->packaged_image;

  TwSettingsSection* section = SettingsSection::create(
      "Default apps", "Choose what opens when you open a folder, a network link or a ZIP file.", false);
  GtkBox* body = SettingsSection::body(section);
  GtkWidget* make_default = setting_button(translate("Make Tidewell default"), ButtonStyle::Accent);
  TwStatusCard* card = StatusCard::create(
      {translate("Checking the default file explorer…"),
       translate("Open local folders, SMB links and other apps' Open and Save dialogs in Tidewell."), std::nullopt,
       glyph_id_code("AllApps").value_or(-1)},
      {make_default});
  gtk_box_append(body, GTK_WIDGET(card));

  const std::string checking = translate("Checking the current default…");
  // These three start on, so Make default covers everything unless the user opts out. Flipping one
  // starts nothing by itself; start_task reads them when Make default is clicked.
  GtkWidget* include_show_in_folder = on_switch();
  GtkWidget* include_dialogs = on_switch();
  GtkWidget* include_zip = on_switch();
  GtkWidget* folders_value = setting_value_label(checking);
  GtkWidget* smb_value = setting_value_label(checking);
  GtkWidget* zip_value = setting_value_label(checking);
  GtkWidget* use_for_zips = setting_button(translate("Use Tidewell for ZIPs"), ButtonStyle::Bordered);
  GtkWidget* test = setting_button(translate("Test"), ButtonStyle::Bordered);
  GtkWidget* show_in_folder_enable = setting_button(translate("Enable"), ButtonStyle::Accent);
  GtkWidget* apply_now = setting_button(translate("Apply now"), ButtonStyle::Bordered);
  GtkWidget* dialogs_enable = setting_button(translate("Enable"), ButtonStyle::Accent);
  GtkWidget* restore_previous = setting_button(translate("Restore previous"), ButtonStyle::Bordered);
  GtkWidget* restore_zip = setting_button(translate("Restore ZIP handler"), ButtonStyle::Bordered);
  GtkWidget* disable_show_in_folder = setting_button(translate("Disable Show in folder"), ButtonStyle::Bordered);
  GtkWidget* restore_dialogs = setting_button(translate("Restore Open and Save dialogs"), ButtonStyle::Bordered);
  // Disabled until a status says who holds the shortcut, since before that its position means
  // nothing.
  GtkWidget* shortcut_switch = new_setting_switch();
  gtk_widget_set_sensitive(shortcut_switch, FALSE);

  TwSettingsGroup* includes = SettingsGroup::create_foldable(translate("Choose what Make default includes"));
  add_row(includes,
          {"Also handle “Show in folder”",
           "Brave's and other apps' Show in folder opens Tidewell. Per-user, starts at login.",
           "include show in folder include brave / other apps’ show in folder integration (per-user, starts at "
           "login) make tidewell default option"},
          {include_show_in_folder}, false);
  add_row(includes,
          {"Also handle Open and Save dialogs",
           "Other apps, such as Brave, choose and save files in an Tidewell window. Applies after Apply now or the "
           "next login.",
           "also open and save dialogs file picker file chooser upload save as portal brave chrome firefox make "
           "tidewell default option everything"},
          {include_dialogs}, false);
  add_row(includes,
          {"Also open ZIP files",
           "Make default also opens ZIP archives in Tidewell (changes the archive association).",
           "also open zip files in tidewell (changes the archive association) make default option"},
          {include_zip}, false);
  gtk_box_append(body, GTK_WIDGET(includes));

  TwSettingsGroup* where = SettingsGroup::create(translate("What opens where"));
  add_row(where,
          {"Folders", "Double-clicking a folder in other apps.", "default file explorer manager nautilus dolphin zorin"},
          {folders_value}, false);
  add_row(where,
          {"Network (SMB) links", "smb:// links from browsers and chat apps.", "smb links default network links share"},
          {smb_value}, false);
  // This row, the next one and the shortcut row are kept in variables because show_status writes
  // their status lines; rows with fixed text are added without keeping the result.
  TwSettingRow* show_in_folder_row = add_row(
      where,
      {"“Show in folder” from browsers and apps", "\"Show in folder\" opens Tidewell. Runs for your user at login.",
       "brave and other apps show in folder from browsers include show in folder integration per-user starts at "
       "login reveal filemanager1 download zorin test show in folder enable show in folder folder associations "
       "alone do not control every browser route test checks filemanager1 not brave"},
      {test, show_in_folder_enable}, true);
  TwSettingRow* dialogs_row = add_row(
      where,
      {"Other apps' Open and Save dialogs", "Other apps choose and save files in an Tidewell window.",
       "apps' open and save dialogs file picker file chooser open save save as upload download dialog portal "
       "xdg-desktop-portal filechooser chrome firefox use tidewell for open and save dialogs apply now restart "
       "portal"},
      {apply_now, dialogs_enable}, true);
  GtkWidget* refresh = setting_icon_button(translate("Refresh status"), "Refresh");
  SettingsGroup::add_action(where, refresh);
  gtk_box_append(body, GTK_WIDGET(where));

  TwSettingsGroup* requests = SettingsGroup::create(translate("Requests from other apps"));
  // The switches in this group and in Open with are tied to fields of the settings. They run no
  // task and the view doesn't know them, so a status never touches them.
  append_switch_row(
      requests, page,
      {"Connect to shares opened by other apps right away (like Windows)",
       "When another app opens a folder or item on a network share that is not connected, Tidewell connects to it "
       "at once, as Windows does. Off, the tab waits until you click Try again.",
       "connect share smb network mount other apps show folders show items d-bus request automatically windows"},
      TW_BOOL_FIELD(connect_external_shares));
  append_switch_row(
      requests, page,
      {"Keep Open/Save dialogs modal on GNOME (like Windows)",
       "On GNOME, another app's Open or Save dialog stays modal, so that app waits until the dialog closes, as in "
       "Windows. GNOME then moves the dialog with that app's window. Off, the dialog moves on its own and the app "
       "stays usable.",
       "open save dialog file picker modal attached gnome mutter zorin wayland move window windows"},
      TW_BOOL_FIELD(modal_dialogs_on_gnome));
  gtk_box_append(body, GTK_WIDGET(requests));

  TwSettingsGroup* open_with = SettingsGroup::create(translate("Open with"));
  append_switch_row(open_with, page,
                    {"Show a search field in Open with",
                     "Open with has a Find an application field that filters the list of apps as you type. Off, the "
                     "list has no field, as in Windows.",
                     "open with choose another app find an application search filter field type name windows"},
                    TW_BOOL_FIELD(open_with_search_field));
  gtk_box_append(body, GTK_WIDGET(open_with));

  TwSettingsGroup* keyboard = SettingsGroup::create(translate("Keyboard shortcut"));
  TwSettingRow* shortcut_row = add_row(
      keyboard,
      {"Super+E opens Tidewell",
       "Opens a new window each time, as Win+E opens a new File Explorer window. On takes Super+E from the app "
       "that opens it now; off gives it back. Changes KDE Plasma's keyboard shortcut.",
       "super e meta e win e windows key keyboard shortcut global shortcut launch plasma kde system settings "
       "shortcuts give back undo log out"},
      {shortcut_switch}, false);
  gtk_box_append(body, GTK_WIDGET(keyboard));
  TwSettingsGroup* browsers = SettingsGroup::create(translate("Browsers"));
  SettingsGroup::append(browsers, build_brave_row(page));
  // add_row does this for its own rows; a row appended directly, as here, needs the call by hand.
  SettingsGroup::update_visibility(browsers);
  gtk_box_append(body, GTK_WIDGET(browsers));

  TwSettingsGroup* undo = SettingsGroup::create_foldable(translate("Undo and troubleshooting"));
  add_row(undo,
          {"Restore the previous file handlers",
           "Restores the recorded file handlers, removes Tidewell's Show in folder files and gives Open and Save "
           "dialogs back to the desktop.",
           "restore previous undo default file explorer"},
          {restore_previous}, true);
  add_row(undo,
          {"Give ZIP files back to the previous app", "Gives ZIP files back to the app that opened them before.",
           "restore zip handler undo zip archive"},
          {restore_zip}, true);
  add_row(undo,
          {"Turn off Show in folder", "Tidewell stops answering Show in folder requests.",
           "disable show in folder undo brave reveal filemanager1"},
          {disable_show_in_folder}, true);
  add_row(undo,
          {"Turn off Tidewell's Open and Save dialogs", "Gives other apps' Open and Save dialogs back to the desktop.",
           "restore open and save dialogs undo file picker file chooser portal save dialog"},
          {restore_dialogs}, true);
  GtkWidget* help = page_chevron_button(translate("Zorin + Brave setup and troubleshooting").c_str());
  add_row(undo,
          {"Setup help for Zorin and Brave", "Zorin and Brave setup steps, and how to undo each change.",
           "troubleshooting zorin + brave setup and troubleshooting help guide portal flatpak snap"},
          {help}, true);
  gtk_box_append(body, GTK_WIDGET(undo));

  TwSettingsGroup* from_other_apps = SettingsGroup::create(translate("From other apps"));
  // Built step by step because it mixes a value label with a button, and add_row passes one
  // buttons flag for all controls. This group isn't appended to the body: the caller receives it
  // and places it.
  TwSettingRow* zip_row = SettingRow::create(
      {"Open ZIP files from other apps with Tidewell", "Open ZIP archives in Tidewell instead of the archive manager.",
       "zip files default archive zip file roller association use tidewell for zips changes the archive "
       "association separate from folder defaults opening a download is not show in folder"});
  SettingRow::set_optional_label(zip_row, checking);
  SettingRow::set_control(zip_row, zip_value, false);
  SettingRow::set_control(zip_row, use_for_zips, true);
  SettingsGroup::append(from_other_apps, zip_row);
  SettingsGroup::update_visibility(from_other_apps);

  // From here on the view can reach the widgets. A reference left out of this list would stay
  // empty, and the helpers would skip that widget without a sign.
  v.status_card = WeakObject<TwStatusCard>(card);
  v.make_default = WeakObject<GtkWidget>(make_default);
  v.include_show_in_folder = WeakObject<GtkWidget>(include_show_in_folder);
  v.include_dialogs = WeakObject<GtkWidget>(include_dialogs);
  v.include_zip = WeakObject<GtkWidget>(include_zip);
  v.folders_value = WeakObject<GtkWidget>(folders_value);
  v.smb_value = WeakObject<GtkWidget>(smb_value);
  v.zip_value = WeakObject<GtkWidget>(zip_value);
  v.zip_row = WeakObject<TwSettingRow>(zip_row);
  v.show_in_folder_row = WeakObject<TwSettingRow>(show_in_folder_row);
  v.dialogs_row = WeakObject<TwSettingRow>(dialogs_row);
  v.shortcut_row = WeakObject<TwSettingRow>(shortcut_row);
  v.use_for_zips = WeakObject<GtkWidget>(use_for_zips);
  v.restore_previous = WeakObject<GtkWidget>(restore_previous);
  v.restore_zip = WeakObject<GtkWidget>(restore_zip);
  v.dialogs_enable = WeakObject<GtkWidget>(dialogs_enable);
  v.apply_now = WeakObject<GtkWidget>(apply_now);
  v.restore_dialogs = WeakObject<GtkWidget>(restore_dialogs);
  v.shortcut_switch = WeakObject<GtkWidget>(shortcut_switch);

  // Several of these buttons, such as the ZIP and Test ones, aren't disabled by set_busy. A second
  // click on them during a task queues another job, which waits for its turn.
  connect_task(make_default, view, DefaultAppsTask::MakeDefault);
  connect_task(restore_previous, view, DefaultAppsTask::RestorePrevious);
  connect_task(use_for_zips, view, DefaultAppsTask::UseForZips);
  connect_task(restore_zip, view, DefaultAppsTask::RestoreZipHandler);
  connect_task(test, view, DefaultAppsTask::TestShowInFolder);
  connect_task(show_in_folder_enable, view, DefaultAppsTask::EnableShowInFolder);
  connect_task(disable_show_in_folder, view, DefaultAppsTask::DisableShowInFolder);
  connect_task(dialogs_enable, view, DefaultAppsTask::EnableFileDialogs);
  connect_task(apply_now, view, DefaultAppsTask::ApplyFileDialogs);
  connect_task(restore_dialogs, view, DefaultAppsTask::RestoreFileDialogs);
  // The switch already has its new position when this runs, so on means take and off means give
  // back. If the task fails, the refresh that follows moves the switch to the state actually
  // found.
  g_signal_connect_data(shortcut_switch, "notify::active", G_CALLBACK(+[](GtkSwitch* control, GParamSpec*, gpointer data) {
    const ViewPtr& view = *static_cast<ViewPtr*>(data);
    // A status being shown moves the switch; only the user's own flick starts a task.
    if (view->updating_shortcut) return;
    DefaultAppsView::start_task(view, gtk_switch_get_active(control) ? DefaultAppsTask::TakeLaunchShortcut
                                                                     : DefaultAppsTask::GiveBackLaunchShortcut);
  }), new ViewPtr(view), +[](gpointer data, GClosure*) { delete static_cast<ViewPtr*>(data); }, GConnectFlags(0));
  // Covers the time before the first status. The Show in folder button isn't held by the view, so
  // no status changes it and it stays disabled for as long as the page lives.
  if (v.packaged_image)
    for (GtkWidget* control : {make_default, use_for_zips, include_show_in_folder, include_zip, show_in_folder_enable,
                               include_dialogs, dialogs_enable, apply_now})
      gtk_widget_set_sensitive(control, FALSE);
  on_view_signal(refresh, "clicked", view, &DefaultAppsView::refresh);
  on_click_with_page(help, page, [](TwSettingsPage* page) {
    SettingsNavigation::show(page, SettingsTarget{SettingsSubpage::Troubleshooting});
  });
  // The hook owns the view, and the view holds the page weakly, so the two don't keep each other
  // alive.
  SettingsPage::add_map_hook(page, [view] { DefaultAppsView::refresh(view); });
  if (service != nullptr && service->changes) {
    struct Hold {
      ViewPtr view;
    };
    // The changes object isn't part of the page, so closing the page wouldn't end this connection
    // by itself. The handler id goes to the page, because a connection left behind would hold the
    // view for as long as the changes object exists.
    const gulong handler = g_signal_connect_data(
        service->changes.get(), "changed", G_CALLBACK(+[](GObject*, gpointer data) {
          DefaultAppsView::refresh(static_cast<Hold*>(data)->view);
        }),
        new Hold{view}, +[](gpointer data, GClosure*) { delete static_cast<Hold*>(data); }, GConnectFlags(0));
    SettingsPage::keep_connection(page, service->changes.get(), handler);
  }
  // The ZIP group is handed out separately because it belongs to no part of this section's body,
  // though its row and buttons are still driven by the same view.
  return {section, from_other_apps, view};
}

}  // namespace tw
