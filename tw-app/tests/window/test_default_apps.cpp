// The Default apps page on a stand-in for the integration's work, whose reads and changes end when the test
// says: what a status shows, which reads are thrown away as stale, what a task tells and which
// controls it holds while it runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tw-app/integration/brave_dialog.hpp"
#include "tw-app/integration/desktop_integration.hpp"
#include "tw-app/settings_page/default_apps.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/tests/window/settings_pointer.hpp"

namespace tw {
namespace {

// Drives the settings page against a service that finishes nothing by itself: each status read and
// each task the page asks for is stored with its callback, and the test ends it when it chooses.
// The fixture builds the page on that service, works its controls with pointer input and collects
// the messages and preference patches that come out. A callback is taken out of its queue before
// it is called, because the call may queue the next one. Other tests here compare the sentences of
// plain functions and need no window.
struct PendingTask {
  DefaultAppsTask task;
  MakeDefaultRequest request;
  std::function<void(DefaultAppsResult)> done;
};

// The service's functions capture this object, so it has to outlive the page that holds the
// service. The fixture ensures that by destroying the window in TearDown, before its own members
// go.
class StandIn {
 public:
  // g_object_new returns a reference that belongs to the caller; adopt takes it over without
  // adding another, so the object goes with this one.
  StandIn() : changes_(Ref<GObject>::adopt(G_OBJECT(g_object_new(TW_TYPE_DESKTOP_INTEGRATION, nullptr)))) {}
  std::shared_ptr<DefaultAppsService> service(bool packaged_image = false) {
    auto service = std::make_shared<DefaultAppsService>();
    service->changes = changes_;
    service->packaged_image = packaged_image;
    service->emit_changed = [this] { ++changed; };
    // Brave is not stood in for: its integration is built on the process's own configuration
    // folder, and its answer comes in its own time rather than when a test says.
    service->brave = [] { return user_brave_integration(g_get_user_config_dir(), false); };
    // Only stores the callback. Until answer_read calls it, the page is in the state of a read
    // still under way.
    service->read_status = [this](std::function<void(DefaultAppsStatus)> done) { reads.push_back(std::move(done)); };
    service->run = [this](DefaultAppsTask task, MakeDefaultRequest request,
                          std::function<void(DefaultAppsResult)> done) {
      // Records what was asked without doing it, so the size of this queue shows how many tasks
      // the page has let through at once.
      tasks.push_back({task, request, std::move(done)});
    };
    return service;
  }
  // The pointer is borrowed; tests emit "changed" on it to act as a change made elsewhere.
  GObject* changes() { return changes_.get(); }

  // Oldest first. Tests may answer by position, which lets a newer read end before an older one.
  std::deque<std::function<void(DefaultAppsStatus)>> reads;
  std::deque<PendingTask> tasks;
  // Counts the page's calls of emit_changed, its way of telling others that a task changed
  // something.
  int changed = 0;

 private:
  Ref<GObject> changes_;
};

// The handlers follow the order of kMimeKinds; the cases below show folders first, SMB links
// second and ZIP files third. An empty string means that no handler is set, and a shorter list is
// filled up with empty strings.
DefaultAppsStatus status_with(std::array<std::string, 5> handlers, bool dialogs_available = true,
                              bool dialogs_ours = true) {
  DefaultAppsStatus status;
  AssociationDefaults defaults;
  // The loop runs over kMimeKinds but indexes the five handlers, so the array's size has to keep
  // up with that list.
  for (std::size_t i = 0; i < kMimeKinds.size(); ++i) defaults.facts.handlers[kMimeKinds[i]] = handlers[i];
  // Only these two ids have a readable name. Another id, such as "unknown.desktop", is shown as it
  // is.
  defaults.facts.app_names = {{"org.gnome.Nautilus.desktop", "Files"}, {"org.gnome.FileRoller.desktop", "Archive Manager"}};
  defaults.previous_recorded = true;
  status.defaults = defaults;
  status.dialogs.available = dialogs_available;
  status.dialogs.ours = dialogs_ours;
  // The shortcut starts out taken by another app; a test that needs it to be ours changes the kind
  // itself.
  status.launch_shortcut = {LaunchShortcutStatus::Kind::Taken, "Dolphin"};
  return status;
}

const std::string kOurs(kOwnDesktopId);

// Holds one page in one window. The usual path is open to build it, refresh to start a read,
// answer_read to end that read, and then checks on the labels and controls. Helpers that click go
// through reach, which shows the window on first use.
class DefaultAppsPage : public ::testing::Test {
 protected:
  // Builds the page without showing the window, so no status is read yet and a test can look at
  // the controls as they are before the first answer.
  void open(bool packaged_image = false) {
    window_ = GTK_WINDOW(gtk_window_new());
    page_ = TW_SETTINGS_PAGE(g_object_new(TW_TYPE_SETTINGS_PAGE, nullptr));
    SettingsContext context;
    context.preferences = [] { return Preferences{}; };
    // Keeps the patch and reports an ordinary result at once, so a switch bound to a preference
    // never waits here.
    context.change_preferences = [this](PreferencesPatch patch, std::function<void(const SettingsSaveResult&)> done) {
      patches_.push_back(std::move(patch));
      done({});
    };
    context.default_apps = stand_in_.service(packaged_image);
    SettingsPage::bind(page_, std::move(context));
    for (const char* signal : {"message", "finished"})
      g_signal_connect(page_, signal, G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
        // One handler serves both signals; the data pointer given on connecting decides whether
        // the text lands in messages_ or finished_. A null text is kept as an empty string, so the
        // signal still counts.
        static_cast<std::vector<std::string>*>(data)->push_back(text != nullptr ? text : "");
      }), std::string_view(signal) == "message" ? &messages_ : &finished_);
    SettingsPage::build_pages(page_);
    gtk_window_set_child(window_, GTK_WIDGET(page_));
    section_ = SettingsNavigation::section_of(page_, SettingsCategory::DefaultApps);
  }
  // A test that never called open has no window. The loop is emptied after the window goes, while
  // the members that late callbacks may write to still exist.
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(window_);
    pump();
  }
  // Runs what is ready without blocking and stops once nothing is left. Work that is still to
  // come, from a timer or another thread, needs wait_until instead.
  static void pump() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // The widget under the section whose own text, label or tooltip is the text.
  GtkWidget* find(const std::string& text, GType type = GTK_TYPE_WIDGET, GtkWidget* under = nullptr) const {
    std::vector<GtkWidget*> stack{under != nullptr ? under : GTK_WIDGET(section_)};
    // The ZIP row lives under Archives, so that section is searched too. It is pushed last and
    // therefore taken first: a text present in both sections is found under Archives.
    if (under == nullptr) stack.push_back(GTK_WIDGET(SettingsNavigation::section_of(page_, SettingsCategory::Archives)));
    while (!stack.empty()) {
      GtkWidget* widget = stack.back();
      stack.pop_back();
      // The type limits only what may be returned; the children of a widget of another type are
      // still searched.
      if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) {
        const char* own = GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget))
                          : GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget))
                                                 : nullptr;
        // The tooltip counts as well, so a button that shows only an icon can be found by its
        // words.
        const char* tip = gtk_widget_get_tooltip_text(widget);
        if ((own != nullptr && text == own) || (tip != nullptr && text == tip)) return widget;
        // A button built around its own child has no label of its own, so the texts of the labels
        // inside it are compared instead.
        if (GTK_IS_BUTTON(widget) && own == nullptr && label_texts(widget) == text) return widget;
      }
      // Children are pushed from last to first, so the first one is popped next and the search
      // goes in the order of the page. With equal texts the earlier widget wins.
      for (GtkWidget* child = gtk_widget_get_last_child(widget); child != nullptr;
           child = gtk_widget_get_prev_sibling(child))
        stack.push_back(child);
    }
    return nullptr;
  }
  // The control of the row with that title (the n-th one, for a row with several).
  GtkWidget* row_control(const std::string& title, int nth = 0) const {
    // Goes from the title label up to its row, then down into the row's control slot. It returns
    // null when the title is missing or the row has fewer controls; nth counts from 0, so 1 is the
    // second control.
    GtkWidget* label = find(title, GTK_TYPE_LABEL);
    if (label == nullptr) return nullptr;
    GtkWidget* row = gtk_widget_get_ancestor(label, TW_TYPE_SETTING_ROW);
    GtkWidget* control = gtk_widget_get_first_child(GTK_WIDGET(SettingRow::control_slot(TW_SETTING_ROW(row))));
    for (int i = 0; i < nth && control != nullptr; ++i) control = gtk_widget_get_next_sibling(control);
    return control;
  }
  // Reads the line of text below the row's title. The row has to exist, as the label found is used
  // without a check.
  std::string status_line(const std::string& title) const {
    GtkWidget* label = find(title, GTK_TYPE_LABEL);
    return SettingRow::optional_label(TW_SETTING_ROW(gtk_widget_get_ancestor(label, TW_TYPE_SETTING_ROW)));
  }
  // Relies on the status card being the first child of the section's body; the cast expects
  // exactly that widget there.
  TwStatusCard* card() const {
    GtkWidget* first = gtk_widget_get_first_child(GTK_WIDGET(SettingsSection::body(section_)));
    return TW_STATUS_CARD(first);
  }
  std::string card_title() const { return gtk_label_get_text(StatusCard::title_label(card())); }
  std::string label_of(GtkWidget* widget) const { return gtk_label_get_text(GTK_LABEL(widget)); }
  // The window shown with the keyboard and Default apps clicked in the list. Showing the page
  // reads the status once; unless kept for the test, that read ends as a fresh desktop's.
  void show(bool answer_the_read = true) {
    // Does nothing once the window is on screen, so reach can call it before each click without
    // starting another read.
    if (gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
    ASSERT_TRUE(testing::show_with_keyboard(window_));
    ASSERT_TRUE(testing::pick_category(page_, SettingsCategory::DefaultApps));
    // Without this, the read started by showing the page would stay in the queue. The first
    // refresh of a test would then leave two reads, and answer_read(0, ...) would answer the wrong
    // one.
    if (answer_the_read && !stand_in_.reads.empty()) answer_read(0, status_with({"", "", "", "", ""}));
  }
  // Reaches the control as a person does: its category clicked, its group opened and the page
  // turned until it is in sight.
  void reach(GtkWidget* control) {
    // A failed assertion leaves only this helper, not the test that called it; the caller goes on
    // with its next line.
    ASSERT_NE(control, nullptr);
    show();
    // The category follows from where the control sits, so callers need not know that the ZIP
    // controls are under Archives.
    const SettingsCategory category =
        gtk_widget_is_ancestor(control, GTK_WIDGET(SettingsNavigation::section_of(page_, SettingsCategory::Archives)))
            ? SettingsCategory::Archives
            : SettingsCategory::DefaultApps;
    if (SettingsNavigation::shown(page_) != settings_category_id(category)) {
      ASSERT_TRUE(testing::pick_category(page_, category));
    }
    // The group is opened before scrolling, since a control in a folded group cannot be brought
    // into sight.
    ASSERT_TRUE(testing::unfold_group_of(control));
    ASSERT_TRUE(testing::wheel_into_sight(control));
  }
  // Accepts whatever find accepts for a button: its label, its tooltip or the texts inside it. The
  // press comes from the pointer, so an insensitive button would not react.
  void click(const std::string& label) {
    GtkWidget* button = find(label, GTK_TYPE_BUTTON);
    ASSERT_NE(button, nullptr) << label;
    reach(button);
    ASSERT_TRUE(testing::press(button)) << label;
  }
  void flip(GtkWidget* control) {
    reach(control);
    ASSERT_TRUE(testing::flip_in_sight(control));
  }
  // Each press asks for one more read, added at the end of the queue. On a page not yet shown, the
  // opening read is answered first, so exactly one read is waiting after the first call.
  void refresh() { click("Refresh status"); }
  void answer_read(std::size_t at, const DefaultAppsStatus& status) {
    // The callback leaves the queue before it runs, since it may ask for a new read and change the
    // queue meanwhile. A position that does not exist throws instead of reading past the end.
    auto done = std::move(stand_in_.reads.at(at));
    stand_in_.reads.erase(stand_in_.reads.begin() + static_cast<long>(at));
    done(status);
  }
  // Ends the oldest task; there must be one. It is removed before its callback runs, because that
  // call may start the next waiting task at once, which then is the only one in the queue.
  void end_task(DefaultAppsResult result = DefaultAppsReply{}) {
    PendingTask task = std::move(stand_in_.tasks.front());
    stand_in_.tasks.pop_front();
    task.done(std::move(result));
  }
  GtkWidget* button(const std::string& label) const { return find(label, GTK_TYPE_BUTTON); }

  StandIn stand_in_;
  GtkWindow* window_ = nullptr;
  TwSettingsPage* page_ = nullptr;
  TwSettingsSection* section_ = nullptr;
  // One patch for each saved change, in order, so a test can see both what a switch wrote and that
  // it wrote once.
  std::vector<PreferencesPatch> patches_;
  // Kept apart because the page tells some outcomes by "message" and others by "finished"; the
  // tests check which signal was used as well as the text.
  std::vector<std::string> messages_, finished_;
};

// Each case gives the page one status and compares the card, the Folders row and the ZIP row. In
// the second case SMB links go to another app, so the card says not yet although folders are ours.
// The third keeps both but lacks the dialogs, which only adds an exception to the title.
TEST_F(DefaultAppsPage, AStatusNamesTheHandlersAndTheCardSaysWhetherTidewellIsTheDefault) {
  const struct {
    const char* name;
    DefaultAppsStatus status;
    const char* title;
    const char* folders;
    const char* zip;
    const char* zip_line;
  } cases[] = {
      {"everything ours", status_with({kOurs, kOurs, kOurs, kOurs, kOurs}), "Tidewell is your default file explorer",
       "Tidewell", "Tidewell", "ZIP opening: Tidewell. This is separate from folder defaults."},
      {"SMB links elsewhere", status_with({kOurs, "org.gnome.Nautilus.desktop", "org.gnome.FileRoller.desktop", "", ""}),
       "Tidewell isn't your default file explorer yet", "Tidewell", "Archive Manager",
       "ZIP opening uses Archive Manager. Opening a download is not Show in folder."},
      {"dialogs not ours", status_with({kOurs, kOurs, "unknown.desktop", "", ""}, true, false),
       "Tidewell is your default file explorer, except for Open and Save dialogs", "Tidewell", "unknown.desktop",
       "ZIP opening uses unknown.desktop. Opening a download is not Show in folder."},
      {"dialogs not available", status_with({kOurs, kOurs, "", "", ""}, false, false),
       "Tidewell is your default file explorer", "Tidewell", "Not set",
       "ZIP opening uses the desktop choice. Opening a download is not Show in folder."},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same page is used for all cases, so each status also has to replace everything the one
    // before it had shown.
    refresh();
    answer_read(0, c.status);
    EXPECT_EQ(card_title(), c.title);
    EXPECT_EQ(label_of(row_control("Folders")), c.folders);
    EXPECT_EQ(label_of(row_control("Open ZIP files from other apps with Tidewell")), c.zip);
    EXPECT_EQ(status_line("Open ZIP files from other apps with Tidewell"), c.zip_line);
  }
  // Without available dialogs, Make default can no longer include them.
  GtkWidget* include = row_control("Also handle Open and Save dialogs");
  // The state checked here is that of the last case, whose status says that the dialogs are not
  // available.
  EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(include)));
  EXPECT_FALSE(gtk_widget_get_sensitive(include));

  // A failed read leaves the ZIP buttons as the last read set them: ZIPs ours, nothing to give back.
  refresh();
  // Puts the ZIP buttons into a known state first; both are insensitive, so a failed read that
  // reset them would be noticed.
  answer_read(0, status_with({kOurs, kOurs, kOurs, kOurs, kOurs}));
  ASSERT_FALSE(gtk_widget_get_sensitive(button("Use Tidewell for ZIPs")));
  ASSERT_FALSE(gtk_widget_get_sensitive(button("Restore ZIP handler")));
  DefaultAppsStatus failed = status_with({});
  // Only the associations fail to read. The rest of the status stays filled in, as from a read
  // that partly worked.
  failed.defaults = std::unexpected(std::string("Install xdg-utils to manage the default file explorer."));
  refresh();
  answer_read(0, failed);
  EXPECT_FALSE(gtk_widget_get_sensitive(button("Use Tidewell for ZIPs")));
  EXPECT_FALSE(gtk_widget_get_sensitive(button("Restore ZIP handler")));
  EXPECT_TRUE(gtk_widget_get_sensitive(button("Restore previous")));
  // A failed read shows "Unknown", while a handler known to be empty shows "Not set", as in the
  // last case of the table.
  EXPECT_EQ(label_of(row_control("Folders")), "Unknown");
  EXPECT_EQ(card_title(), "Install xdg-utils to manage the default file explorer.");
  EXPECT_EQ(status_line("Open ZIP files from other apps with Tidewell"),
            "Install xdg-utils to manage the default file explorer.");
}

TEST_F(DefaultAppsPage, OnlyTheNewestReadIsShownAndShowingOneStartsNoShortcutTask) {
  open();
  refresh();
  refresh();
  ASSERT_EQ(stand_in_.reads.size(), 2U);
  DefaultAppsStatus newer = status_with({kOurs, kOurs, kOurs, kOurs, kOurs});
  newer.launch_shortcut.kind = LaunchShortcutStatus::Kind::Ours;
  // The newer read ends first. It is taken out of the queue, so the older one is still at position
  // 0 and is answered next, with no handlers set; had it been shown, the card would say that
  // Tidewell isn't the default.
  answer_read(1, newer);
  answer_read(0, status_with({"", "", "", "", ""}));
  EXPECT_EQ(card_title(), "Tidewell is your default file explorer");
  GtkWidget* shortcut = row_control("Super+E opens Tidewell");
  EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(shortcut)));
  // The status has just turned the switch on. That must not be taken for the user's flick, or
  // reading a status would start a task by itself.
  EXPECT_TRUE(stand_in_.tasks.empty());
  // The user's own flick starts the matching task at once.
  flip(shortcut);
  ASSERT_EQ(stand_in_.tasks.size(), 1U);
  // The switch was on, so flipping it turns it off, and the matching task is the one that gives
  // the shortcut back.
  EXPECT_EQ(stand_in_.tasks.front().task, DefaultAppsTask::GiveBackLaunchShortcut);
  // The first field is a plain number that holds the reply kind of the task in question, here a
  // GiveBackReply; hence the cast.
  end_task(DefaultAppsReply{static_cast<int>(GiveBackReply::NothingToDo), ToolkitNote::None, {}});
  EXPECT_EQ(messages_, std::vector<std::string>{"Super+E was not opening Tidewell."});
  // An ended task announces a change even if it found nothing to do.
  EXPECT_EQ(stand_in_.changed, 1);
}

// Two tasks at once: the second waits for the first, a read that ends while one still runs is
// dropped, and only the read after the last one is shown.
TEST_F(DefaultAppsPage, TasksRunOneAtATimeAndNoReadIsShownWhileOneRuns) {
  open();
  refresh();
  answer_read(0, status_with({"", "", "", "", ""}));
  // The switch is on to begin with, so this turns it off; the request below must carry zip as
  // false and the other two choices as true.
  flip(row_control("Also open ZIP files"));
  click("Make Tidewell default");
  click("Test");
  // Both buttons were clicked but only the first task has reached the service. The page itself
  // holds the second one back.
  ASSERT_EQ(stand_in_.tasks.size(), 1U);
  EXPECT_EQ(stand_in_.tasks.front().task, DefaultAppsTask::MakeDefault);
  EXPECT_FALSE(stand_in_.tasks.front().request.zip);
  EXPECT_TRUE(stand_in_.tasks.front().request.show_in_folder);
  EXPECT_TRUE(stand_in_.tasks.front().request.dialogs);
  for (const char* busy : {"Make Tidewell default", "Restore previous", "Apply now", "Restore Open and Save dialogs"})
    EXPECT_FALSE(gtk_widget_get_sensitive(button(busy))) << busy;
  // The row has several controls in its slot; 1 picks the second of them.
  EXPECT_FALSE(gtk_widget_get_sensitive(row_control("Other apps' Open and Save dialogs", 1)));
  EXPECT_FALSE(gtk_widget_get_sensitive(row_control("Super+E opens Tidewell")));
  // The other buttons stay usable; what they start waits its turn.
  for (const char* usable : {"Use Tidewell for ZIPs", "Disable Show in folder"})
    EXPECT_TRUE(gtk_widget_get_sensitive(button(usable))) << usable;
  EXPECT_TRUE(gtk_widget_get_sensitive(row_control("“Show in folder” from browsers and apps", 1)));

  end_task(DefaultAppsReply{static_cast<int>(MakeDefaultNotice::Done), ToolkitNote::None, {}});
  // Ending the first task hands over the waiting one straight away and also asks for a read, so
  // one task and one read are now open together.
  ASSERT_EQ(stand_in_.tasks.size(), 1U);
  EXPECT_EQ(stand_in_.tasks.front().task, DefaultAppsTask::TestShowInFolder);
  ASSERT_EQ(stand_in_.reads.size(), 1U);
  // This answer already names Tidewell for folders and SMB links, but the test task is still
  // running. The card keeps its old title and the buttons stay held.
  answer_read(0, status_with({kOurs, kOurs, "", "", ""}));
  EXPECT_EQ(card_title(), "Tidewell isn't your default file explorer yet");
  EXPECT_FALSE(gtk_widget_get_sensitive(button("Make Tidewell default")));

  // A task that fails gives its error text, which is told as a message.
  end_task(std::unexpected(std::string("Tidewell does not own Show in folder yet.")));
  // The same status as before, now with no task running: this time it is shown and the controls
  // are released.
  answer_read(0, status_with({kOurs, kOurs, "", "", ""}));
  EXPECT_EQ(card_title(), "Tidewell is your default file explorer");
  EXPECT_TRUE(gtk_widget_get_sensitive(button("Make Tidewell default")));
  EXPECT_TRUE(gtk_widget_get_sensitive(button("Use Tidewell for ZIPs")));
  EXPECT_TRUE(gtk_widget_get_sensitive(button("Disable Show in folder")));
  EXPECT_EQ(finished_, std::vector<std::string>{"Requested associations updated. Review each status below."});
  EXPECT_EQ(messages_, std::vector<std::string>{"Tidewell does not own Show in folder yet."});
}

TEST_F(DefaultAppsPage, EachTaskTellsItsOutcomeThroughTheSignalItsKindUses) {
  // The number in a reply depends on the task: a MakeDefaultNotice for MakeDefault, a
  // RestoreDialogsReply for RestoreFileDialogs, a bare 0 or 1 for RestorePrevious. For the latter,
  // 1 turns a finished signal into a message with a hint to apply the change. Enabling and
  // disabling Show in folder yield an empty outcome.
  const struct {
    DefaultAppsTask task;
    DefaultAppsReply reply;
    DefaultAppsOutcome outcome;
  } cases[] = {
      {DefaultAppsTask::MakeDefault, {static_cast<int>(MakeDefaultNotice::HandlersUpdated), {}, "Portal said no."},
       {DefaultAppsSignal::Message, "File handlers updated. Portal said no.", false}},
      {DefaultAppsTask::MakeDefault,
       {static_cast<int>(MakeDefaultNotice::DialogsNeedApply), ToolkitNote::Gtk3AndKde, {}},
       {DefaultAppsSignal::Message,
        "Requested associations updated. For other apps' Open and Save dialogs, click Apply now, or log out and back "
        "in; GTK 3 and KDE apps follow after you log out and back in.",
        false}},
      {DefaultAppsTask::RestorePrevious, {0, {}, {}},
       {DefaultAppsSignal::Finished, "Previous recorded handlers restored.", false}},
      {DefaultAppsTask::RestorePrevious, {1, {}, {}},
       {DefaultAppsSignal::Message,
        "Previous recorded handlers restored. For other apps' Open and Save dialogs to return to the desktop's, click "
        "Apply now, or log out and back in.",
        true}},
      {DefaultAppsTask::EnableShowInFolder, {}, {}},
      {DefaultAppsTask::DisableShowInFolder, {}, {}},
      {DefaultAppsTask::ApplyFileDialogs, {1, {}, {}},
       {DefaultAppsSignal::Message,
        "The desktop portal is not running as a service that can be restarted. The choice applies the next time you "
        "log in.",
        true}},
      {DefaultAppsTask::RestoreFileDialogs, {static_cast<int>(RestoreDialogsReply::NotOurs), {}, {}},
       {DefaultAppsSignal::Message, "Open and Save dialogs were not using Tidewell.", true}},
  };
  for (const auto& c : cases) {
    // Names the task by its number in a failure. Two rows of the same task are told apart by the
    // text that differs.
    SCOPED_TRACE(static_cast<int>(c.task));
    EXPECT_EQ(task_outcome(c.task, c.reply), c.outcome);
  }
}

TEST_F(DefaultAppsPage, APackagedImageHoldsTheRegisteringControlsFromTheStart) {
  open(true);
  // No read has been answered yet, so these controls are held because of the image itself and not
  // because of a status.
  for (const char* label : {"Make Tidewell default", "Use Tidewell for ZIPs", "Apply now"})
    EXPECT_FALSE(gtk_widget_get_sensitive(button(label))) << label;
  for (const char* row : {"Also handle “Show in folder”", "Also open ZIP files", "Also handle Open and Save dialogs"})
    EXPECT_FALSE(gtk_widget_get_sensitive(row_control(row))) << row;
  // Testing Show in folder registers nothing, so it stays usable.
  EXPECT_TRUE(gtk_widget_get_sensitive(button("Test")));
  refresh();
  answer_read(0, status_with({"", "", "", "", ""}, false, false));
  EXPECT_EQ(gtk_label_get_text(StatusCard::text_label(card())),
            std::string("To make Tidewell your default file explorer, install its distribution package or the "
                        "Flatpak. The AppImage does not register itself with the desktop."));
  EXPECT_EQ(status_line("Other apps' Open and Save dialogs"),
            "Open and Save dialogs: available in the installed package, not the AppImage.");
  // The status says that ZIP files are not ours, which would otherwise leave something to do; the
  // image's hold still has to win.
  EXPECT_FALSE(gtk_widget_get_sensitive(button("Use Tidewell for ZIPs")));
}

// Showing the page, the integration's "changed" and the bound switches.
TEST_F(DefaultAppsPage, ShowingThePageOrAChangeElsewhereReadsTheStatusAgain) {
  open();
  // Building the pages must not read anything; the first read belongs to showing the page.
  EXPECT_TRUE(stand_in_.reads.empty());
  // Keeps the opening read unanswered, so that it can be counted.
  show(false);
  EXPECT_EQ(stand_in_.reads.size(), 1U);
  // The page listens on the very object the service gave it as changes. It asks for a second read
  // although the first is still open.
  g_signal_emit_by_name(stand_in_.changes(), "changed");
  EXPECT_EQ(stand_in_.reads.size(), 2U);
  flip(row_control("Connect to shares opened by other apps right away (like Windows)"));
  ASSERT_EQ(patches_.size(), 1U);
  EXPECT_EQ(patches_[0].connect_external_shares, true);
  // Saving a preference is no change of the desktop's defaults, so the number of reads stays at
  // two.
  EXPECT_EQ(stand_in_.reads.size(), 2U);
  // The setup help opens a page: it is drawn as the other rows' page chevrons are.
  GtkWidget* help = button("Zorin + Brave setup and troubleshooting");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(help, "page-chevron"));
  EXPECT_FALSE(gtk_widget_has_css_class(help, "bordered"));
  click("Zorin + Brave setup and troubleshooting");
  EXPECT_TRUE(wait_until([&] { return SettingsNavigation::shown(page_) == "troubleshooting"; }, 5000));
}

TEST_F(DefaultAppsPage, TheSetupHelpPageListsItsStepsInOrderAndEndsWithTheNote) {
  open();
  // The subpage exists once the pages are built, so its content can be read without going there.
  GtkWidget* body = GTK_WIDGET(SettingsSection::body(SettingsNavigation::subpage_section(page_, SettingsSubpage::Troubleshooting)));
  std::vector<std::string> starts;
  // Takes the first two characters of each label placed directly in the body. A label that is not
  // a step would appear as an extra entry, and steps in the wrong order would fail as well.
  for (GtkWidget* child = gtk_widget_get_first_child(body); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_LABEL(child)) starts.push_back(std::string(gtk_label_get_text(GTK_LABEL(child))).substr(0, 2));
  EXPECT_EQ(starts, (std::vector<std::string>{"1.", "2.", "3.", "4.", "5.", "6."}));
  // The note is a box with an icon and text, not a bare label, which is why it does not appear
  // among the starts above.
  GtkWidget* note = gtk_widget_get_last_child(body);
  EXPECT_TRUE(gtk_widget_has_css_class(note, "settings-note"));
  EXPECT_TRUE(GTK_IS_IMAGE(gtk_widget_get_first_child(note)));
  EXPECT_EQ(label_texts(note), "Restore previous removes Tidewell's unmodified per-user reveal/autostart files and "
                               "restores recorded file handlers. No system packages are removed.");
}

// Finds the open dialogs through GTK's own list of toplevel windows, so a dialog is counted even
// when the page keeps no pointer to it. The pointers returned are borrowed and hold only while the
// windows live.
std::vector<TwBraveDialog*> brave_dialogs() {
  std::vector<TwBraveDialog*> found;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    // Getting an item from the list model gives the caller a reference; adopt releases it at the
    // end of each turn.
    Ref<GObject> window = Ref<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    if (TW_IS_BRAVE_DIALOG(window.get())) found.push_back(TW_BRAVE_DIALOG(window.get()));
  }
  return found;
}

// The Brave row's button is held from the click until its dialog is on screen, so a second
// click finds it insensitive; a page taken out of its window before the folder is known opens
// nothing and gives the button back.
TEST_F(DefaultAppsPage, TheBraveButtonOpensOneDialogAndNoneOnceThePageLeftItsWindow) {
  open();
  GtkWidget* use = row_control("Brave saves to my Linux Downloads folder");
  ASSERT_NE(use, nullptr);
  ASSERT_TRUE(GTK_IS_BUTTON(use));
  EXPECT_EQ(label_texts(use), "Use Linux Downloads in Brave…");
  reach(use);
  ASSERT_TRUE(testing::press(use));
  // Checked right after the press, before the dialog has come up; this is the time in which a
  // second click could open another one.
  EXPECT_FALSE(gtk_widget_get_sensitive(use));
  // The size is tested first, so the index into the list is valid. Being listed is not enough: the
  // dialog must also be mapped, which is when the button is given back.
  ASSERT_TRUE(wait_until([&] { return brave_dialogs().size() == 1 && gtk_widget_get_mapped(GTK_WIDGET(brave_dialogs()[0])); }, 10000));
  EXPECT_TRUE(gtk_widget_get_sensitive(use));
  EXPECT_TRUE(gtk_window_get_transient_for(GTK_WINDOW(brave_dialogs()[0])) == window_);
  // Removes the first dialog from the toplevels, so that the empty list expected at the end speaks
  // for the second press alone.
  gtk_window_destroy(GTK_WINDOW(brave_dialogs()[0]));
  pump();

  // Taking the page out below drops the window's reference to it. This extra one keeps the page,
  // and the button inside it, alive for the checks that follow.
  Ref<GtkWidget> held = Ref<GtkWidget>::share(GTK_WIDGET(page_));
  ASSERT_TRUE(testing::press(use));
  // Done while the second press is still waiting for its folder, so the answer finds a page
  // without a window.
  gtk_window_set_child(window_, nullptr);
  // The button becoming sensitive again is the sign that the answer has arrived; only after that
  // does an empty list of dialogs mean anything.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(use); }, 10000));
  pump();
  EXPECT_TRUE(brave_dialogs().empty());
}

// The searched words need not be the visible titles. The second search replaces the first, so the
// two matches under Default apps must drop to none while the ZIP row is counted once, under
// Archives.
TEST_F(DefaultAppsPage, SearchFindsTheShowInFolderRowsAndTheZipRowUnderArchives) {
  open();
  SettingsSearch::run(page_, "filemanager1");
  EXPECT_EQ(SettingsSearch::category_matches(page_, SettingsCategory::DefaultApps), 2U);
  SettingsSearch::run(page_, "file roller");
  EXPECT_EQ(SettingsSearch::category_matches(page_, SettingsCategory::Archives), 1U);
  EXPECT_EQ(SettingsSearch::category_matches(page_, SettingsCategory::DefaultApps), 0U);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The rows' sentences for every state the desktop can be in.
TEST(DefaultAppsTexts, TheDialogsRowAndTheSuperENoteSayWhatTheStateIs) {
  const std::string ours =
      "Open and Save dialogs: Tidewell. Apps that use the desktop portal show their file dialogs here after Apply "
      "now or the next login.";
  // A state that is not available overrides the rest: the first row also sets ours, numbers and a
  // name, yet the text says only where the dialogs can be had, and the image flag picks AppImage
  // or Flatpak. When ours, the numbers 3 and 4 add the two log-out sentences, 1 and 1 the hint to
  // click Enable, and zeros add nothing.
  const struct {
    FileDialogsState state;
    bool image;
    std::string text;
  } dialogs[] = {
      {{false, true, 3, 4, "kde"}, false, "Open and Save dialogs: available in the installed package, not the Flatpak."},
      {{false, false, 0, 0, {}}, true, "Open and Save dialogs: available in the installed package, not the AppImage."},
      {{true, true, 0, 0, "gtk"}, false, ours},
      {{true, true, 3, 4, {}}, false,
       ours + " GTK 3 apps follow after you log out and back in. KDE apps do too."},
      {{true, true, 1, 1, {}}, false, ours + " Click Enable for GTK 3 apps too."},
      {{true, false, 0, 0, "kde"}, false, "Open and Save dialogs: the desktop's (kde)."},
      {{true, false, 0, 0, {}}, false, "Open and Save dialogs: the desktop's."},
  };
  // The expected text doubles as the failure message, as the rows have no names.
  for (const auto& c : dialogs) EXPECT_EQ(file_dialogs_status_text(c.state, c.image), c.text) << c.text;

  using Kind = LaunchShortcutStatus::Kind;
  const std::string log_out = "Log out and back in after changing this for Super+E to follow.";
  // Ours, Taken and Free share one note, and the name of the app holding the shortcut does not
  // appear in it. A failure shows its own text, or an empty note if it brought none.
  const struct {
    LaunchShortcutStatus status;
    std::string note;
  } notes[] = {
      {{Kind::Unavailable, {}}, "Available on KDE Plasma with the installed package."},
      {{Kind::Ours, {}}, log_out},
      {{Kind::Taken, "Dolphin"}, log_out},
      {{Kind::Free, {}}, log_out},
      {{Kind::Failed, "The shortcut service did not answer."}, "The shortcut service did not answer."},
      {{Kind::Failed, {}}, ""},
  };
  for (const auto& c : notes) EXPECT_EQ(launch_shortcut_note(c.status), c.note) << c.note;
}

}  // namespace
}  // namespace tw
