/*
 * Turns the picker's name field and selection into a verdict: paths to take, a refusal with its
 * text, or an empty take when the picker went into a folder, asked a question or had nothing to
 * do. check_picker_choice selects the check by mode, and the check then runs as a chain of
 * asynchronous steps that hand the verdict callback on. Local paths come first, then what lies at
 * the target, then whether it can be written, since each step builds on the one before. Probes
 * race a time limit, and a step that needs the window again locks a weak reference; if the window
 * is gone, the chain stops without a verdict.
 */
#include "tw-app/window/picker/picker_checks.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/picker/picker_footer.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/network/fuse_paths.hpp"

namespace tw {

namespace {

constexpr const char* kNoLocalPath = "Choose a folder on this computer or a connected drive.";
constexpr const char* kChooseOne = "Choose one file.";

// The first of an answer and a time limit to come is given; the other is dropped.
template <typename T>
struct Race {
  // `done` is emptied before it is called, so a second give finds nothing, even one made from
  // inside the call. There is no lock: both sides have to run on the same main context.
  std::function<void(T)> done;
  void give(T value) {
    if (auto call = std::exchange(done, nullptr)) call(std::move(value));
  }
};

template <typename T>
void give_after(unsigned limit_ms, std::shared_ptr<Race<T>> race, T value) {
  struct Timed {
    std::shared_ptr<Race<T>> race;
    T value;
  };
  // An early answer does not remove this timer. It keeps the Race alive until the limit, then
  // finds the callback gone and frees its own copy.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, limit_ms,
      +[](gpointer data) -> gboolean {
        auto* timed = static_cast<Timed*>(data);
        timed->race->give(std::move(timed->value));
        return G_SOURCE_REMOVE;
      },
      new Timed{std::move(race), std::move(value)}, +[](gpointer data) { delete static_cast<Timed*>(data); });
}

PickerVerdict refusal(const char* text) { return PickerRefusal{translate(text)}; }
// A take without paths is the quiet verdict: there is neither a text to show nor a choice to hand
// over.
PickerVerdict nothing() { return PickerTake{}; }

std::string join_path(const std::string& folder, const std::string& name) {
  // An absolute name replaces the folder, so "/home/u" with "/tmp/x" gives "/tmp/x". "/home/u"
  // with "../v/" gives "/home/v" once the end slash is cut, and the root keeps its only slash. The
  // work is on the text alone; links are not followed.
  std::string joined = (std::filesystem::path(folder) / name).lexically_normal().string();
  while (joined.size() > 1 && joined.ends_with('/')) joined.pop_back();
  return joined;
}

// Calls `then` with the window while it exists.
template <typename F>
void with_window(const WeakBrowser& weak, F&& then) {
  // The strong reference lasts until `then` returns, so the window cannot be freed in the middle
  // of a step, even if that step closes it.
  Ref<TwBrowserWindow> alive = weak.lock();
  if (!alive) {
    g_debug("Failed to upgrade `window`");
    return;
  }
  then(BrowserWindow::of(alive.get()));
}

std::string field_text(const PickerState& state) {
  return state.name_field != nullptr ? gtk_editable_get_text(GTK_EDITABLE(state.name_field)) : "";
}

// Files to be taken pass `recent` as true and so prefer the recent item's target; folders pass
// false. The entry's own URI is the last resort.
std::string entry_location(const Entry& entry, bool recent) {
  if (recent && entry.meta.recent_target) return std::string(*entry.meta.recent_target);
  if (entry.target_uri) return std::string(*entry.target_uri);
  return entry.uri;
}

// Into a folder: the field is cleared and the checks answer nothing.
PickerVerdict go_into(BrowserWindow& window, const PickerState& state, const std::string& path, bool clear) {
  // The text named the folder that is now entered. If "docs" stayed in the field, the next check
  // would look for "docs" inside "docs".
  if (clear && state.name_field != nullptr) gtk_editable_set_text(GTK_EDITABLE(state.name_field), "");
  if (auto failure = window.navigate_to(path_to_uri(path))) window.show_toast(*failure);
  return nothing();
}

PickerVerdict kind_refusal(BrowserWindow& window, LocationKind kind, const std::string& path) {
  // Callers deal with Folder, Other and NotFound before they come here, so what is left besides
  // NotAnswering reads as unavailable.
  if (kind == LocationKind::NotAnswering) return PickerRefusal{not_answering_message(window, path)};
  return PickerRefusal{unavailable_message(window, path)};
}

PickerVerdict not_found(std::string_view name) {
  return PickerRefusal{translate_format("“{name}” was not found. Check the file name and try again.", {{"name", name}})};
}

// Paths of a list of locations in order; the first without one refuses.
void paths_in_order(const WeakBrowser& weak, SharedPicker state, std::vector<std::string> locations, std::size_t at,
                    std::vector<std::string> found, VerdictReady done) {
  // The list is walked by one call per location, each made from the previous one's callback. That
  // keeps the result in the order of the selection and has only one path asked for at a time.
  if (at == locations.size()) return done(PickerTake{std::move(found)});
  with_window(weak, [&](BrowserWindow& window) {
    // Copied out before the call, because the lambda's capture moves the whole list away and the
    // order in which arguments are evaluated is not fixed.
    std::string location = locations[at];
    picker_local_path(window, state, std::move(location),
                      [weak, state, locations = std::move(locations), at, found = std::move(found),
                       done = std::move(done)](std::optional<std::string> path) mutable {
                        // One location without a path refuses the whole choice; the paths found so
                        // far are dropped, not handed over in part.
                        if (!path) return done(refusal(kNoLocalPath));
                        found.push_back(std::move(*path));
                        paths_in_order(weak, state, std::move(locations), at + 1, std::move(found), std::move(done));
                      });
  });
}

void current_folder_path(BrowserWindow& window, const SharedPicker& state,
                         std::function<void(std::optional<std::string>)> done) {
  const std::string address = window.current_location();
  // Without a current location there is no folder to join names to, so the callers refuse with the
  // text about choosing a folder.
  if (address.empty()) return done(std::nullopt);
  picker_local_path(window, state, address, std::move(done));
}

// Quoted names, each a file of the current folder.
void check_quoted(const WeakBrowser& weak, SharedPicker state, std::string folder, std::vector<std::string> names,
                  std::size_t at, std::vector<std::string> found, VerdictReady done) {
  // Reached only when each name has passed, so the take holds as many paths as there were names.
  if (at == names.size()) return done(PickerTake{std::move(found)});
  auto path = local_path_of_text(names[at]);
  if (!path) return done(refusal(kNoLocalPath));
  // A quoted name may also be an absolute path or a "file:" URI; join_path then leaves the folder
  // out.
  std::string target = join_path(folder, *path);
  probe_location_kind(target, [weak, state, folder = std::move(folder), names = std::move(names), at,
                               found = std::move(found), target, done = std::move(done)](LocationKind kind) mutable {
    with_window(weak, [&](BrowserWindow& window) {
      switch (kind) {
        // Other is whatever exists and is not a folder. A folder among quoted names is refused
        // here, while a single unquoted folder name is entered.
        case LocationKind::Other:
          found.push_back(target);
          return check_quoted(weak, state, std::move(folder), std::move(names), at + 1, std::move(found),
                              std::move(done));
        case LocationKind::Folder:
          return done(PickerRefusal{translate_format("“{name}” is a folder, not a file.", {{"name", names[at]}})});
        case LocationKind::NotFound: return done(not_found(names[at]));
        default: return done(kind_refusal(window, kind, target));
      }
    });
  });
}

void check_typed_open(BrowserWindow& window, const SharedPicker& state, VerdictReady done) {
  const WeakBrowser weak(window.widget());
  const std::string text = field_text(*state);
  current_folder_path(window, state, [weak, state, text, done = std::move(done)](std::optional<std::string> folder) mutable {
    if (!folder) return done(refusal(kNoLocalPath));
    // Without a list of quoted names the whole text is one name, so spaces in it need no quotes.
    auto names = parse_quoted_names(text);
    if (!names) {
      auto path = local_path_of_text(text);
      if (!path) return done(refusal(kNoLocalPath));
      // The typed text is resolved against the folder shown now: "sub/a.txt" in "/home/u" becomes
      // "/home/u/sub/a.txt".
      std::string target = join_path(*folder, *path);
      return probe_location_kind(target, [weak, state, text, target, done = std::move(done)](LocationKind kind) {
        with_window(weak, [&](BrowserWindow& window) {
          switch (kind) {
            case LocationKind::Folder: return done(go_into(window, *state, target, true));
            case LocationKind::Other: return done(PickerTake{{target}});
            case LocationKind::NotFound: return done(not_found(text));
            default: return done(kind_refusal(window, kind, target));
          }
        });
      });
    }
    // Tested before the first probe, so two quoted names in a picker for one file are refused
    // without touching the disk. A single quoted name goes on.
    if (names->size() >= 2 && !state->allows_several()) return done(refusal(kChooseOne));
    check_quoted(weak, state, std::move(*folder), std::move(*names), 0, {}, std::move(done));
  });
}

void check_open_files(BrowserWindow& window, const SharedPicker& state, VerdictReady done) {
  const std::vector<Entry> selected = selected_entries(window);
  const std::string text = field_text(*state);
  if (!trim_white_space(text).empty()) {
    std::vector<std::string> file_names;
    for (const Entry& e : selected)
      if (!e.is_dir) file_names.push_back(e.name);
    // A field that only repeats the selection does not count as typed. The entries' own locations
    // are then used, which matters for recent items, whose files need not lie in the current
    // folder. The match is exact: one added space makes it typed text.
    const bool repeats = (selected.size() == 1 && !selected[0].is_dir && text == selected[0].name) ||
                         (file_names.size() >= 2 && text == join_quoted_names(file_names));
    if (!repeats) return check_typed_open(window, state, std::move(done));
  }
  // A single selected folder is entered, not taken. This comes after the text test, so a typed
  // name wins over a selected folder.
  if (selected.size() == 1 && selected[0].is_dir) {
    if (auto failure = window.navigate_to(entry_location(selected[0], false))) window.show_toast(*failure);
    return done(nothing());
  }
  // In a larger selection the folders are passed over: two files and a folder give two locations,
  // and two folders alone end in the quiet verdict.
  std::vector<std::string> locations;
  for (const Entry& e : selected)
    if (!e.is_dir) locations.push_back(entry_location(e, true));
  if (locations.empty()) return done(nothing());
  if (locations.size() >= 2 && !state->allows_several()) return done(refusal(kChooseOne));
  paths_in_order(WeakBrowser(window.widget()), state, std::move(locations), 0, {}, std::move(done));
}

void check_folders(BrowserWindow& window, const SharedPicker& state, VerdictReady done) {
  const std::vector<Entry> selected = selected_entries(window);
  // With nothing selected, the folder being shown is itself the choice.
  if (selected.empty()) {
    return current_folder_path(window, state, [done = std::move(done)](std::optional<std::string> folder) {
      done(folder ? PickerVerdict(PickerTake{{*folder}}) : refusal(kNoLocalPath));
    });
  }
  // Counted before the loop looks at kinds, so a folder and a file together are refused in a
  // picker for one folder, instead of ending quietly.
  if (selected.size() > 1 && !state->allows_several()) return done(refusal(kChooseOne));
  std::vector<std::string> locations;
  for (const Entry& e : selected) {
    // A file among the chosen folders: nothing happens.
    if (!e.is_dir) return done(nothing());
    locations.push_back(entry_location(e, false));
  }
  paths_in_order(WeakBrowser(window.widget()), state, std::move(locations), 0, {}, std::move(done));
}

// The folder to save several files into: one selected folder, else the current one.
void picker_destination(BrowserWindow& window, const SharedPicker& state,
                        std::function<void(std::optional<std::string>)> done) {
  const std::vector<Entry> selected = selected_entries(window);
  // A selected file, or more than one selected item, does not change the destination; the files
  // then go to the folder shown.
  if (selected.size() == 1 && selected[0].is_dir)
    return picker_local_path(window, state, entry_location(selected[0], false), std::move(done));
  current_folder_path(window, state, std::move(done));
}

const ChooserFilter* selected_filter(const PickerState& state) {
  if (state.type_list == nullptr) return nullptr;
  const guint index = gtk_drop_down_get_selected(state.type_list);
  // GTK reports no selection as the largest guint, which this bound also turns into null. The
  // pointer leads into `state`, so it must not be kept longer than the state.
  return index < state.options.filters.size() ? &state.options.filters[index] : nullptr;
}

void check_save_file(BrowserWindow& window, const SharedPicker& state, VerdictReady done) {
  // A picker without a name field has no name to save under, so the check ends quietly; the same
  // goes for a name of white space alone.
  if (state->name_field == nullptr) return done(nothing());
  const std::string name = full_name_from_entry(state->hidden_suffix, field_text(*state));
  if (trim_white_space(name).empty()) return done(nothing());
  const WeakBrowser weak(window.widget());
  current_folder_path(window, state, [weak, state, name, done = std::move(done)](std::optional<std::string> folder) mutable {
    if (!folder) return done(refusal(kNoLocalPath));
    auto typed = local_path_of_text(name);
    if (!typed) return done(refusal(kNoLocalPath));
    std::string target = join_path(*folder, *typed);
    // The first probe uses the name as typed, before an extension is added, so typing the name of
    // an existing folder enters it.
    probe_location_kind(target, [weak, state, name, target, done = std::move(done)](LocationKind kind) mutable {
      with_window(weak, [&](BrowserWindow& window) {
        if (kind == LocationKind::Folder) return done(go_into(window, *state, target, true));
        // Unavailable is not refused yet. The parent is probed next, and if that is unavailable
        // too, the refusal names the parent.
        if (kind == LocationKind::NotAnswering) return done(kind_refusal(window, kind, target));
        // join_path has cut the end slash from `target`, so only `name` still shows that a folder
        // was meant. "new/" is therefore refused as a missing folder and not saved as a file
        // called "new".
        if (name.ends_with('/')) return done(PickerRefusal{missing_folder_message(window, target)});
        const std::filesystem::path path(target);
        // The root is its own parent and leaves no file name to save under.
        if (!path.has_parent_path() || path.parent_path() == path)
          return done(PickerRefusal{translate_format("“{name}” is not a valid file name.", {{"name", name}})});
        std::string parent = path.parent_path().string();
        // A typed name can lead out of the folder shown: for "sub/a.txt" in "/home/u" it is
        // "/home/u/sub" that has to exist.
        probe_location_kind(parent, [weak, state, name, target, parent, done = std::move(done)](LocationKind kind) mutable {
          with_window(weak, [&](BrowserWindow& window) {
            if (kind == LocationKind::Other || kind == LocationKind::NotFound)
              return done(PickerRefusal{missing_folder_message(window, parent)});
            if (kind != LocationKind::Folder) return done(kind_refusal(window, kind, parent));
            gchar* last = g_filename_display_basename(target.c_str());
            // The extension is added only now, so the final name can differ from the one probed
            // above. check_save_target therefore probes again.
            std::string file = complete_extension(last, selected_filter(*state));
            g_free(last);
            if (!check_file_name(file) || file.empty())
              return done(PickerRefusal{translate_format("“{name}” is not a valid file name.", {{"name", name}})});
            check_save_target(window, state, parent, file, file, std::move(done));
          });
        });
      });
    });
  });
}

// Names of a several-file save that already exist in the folder, probed in order.
void note_existing(const WeakBrowser& weak, std::string folder, std::vector<std::string> names, std::size_t at,
                   std::vector<bool> noted, std::function<void(std::optional<std::vector<bool>>)> done) {
  // The marks line up with `names` by index and are handed back once the last name is passed.
  if (at == names.size()) return done(std::move(noted));
  // A name already marked is not probed again. If the first pass gave {true, false, false}, the
  // second asks only about the last two names.
  if (noted[at]) return note_existing(weak, std::move(folder), std::move(names), at + 1, std::move(noted), std::move(done));
  std::string target = join_path(folder, names[at]);
  probe_location_kind(target, [weak, folder = std::move(folder), names = std::move(names), at, noted = std::move(noted),
                               done = std::move(done)](LocationKind kind) mutable {
    // A name that cannot be told to be free is never written over without asking.
    if (kind == LocationKind::NotAnswering || kind == LocationKind::Unavailable) return done(std::nullopt);
    // A folder with the name of a file to be saved counts as existing too, since the name is not
    // free.
    if (kind == LocationKind::Folder || kind == LocationKind::Other) noted[at] = true;
    note_existing(weak, std::move(folder), std::move(names), at + 1, std::move(noted), std::move(done));
  });
}

// Each existing file must be writable; then the folder answers, or the question is asked.
void check_existing_writable(const WeakBrowser& weak, SharedPicker state, std::string folder,
                             std::vector<std::string> existing, std::size_t at, VerdictReady done) {
  // The recursion ends here, after every existing file has passed. What is taken is the folder,
  // not the single files, and with files in the way the question delivers that same folder later.
  if (at == existing.size()) {
    return with_window(weak, [&](BrowserWindow& window) {
      if (existing.empty()) return done(PickerTake{{folder}});
      confirm_picker_replace(window, state, {folder}, existing);
      done(nothing());
    });
  }
  std::string target = join_path(folder, existing[at]);
  // The body runs on a worker thread, so it gets its own copy of the path and uses nothing of the
  // window.
  run_save_check([target] { return file_writable_check(target); },
                 [weak, state, folder = std::move(folder), existing = std::move(existing), at,
                  done = std::move(done)](SaveCheck code) mutable {
                   with_window(weak, [&](BrowserWindow& window) {
                     // The first file that cannot be written over ends the walk. A code without a
                     // message lets it go on to the next name.
                     if (auto text = save_check_message(window, code, folder, existing[at]))
                       return done(PickerRefusal{*text});
                     check_existing_writable(weak, state, std::move(folder), std::move(existing), at + 1,
                                             std::move(done));
                   });
                 });
}

void check_save_files(BrowserWindow& window, const SharedPicker& state, VerdictReady done) {
  const WeakBrowser weak(window.widget());
  // std::get throws when the options hold another mode, so this check must run only after
  // save_files() has said yes.
  std::vector<std::string> names = std::get<SaveFilesMode>(state->options.mode).files;
  picker_destination(window, state, [weak, state, names = std::move(names), done = std::move(done)](
                                        std::optional<std::string> folder) mutable {
    if (!folder) return done(refusal(kNoLocalPath));
    // One flag per name, all unset, so that the first pass probes each of them.
    std::vector<bool> none(names.size(), false);
    note_existing(weak, *folder, names, 0, std::move(none),
                  [weak, state, folder = *folder, names, done = std::move(done)](std::optional<std::vector<bool>> noted) mutable {
      with_window(weak, [&](BrowserWindow& window) {
        if (!noted) return done(PickerRefusal{not_answering_message(window, folder)});
        // The folder is tested between two passes over the names. The test takes time on a worker
        // thread, and a file that appears during it would otherwise be replaced without the
        // question.
        run_save_check([folder] { return save_test(folder); }, [weak, state, folder, names, noted = std::move(*noted),
                                                                  done = std::move(done)](SaveCheck code) mutable {
          with_window(weak, [&](BrowserWindow& window) {
            // The message may need a file name, and the first one stands for all; an empty list
            // must not reach front().
            if (auto text = save_check_message(window, code, folder, names.empty() ? std::string() : names.front()))
              return done(PickerRefusal{*text});
            // Names that appeared meanwhile count too.
            note_existing(weak, folder, names, 0, noted, [weak, state, folder, names, done = std::move(done)](
                                                             std::optional<std::vector<bool>> again) mutable {
              with_window(weak, [&](BrowserWindow& window) {
                if (!again) return done(PickerRefusal{not_answering_message(window, folder)});
                // From here on names are used in place of flags, in the order in which they were
                // asked for.
                std::vector<std::string> existing;
                for (std::size_t i = 0; i < names.size(); ++i)
                  if ((*again)[i]) existing.push_back(names[i]);
                check_existing_writable(weak, state, folder, std::move(existing), 0, std::move(done));
              });
            });
          });
        });
      });
    });
  });
}

}  // namespace

bool unavailable_error(const GError* error) {
  // Codes are only unique within a domain, so the same number from another domain must not match
  // the list below.
  if (error == nullptr || error->domain != G_IO_ERROR) return false;
  switch (error->code) {
    // GIO's general failure code is counted as unavailable. A code outside this list, such as
    // G_IO_ERROR_NOT_FOUND, gives false, which probe_location_kind turns into NotFound.
    case G_IO_ERROR_FAILED:
    case G_IO_ERROR_NOT_MOUNTED:
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_BROKEN_PIPE:
    case G_IO_ERROR_TIMED_OUT: return true;
    default: return false;
  }
}

void probe_location_kind(std::string path, std::function<void(LocationKind)> done, unsigned limit_ms) {
  auto race = std::make_shared<Race<LocationKind>>(Race<LocationKind>{std::move(done)});
  // The timer starts before the query. The query has no cancellable, so it may run on past the
  // limit; its late result is then dropped by the Race.
  give_after(limit_ms, race, LocationKind::NotAnswering);
  GFile* file = g_file_new_for_path(path.c_str());
  // No flag forbids following links, so a link to a folder is reported as a folder.
  g_file_query_info_async(
      file, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Race<LocationKind>>> race(static_cast<std::shared_ptr<Race<LocationKind>>*>(data));
        GError* error = nullptr;
        GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, &error);
        if (info != nullptr) {
          const bool folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
          g_object_unref(info);
          (*race)->give(folder ? LocationKind::Folder : LocationKind::Other);
          return;
        }
        // Read before the error is freed, and the error is freed before the callback runs, which
        // may start further probes.
        const bool unavailable = unavailable_error(error);
        g_error_free(error);
        (*race)->give(unavailable ? LocationKind::Unavailable : LocationKind::NotFound);
      },
      new std::shared_ptr<Race<LocationKind>>(race));
  g_object_unref(file);
}

void query_paths_writable(std::vector<std::string> paths, std::function<void(bool)> done) {
  // An empty list counts as not writable. Otherwise the result is true only if every path is
  // writable.
  if (paths.empty()) return done(false);
  std::string path = paths.front();
  paths.erase(paths.begin());
  struct Step {
    std::vector<std::string> rest;
    std::shared_ptr<Race<bool>> race;
  };
  auto race = std::make_shared<Race<bool>>(Race<bool>{std::move(done)});
  // The limit holds for one path, not for the list: three paths may take up to three times as long
  // before the answer comes.
  give_after(kPickerProbeLimitMs, race, false);
  GFile* file = g_file_new_for_path(path.c_str());
  g_file_query_info_async(
      file, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Step> step(static_cast<Step*>(data));
        GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr);
        // A failed query and a missing attribute both count as not writable.
        const bool writable = info != nullptr && g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE);
        if (info != nullptr) g_object_unref(info);
        // The first unwritable path settles the answer. With paths left, the callback is lifted
        // out of this race, so the old timer has nothing to call; if that timer came first, the
        // walk stops here.
        if (!writable || step->rest.empty()) return step->race->give(writable);
        // The next path, with a time limit of its own.
        if (auto next = std::exchange(step->race->done, nullptr)) query_paths_writable(std::move(step->rest), next);
      },
      new Step{std::move(paths), race});
  g_object_unref(file);
}

void run_save_check(std::function<SaveCheck()> body, std::function<void(SaveCheck)> done, unsigned limit_ms) {
  auto race = std::make_shared<Race<SaveCheck>>(Race<SaveCheck>{std::move(done)});
  give_after(limit_ms, race, SaveCheck::NotAnswering);
  struct Job {
    std::function<SaveCheck()> body;
    // The worker writes the code and the main side reads it only after the task has returned, so
    // the two need no lock.
    SaveCheck code = SaveCheck::Failed;
  };
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Race<SaveCheck>>> race(static_cast<std::shared_ptr<Race<SaveCheck>>*>(data));
        // The job belongs to the task, which the result keeps alive during this callback.
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        const bool ran = g_task_propagate_boolean(G_TASK(result), nullptr);
        (*race)->give(ran ? job->code : SaveCheck::Failed);
      },
      new std::shared_ptr<Race<SaveCheck>>(race));
  g_task_set_task_data(task, new Job{std::move(body)}, +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    // The body may block, since it runs off the main thread, but it must not touch widgets. It is
    // not stopped at the time limit; it runs to its end and its code is dropped.
    job->code = job->body();
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

std::string location_display(BrowserWindow& window, const std::string& path) {
  // A path below a network share's mount is turned back into the network address, so the message
  // can show its title. If the address is still a "file:" one, the path itself is shown.
  const std::string location = network_location_of_fuse_path(path_to_uri(path));
  if (!location.starts_with("file:")) return location_title(location_environment(window), location);
  // File names need not be valid UTF-8; the display name is, and so can go into a message.
  gchar* shown = g_filename_display_name(path.c_str());
  std::string out = shown;
  g_free(shown);
  return out;
}

std::string unavailable_message(BrowserWindow& window, const std::string& path) {
  return translate_format(
      "{location} is unavailable. Make sure you are connected to the network and the server is turned on, and then "
      "try again.",
      {{"location", location_display(window, path)}});
}

std::string not_answering_message(BrowserWindow& window, const std::string& path) {
  return translate_format("“{path}” is not answering. Its network share may have stopped responding.",
                          {{"path", location_display(window, path)}});
}

std::string missing_folder_message(BrowserWindow& window, const std::string& path) {
  return translate_format("The folder “{folder}” does not exist.", {{"folder", location_display(window, path)}});
}

std::optional<std::string> save_check_message(BrowserWindow& window, SaveCheck code, const std::string& folder,
                                              const std::string& name) {
  // The folder is prepared for display once here. NotAnswering passes the raw path instead,
  // because its message makes its own display text.
  gchar* shown = g_filename_display_name(folder.c_str());
  const std::string folder_text = shown;
  g_free(shown);
  switch (code) {
    case SaveCheck::Denied:
      return translate("You don't have permission to save in this location. Contact the administrator to obtain "
                       "permission.");
    case SaveCheck::ReadOnlyFile:
      return translate_format("“{name}” is set to read-only. Try again with a different file name.", {{"name", name}});
    case SaveCheck::NoSpace:
      return translate_format("There is not enough space in “{folder}” to save the file.", {{"folder", folder_text}});
    case SaveCheck::Failed:
      return translate_format("“{folder}” is not available. If it is on a network, make sure the share is still "
                              "connected.",
                              {{"folder", folder_text}});
    case SaveCheck::NotAnswering: return not_answering_message(window, folder);
    // Codes without a text, such as Free and Exists, give none, and the callers take that as leave
    // to go on.
    default: return std::nullopt;
  }
}

void picker_local_path(BrowserWindow& window, const SharedPicker& state, std::string location,
                       std::function<void(std::optional<std::string>)> done) {
  // `done` may run before this function returns, as here or for a cached path, or much later after
  // a probe. Callers must be ready for both.
  if (!state) return done(std::nullopt);
  LocalPath cached = cached_local_path(state->local_paths, location);
  if (cached.kind == LocalPath::Kind::Known) return done(cached.path);
  LocalPath quick = quick_local_path(location);
  if (quick.kind == LocalPath::Kind::Known) return done(quick.path);
  if (quick.kind == LocalPath::Kind::NotLocal || cached.kind == LocalPath::Kind::NotLocal) return done(std::nullopt);
  (void)window;
  // Kept to tell afterwards whether the drives changed while GIO was asked.
  const std::uint64_t generation = state->local_paths.generation;
  probe_local_path(location, [state, location, generation, done = std::move(done)](LocalPath answer) mutable {
    // Recorded in either case; the cache itself refuses an answer whose generation has passed.
    record_local_path(state->local_paths, location, answer, generation);
    if (state->local_paths.generation == generation)
      return done(answer.kind == LocalPath::Kind::Known ? std::optional(answer.path) : std::nullopt);
    // Drives changed meanwhile: ask once more.
    const std::uint64_t now = state->local_paths.generation;
    // The second answer is given whatever the generation is by then, so there is no third try.
    // With the default limit of 3000 ms the wait is at most about 6 seconds.
    probe_local_path(location, [state, location, now, done = std::move(done)](LocalPath again) {
      record_local_path(state->local_paths, location, again, now);
      done(again.kind == LocalPath::Kind::Known ? std::optional(again.path) : std::nullopt);
    });
  });
}

void check_picker_choice(BrowserWindow& window, const SharedPicker& state, VerdictReady done) {
  // The save modes are asked first and the folder picker next; opening files is what remains.
  if (state->save_file()) return check_save_file(window, state, std::move(done));
  if (state->save_files()) return check_save_files(window, state, std::move(done));
  if (state->folder_picker()) return check_folders(window, state, std::move(done));
  check_open_files(window, state, std::move(done));
}

void check_save_target(BrowserWindow& window, const SharedPicker& state, std::string folder, std::string name,
                       std::string shown, VerdictReady done) {
  // Going into a folder clears the name field and the refusals speak of a typed name, so without a
  // field there is nothing to check.
  if (state->name_field == nullptr) return done(nothing());
  const WeakBrowser weak(window.widget());
  std::string target = join_path(folder, name);
  // Folder or not: NotAnswering and Unavailable refuse, a folder is gone into.
  auto settle = [weak, state, folder](LocationKind kind, const std::string& target,
                                      const VerdictReady& done) -> std::optional<bool> {
    std::optional<bool> exists;
    with_window(weak, [&](BrowserWindow& window) {
      switch (kind) {
        case LocationKind::Folder: done(go_into(window, *state, target, true)); break;
        case LocationKind::NotAnswering:
        case LocationKind::Unavailable: done(kind_refusal(window, kind, folder)); break;
        case LocationKind::Other: exists = true; break;
        case LocationKind::NotFound: exists = false; break;
      }
    });
    // No value means that the chain ends here: the verdict has been given, or the window is gone.
    // Otherwise the value tells whether the file exists.
    return exists;
  };
  auto finish = [weak, state, folder, target, shown](bool exists, SaveCheck code, const VerdictReady& done) {
    with_window(weak, [&](BrowserWindow& window) {
      // The write check speaks before the question, so nobody is asked about replacing a file that
      // could not be written anyway.
      if (auto text = save_check_message(window, code, folder, shown)) return done(PickerRefusal{*text});
      if (!exists) return done(PickerTake{{target}});
      confirm_picker_replace(window, state, {target}, {shown});
      done(nothing());
    });
  };
  auto access = [folder, target](bool exists, std::function<void(SaveCheck)> then) {
    // A free name is checked together with its folder, and that check can still report Exists.
    if (!exists) return run_save_check([folder, target] { return save_target_check(folder, target); }, std::move(then));
    run_save_check(
        [folder, target] {
          // The file's own answer comes first, so a read-only file is named as such. Only when the
          // file can be written is the folder tested.
          const SaveCheck file = file_writable_check(target);
          return file != SaveCheck::Free ? file : save_test(folder);
        },
        std::move(then));
  };
  probe_location_kind(target, [settle, finish, access, target, done = std::move(done)](LocationKind kind) mutable {
    std::optional<bool> exists = settle(kind, target, done);
    // `done` has already been used by settle in this case and must not be called again.
    if (!exists) return;
    access(*exists, [settle, finish, access, target, exists = *exists, done = std::move(done)](SaveCheck code) mutable {
      // Exists is the one code that leads back to a probe; the others go straight to the message,
      // the take or the question.
      if (code != SaveCheck::Exists) return finish(exists, code, done);
      // A file of that name appeared meanwhile.
      probe_location_kind(target, [settle, finish, access, target, done = std::move(done)](LocationKind kind) mutable {
        // This asks whether there is a value, not whether it is true. The target is from here on
        // handled as existing, so the question is put before anything is replaced, and there is no
        // further probe.
        if (!settle(kind, target, done)) return;
        access(true, [finish, done = std::move(done)](SaveCheck code) { finish(true, code, done); });
      });
    });
  });
}

// `paths` is what gets delivered and `names` only words the question, so their lengths can differ:
// three existing files in a save of several come with one path, the folder.
void confirm_picker_replace(BrowserWindow& window, const SharedPicker& state, std::vector<std::string> paths,
                            std::vector<std::string> names) {
  // The hold is set before the accept control is updated, so that the update sees it. It lasts
  // until the dialog is closed.
  state->on_hold = true;
  update_picker_accept(window);
  const bool one = names.size() == 1;
  TwDialogFrame* frame = DialogFrame::create(translate(one ? "Confirm Save As" : "Confirm Save"), FrameWidth::Fit);
  DialogFrame& dialog = DialogFrame::of(frame);
  dialog.make_message_box("151");
  dialog.set_message(one ? translate_format("{name} already exists.\nDo you want to replace it?", {{"name", names[0]}})
                         : translate_format("{count} files already exist in this folder. Replace them?",
                                            {{"count", std::to_string(names.size())}}));
  const WeakBrowser weak(window.widget());
  GtkButton* replace = dialog.add_action_button(
      translate(one ? "Yes" : "Replace"), one ? DialogButtonStyle::Bordered : DialogButtonStyle::Accent,
      [weak, state, paths] {
        // The dialog's button holds only a weak window, so a press after the window has gone
        // delivers nothing.
        with_window(weak, [&](BrowserWindow& window) { deliver_picker_choice(window, state, paths); });
      });
  GtkButton* dismiss =
      dialog.add_close_button(translate(one ? "No" : "Cancel"), one ? DialogButtonStyle::Accent : DialogButtonStyle::Bordered);
  dialog.set_button_mnemonic(replace, one ? 'y' : 'r');
  dialog.set_button_mnemonic(dismiss, one ? 'n' : 'c');
  dialog.install_mnemonics();
  // The signal connection owns this weak reference and deletes it when the handler is disconnected
  // or the frame is finalised.
  auto* held = new WeakBrowser(window.widget());
  g_signal_connect_data(frame, "closed", G_CALLBACK(+[](TwDialogFrame*, gpointer data) {
                          with_window(*static_cast<WeakBrowser*>(data), [](BrowserWindow& window) {
                            // The confirm button holds the picker again as it delivers.
                            if (SharedPicker state = picker_state(window)) {
                              state->on_hold = false;
                              update_picker_accept(window);
                            }
                          });
                        }),
                        held, +[](gpointer data, GClosure*) { delete static_cast<WeakBrowser*>(data); },
                        GConnectFlags(0));
  DialogLayer::show_frame(GTK_WINDOW(window.widget()), frame);
  // Focus is set once the frame is shown in the window. For one file it goes to "No", so a stray
  // Enter does not replace it; for several files it goes to "Replace".
  gtk_widget_grab_focus(GTK_WIDGET(one ? dismiss : replace));
}

}  // namespace tw
