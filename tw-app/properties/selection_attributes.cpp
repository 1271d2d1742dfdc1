/*
 * Applies the Read-only and Hidden checks of several selected items, one item after another,
 * through asynchronous steps that end in a done callback. apply_selection_attributes starts with
 * Read-only and goes on to Hidden if that succeeded; a failure stops the chain, and items already
 * changed stay changed. All steps share one SelectionAttributes, whose checks hold an initial and
 * a current state: 0 for off, 1 for on, 2 for mixed. Since items can be renamed or replaced while
 * a step runs, later steps find them by index and check the range again. set_items must fill this
 * state before an apply.
 */
#include "tw-app/properties/selection_attributes.hpp"

#include <gio/gio.h>

#include <set>
#include <utility>

#include "tw-app/properties/attribute_confirm.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/properties/worker_task.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/permissions/permissions.hpp"
#include "tw-core/properties/hidden_list.hpp"
#include "tw-core/versions/snapshot_location.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {
namespace {

using Done = std::function<void(ApplyOutcome)>;

// Looks at the owner's write bit alone: 0444 counts as read-only, 0644 doesn't, and 0464 does
// although the group may write. An unknown mode counts as not read-only.
bool read_only_mode(const ItemFacts& facts) { return facts.mode && (*facts.mode & 0200) == 0; }

std::string without_leading_dots(const std::string& name) {
  // A name made of dots alone has no first other character, so find_first_not_of gives npos; the
  // min turns that into the length and the result is empty instead of substr throwing. "..a"
  // becomes "a".
  return name.substr(std::min(name.find_first_not_of('.'), name.size()));
}

std::string child_location(const std::string& location, const std::string& name) {
  Ref<GFile> file = adopt(g_file_new_for_uri(location.c_str()));
  Ref<GFile> parent = adopt(g_file_get_parent(file.get()));
  if (!parent) return location;
  Ref<GFile> child = adopt(g_file_get_child(parent.get(), name.c_str()));
  GLibPtr<char> uri{g_file_get_uri(child.get())};
  return uri.get();
}

// Applies Read-only to items[index...] one after another.
void change_read_only_from(std::shared_ptr<SelectionAttributes> a, bool wanted, AttributeScope scope, std::size_t index,
                           std::shared_ptr<void> hold, Done done) {
  while (index < a->items.size() && a->items[index].is_folder && scope != AttributeScope::WithContents) ++index;
  // Running past the end means success, also when every item was a skipped folder.
  if (index >= a->items.size()) return done({});
  const AttributeItem& item = a->items[index];
  std::set<std::string> sources(a->snapshot_roots.begin(), a->snapshot_roots.end());
  // One task runs at a time: the callback starts the next index, or ends the chain at the first
  // error. The write hold moves along from callback to callback, so it lasts until the chain ends.
  permissions_task(item.location, PermissionChange{.mode = ReadOnlyMode{wanted}, .recursive = item.is_folder}, nullptr,
                   std::move(sources),
                   [a, wanted, scope, index, hold = std::move(hold), done = std::move(done)](PermissionOutcome outcome) mutable {
                     if (!outcome) return done(std::unexpected(outcome.error().message()));
                     change_read_only_from(a, wanted, scope, index + 1, std::move(hold), std::move(done));
                   });
}

void apply_read_only(std::shared_ptr<SelectionAttributes> a, Done done) {
  const bool wanted = a->read_only.current == 1;
  // Remembered because the check can be clicked again while the tasks run; the end of the run
  // compares it with the state at that time.
  const int asked = a->read_only.current;
  // Every item is tested before the first change, so one item in a previous version refuses the
  // whole request instead of leaving it half applied.
  for (const AttributeItem& item : a->items)
    if (auto refusal = previous_version_refusal(a->snapshot_roots, item.location)) return done(std::unexpected(*refusal));
  auto run = [a, wanted, asked, done](AttributeScope scope) mutable {
    std::shared_ptr<void> hold;
    // The hold is taken after the scope is known, so writes aren't held while the question is
    // open. If it is refused, nothing has been changed yet.
    if (a->begin_write) {
      auto held = a->begin_write();
      if (!held) return done(std::unexpected(held.error()));
      hold = std::move(*held);
    }
    change_read_only_from(a, wanted, scope, 0, std::move(hold), [a, wanted, asked, done](ApplyOutcome outcome) {
      if (!outcome) return done(std::move(outcome));
      // With a folder in the selection the check returns to mixed, because one state can't speak
      // for the contents. Ticking it there gives current 1, and after the run both initial and
      // current are 2; with files alone both become 1.
      a->read_only.initial = a->contains_folder ? 2 : int(wanted);
      // If the user clicked again meanwhile, current differs from asked and is left alone, so the
      // newer choice remains to be applied.
      if (a->read_only.current == asked) {
        a->read_only.current = a->read_only.initial;
        a->read_only.show(a->read_only.current);
      }
      done({});
    });
  };
  // Without a folder there is no scope to ask about, so the run starts at once.
  if (!a->contains_folder) return run(AttributeScope::ThisOnly);
  Ref<GtkWindow> window = a->window.lock();
  if (!window) return done(std::unexpected(std::string()));
  confirm_attribute_changes(window.get(), wanted, a->items.size() > 1, [run, done](AttributeScope scope) mutable {
    // Cancelling reports an error with an empty text. As it counts as a failure, the Hidden part
    // doesn't run after it.
    if (scope == AttributeScope::Cancelled) return done(std::unexpected(std::string()));
    run(scope);
  });
}

void rename_item(std::shared_ptr<SelectionAttributes> a, std::size_t index, std::string new_name, Done done) {
  // A copy, because the items can be replaced while the rename runs and the callback still needs
  // the old location and name.
  const AttributeItem item = a->items[index];
  Ref<GtkWindow> window = a->window.lock();
  a->rename(window.get(), item.location, item.name, new_name, item.is_folder || item.links_to_folder,
            [a, index, item, new_name, done = std::move(done)](ItemRenameOutcome outcome) {
              // Two ways not to succeed: the rename failed with a text of its own, or it ended
              // without renaming and gets the general message.
              if (outcome.failed) return done(std::unexpected(outcome.text));
              if (!outcome.renamed) return done(std::unexpected(name_not_changed_message()));
              const std::string moved = child_location(item.location, new_name);
              // Listeners get the old and the new location, even if the item has left the list by
              // now; the range check below protects only the update of the list.
              for (const auto& listener : a->renamed_listeners) listener(item.location, moved);
              if (index < a->items.size()) {
                a->items[index].location = moved;
                a->items[index].name = new_name;
              }
              done({});
            });
}

// Finds the next item whose state differs from the wanted one, starts its change and returns; the
// callback continues at the following index. An item is changed by a leading dot in its name, by
// an entry in the folder's hidden list, or, when shown again, by undoing both.
void hide_from(std::shared_ptr<SelectionAttributes> a, bool wanted, std::size_t index, Done done) {
  for (; index < a->items.size(); ++index) {
    AttributeItem& item = a->items[index];
    if (item.hidden() == wanted) continue;
    auto next = [a, wanted, index, done](ApplyOutcome outcome) {
      if (!outcome) return done(std::move(outcome));
      hide_from(a, wanted, index + 1, done);
    };
    // Without a list file for this location, the name is the only means: hiding "a" renames it to
    // ".a", showing it takes the dots off again.
    const std::optional<std::string> list = dot_hidden_file_of(item.location);
    if (!list) return rename_item(a, index, wanted ? "." + item.name : without_leading_dots(item.name), next);
    // The item is hidden but not listed, so its name hides it and the list needs no write.
    if (!wanted && !item.listed) return rename_item(a, index, without_leading_dots(item.name), next);
    if (auto refusal = previous_version_refusal(a->snapshot_roots, item.location)) return done(std::unexpected(*refusal));
    // The list is written and flushed to disk on a worker.
    return run_on_worker<std::expected<void, std::string>>(
        [list = *list, name = item.name, wanted] { return set_dot_hidden_listing(list, name, wanted); },
        [a, wanted, index, done, next](std::expected<void, std::string> listed) {
          if (!listed)
            return done(std::unexpected(translate_format("The item could not be hidden or shown. {error}", {{"error", listed.error()}})));
          // The items may have been replaced while the worker ran, so the index is checked before
          // use and the item is fetched again instead of keeping the earlier reference.
          if (index >= a->items.size()) return done({});
          AttributeItem& shown = a->items[index];
          shown.listed = wanted;
          if (auto parent = parent_location(shown.location); parent && a->refresh_folder_later) a->refresh_folder_later(*parent);
          // An item can be both listed and dotted. Removing the entry of ".a" leaves it hidden by
          // its name, so a rename to "a" follows before the chain moves on.
          if (!wanted && shown.name.starts_with('.')) return rename_item(a, index, without_leading_dots(shown.name), next);
          hide_from(a, wanted, index + 1, done);
        });
  }
  done({});
}

void apply_hidden(std::shared_ptr<SelectionAttributes> a, Done done) {
  // Hiding may rename, and a rename is the opening window's: without it nothing is hidden, not
  // even the items that only the folder's list would hide.
  Ref<GtkWindow> shown = a->window.lock();
  if (!a->rename || !shown || PropertiesWindow::owner_window(shown.get()) == nullptr)
    return done(std::unexpected(translate("The window that opened these properties is closed.")));
  const bool wanted = a->hidden.current == 1;
  // Off until the chain ends, so a click can't change the wanted state or start from a
  // half-changed list.
  if (a->hidden.button != nullptr) gtk_widget_set_sensitive(GTK_WIDGET(a->hidden.button), FALSE);
  hide_from(a, wanted, 0, [a, wanted, done](ApplyOutcome outcome) {
    if (a->hidden.button != nullptr) gtk_widget_set_sensitive(GTK_WIDGET(a->hidden.button), TRUE);
    // The title is rebuilt after a failure too, since items before the failing one may already
    // have new names.
    if (Ref<GtkWindow> window = a->window.lock()) {
      std::vector<std::string> names;
      for (const AttributeItem& item : a->items) names.push_back(item.name);
      PropertiesWindow::set_title(window.get(), selection_window_title(names));
    }
    if (outcome) {
      a->hidden.initial = a->hidden.current = int(wanted);
      a->hidden.show(a->hidden.current);
    } else {
      // After a failure the items may differ from each other. If the first of two was hidden and
      // the second failed, initial becomes 2 while current stays 1, so the request still counts as
      // open.
      a->hidden.initial = common_hidden_state(a->items);
    }
    done(std::move(outcome));
  });
}

}  // namespace

std::optional<std::string> previous_version_refusal(std::span<const std::string> snapshot_roots,
                                                    const std::string& location) {
  // Either test is enough to refuse; the second needs no roots, so it also works with an empty
  // list of them.
  if (is_snapshot_address(snapshot_roots, location) || is_snapshot_location(location))
    return VersionsError::read_only().message();
  return std::nullopt;
}

void AttributeCheck::show(int state) {
  if (button == nullptr) return;
  // Setting the button's state emits "toggled"; the flag tells the handler that this isn't a
  // click. Mixed is drawn as inconsistent and not active.
  updating = true;
  gtk_check_button_set_inconsistent(button, state == 2);
  gtk_check_button_set_active(button, state == 1);
  updating = false;
}

AttributeCheck new_attribute_check(std::string_view label, int state) {
  AttributeCheck check;
  check.button = GTK_CHECK_BUTTON(gtk_check_button_new_with_label(std::string(label).c_str()));
  // The label is the check button's own child widget, reached here to let long texts wrap; the
  // type is tested because that layout belongs to GTK.
  if (GtkWidget* text = gtk_widget_get_last_child(GTK_WIDGET(check.button)); text != nullptr && GTK_IS_LABEL(text)) {
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
  }
  // Starts off, since the items' state isn't known yet; set_items decides whether it is turned on.
  gtk_widget_set_sensitive(GTK_WIDGET(check.button), FALSE);
  check.initial = check.current = state;
  check.show(state);
  return check;
}

// The check must be a member of the given attributes: the link holds a plain pointer to it, and
// the weak pointer beside it is what shows that it still exists. Being weak, the link doesn't keep
// the attributes alive.
void connect_attribute_check(const std::shared_ptr<SelectionAttributes>& attributes, AttributeCheck& check) {
  struct Link {
    std::weak_ptr<SelectionAttributes> attributes;
    AttributeCheck* check;
  };
  g_signal_connect_data(check.button, "toggled", G_CALLBACK(+[](GtkCheckButton* button, gpointer data) {
                          auto* link = static_cast<Link*>(data);
                          auto alive = link->attributes.lock();
                          if (!alive) return;
                          AttributeCheck& c = *link->check;
                          if (c.updating) return;
                          if (c.three_state()) {
                            // Clicks go from mixed to on, to off and back to mixed. GTK has
                            // already flipped the button by now, so show() corrects it: from off,
                            // GTK makes it active, current becomes 2, and show() clears active
                            // again. That emits a nested signal, which the updating flag stops.
                            c.current = c.current == 2 ? 1 : c.current == 1 ? 0 : 2;
                            c.show(c.current);
                          } else {
                            c.current = gtk_check_button_get_active(button) ? 1 : 0;
                          }
                          if (TwPropertiesWindow* window = PropertiesWindow::of_widget(GTK_WIDGET(button)))
                            PropertiesWindow::update_apply_button(GTK_WINDOW(window));
                        }),
                        new Link{attributes, &check}, +[](gpointer data, GClosure*) { delete static_cast<Link*>(data); },
                        GConnectFlags(0));
}

int common_read_only_state(const std::vector<ItemFacts>& facts, bool contains_folder) {
  // A folder makes the state mixed whatever the modes are, and so does an empty list, which has no
  // first item to compare with.
  if (contains_folder || facts.empty()) return 2;
  const bool first = read_only_mode(facts.front());
  for (const ItemFacts& f : facts)
    if (read_only_mode(f) != first) return 2;
  return first ? 1 : 0;
}

int common_hidden_state(const std::vector<AttributeItem>& items) {
  if (items.empty()) return 2;
  const bool first = items.front().hidden();
  for (const AttributeItem& item : items)
    if (item.hidden() != first) return 2;
  return first ? 1 : 0;
}

std::vector<AttributeItem> attribute_items_from(const std::vector<ItemFacts>& facts) {
  std::vector<AttributeItem> items;
  items.reserve(facts.size());
  for (const ItemFacts& f : facts) {
    AttributeItem item{f.entry.uri, f.entry.name, f.entry.is_dir, f.links_to_folder, false};
    // Without a list file the item stays unlisted, so its name alone can make it hidden.
    if (auto list = dot_hidden_file_of(item.location)) item.listed = is_listed_in_dot_hidden(list->c_str(), item.name);
    items.push_back(std::move(item));
  }
  return items;
}

std::string selection_window_title(const std::vector<std::string>& names) {
  const std::string first = names.empty() ? std::string() : names[0];
  const std::string second = names.size() < 2 ? std::string() : names[1];
  // Two names give "a, b Properties"; three or more give "a, b, ... Properties", naming the first
  // two.
  return translate_format(names.size() > 2 ? "{first}, {second}, ... Properties" : "{first}, {second} Properties",
                          {{"first", first}, {"second", second}});
}

// Reads on a worker thread and hands the results back through the task's callback in the caller's
// main context. Results keep the order of the locations, and a failed read keeps its place, so
// positions match.
void read_facts_in_order(std::vector<std::string> locations, std::function<void(FactsList)> done) {
  struct Job {
    std::vector<std::string> locations;
    FactsList facts;
    std::function<void(FactsList)> done;
  };
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    job->done(std::move(job->facts));
  }, nullptr);
  // The task owns the job and deletes it when the task itself is freed. The worker fills the facts
  // before it returns the task and the callback takes them afterwards, so the two never use them
  // at once.
  g_task_set_task_data(task, new Job{std::move(locations), {}, std::move(done)},
                       +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    for (const std::string& location : job->locations) job->facts.push_back(read_item_facts(location));
    g_task_return_boolean(t, TRUE);
  });
  // Drops the creator's reference; the running task holds its own until the callback has run.
  g_object_unref(task);
}


std::string name_not_changed_message() { return translate("The name was not changed."); }

void SelectionAttributes::set_items(const std::vector<ItemFacts>& facts, bool read_only_enabled, bool hidden_enabled) {
  // The items come first, because the Hidden state is worked out from them. contains_folder must
  // already be set, as it decides the Read-only state.
  items = attribute_items_from(facts);
  read_only.initial = read_only.current = common_read_only_state(facts, contains_folder);
  read_only.show(read_only.current);
  hidden.initial = hidden.current = common_hidden_state(items);
  hidden.show(hidden.current);
  if (read_only.button != nullptr) gtk_widget_set_sensitive(GTK_WIDGET(read_only.button), read_only_enabled);
  if (hidden.button != nullptr) gtk_widget_set_sensitive(GTK_WIDGET(hidden.button), hidden_enabled);
}

void SelectionAttributes::connect_renamed(std::function<void(const std::string&, const std::string&)> listener) {
  renamed_listeners.push_back(std::move(listener));
}

void SelectionAttributes::reload_read_only(std::function<void()> done) {
  // With a folder the state is mixed whatever the disk says, so there is nothing to read.
  if (contains_folder) return done();
  std::vector<std::string> locations;
  for (const AttributeItem& item : items) locations.push_back(item.location);
  read_facts_in_order(std::move(locations), [this, alive = weak_from_this(), done = std::move(done)](FactsList read) {
    // The attributes may be gone when the read ends, so this must be tested before any member is
    // touched; done still runs.
    if (alive.expired()) return done();
    std::vector<ItemFacts> facts;
    for (auto& one : read) {
      // One unreadable item leaves both states as they were, since a common state of the rest
      // could be wrong.
      if (!one) return done();
      facts.push_back(std::move(*one));
    }
    const int state = common_read_only_state(facts, contains_folder);
    // A pending choice survives the reload: if the user had ticked the box, only initial moves to
    // the state read from disk. That can make the two equal, which is why the Apply button is
    // updated below.
    if (read_only.current == read_only.initial) {
      read_only.current = state;
      read_only.show(state);
    }
    read_only.initial = state;
    if (TwPropertiesWindow* window = read_only.button != nullptr ? PropertiesWindow::of_widget(GTK_WIDGET(read_only.button)) : nullptr)
      PropertiesWindow::update_apply_button(GTK_WINDOW(window));
    done();
  });
}

void apply_selection_attributes(std::shared_ptr<SelectionAttributes> attributes, Done done) {
  // Asks for a Hidden change only when Read-only has finished, so it sees the check as it is then.
  // With no Read-only change it is called directly with success.
  auto hidden_part = [attributes, done](ApplyOutcome outcome) {
    if (!outcome) return done(std::move(outcome));
    if (!attributes->hidden.has_change()) return done({});
    apply_hidden(attributes, done);
  };
  if (!attributes->read_only.has_change()) return hidden_part({});
  apply_read_only(attributes, hidden_part);
}

}  // namespace tw
