/*
 * Builds the Icons group of the settings page and carries out the icon choices made in it. Each
 * kind of file gets a row with a preview, and a further row lists icons for single file name
 * endings. A choice goes from a button through set_file_icon to the save hook of the settings
 * context, and the rows are redrawn by refreshers that compare the stored preferences with what
 * they last showed. A counter per key, raised by forget_icon_picture on each choice, ties this
 * together: it tells refreshers that a picture needs drawing again and tells a picture check still
 * running that it was overtaken. The counters have no lock, so all of this must stay on one
 * thread.
 */
#include "tw-app/settings_page/file_icons.hpp"

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/properties/file_icon_chooser.hpp"
#include "tw-app/properties/file_icon_preview.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/windows_icon_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

using BuiltIn = FileIconChoice::BuiltIn;

// `key` is the name under which the choice is kept in Preferences::file_icons, so renaming one
// orphans the choices already saved. It must not start with a dot: that is how endings_row tells
// endings from kinds in the same map.
struct KindRow {
  const char* key;
  RowText text;
  BuiltIn art;
};

const KindRow kKindRows[] = {
    {"folder",
     {"Folder icon", "Every folder, unless you gave it its own icon in its Properties.",
      "file icons icon folder folders directory kind type change vision accessibility tell apart"},
     BuiltIn::Folder},
    {"zip",
     {"ZIP archive icon", ".zip files, which look like folders unless you choose another icon.",
      "file icons icon zip archive archives compressed folder zipped kind type change vision accessibility tell "
      "apart"},
     BuiltIn::ZipFolder},
    {"document",
     {"Document icon", "PDFs, Word and OpenDocument files, slides, and files of no other type.",
      "file icons icon document documents pdf docx odt word kind type change"},
     BuiltIn::Document},
    {"text",
     {"Text file icon", ".txt, .md, .log and .rst files.", "file icons icon text txt markdown md log kind type change"},
     BuiltIn::Text},
    {"spreadsheet",
     {"Spreadsheet icon", ".ods, .xlsx, .xls, .csv and .tsv files.",
      "file icons icon spreadsheet spreadsheets excel calc csv xlsx ods kind type change"},
     BuiltIn::Spreadsheet},
    {"image",
     {"Picture icon", "Pictures that show no preview.",
      "file icons icon picture pictures image images photo png jpg kind type change"},
     BuiltIn::Image},
    {"video",
     {"Video icon", "Videos that show no preview.", "file icons icon video videos movie mp4 mkv kind type change"},
     BuiltIn::Video},
    {"audio",
     {"Music icon", ".mp3, .flac, .ogg, .wav and other audio files.",
      "file icons icon music audio song mp3 flac kind type change"},
     BuiltIn::Audio},
    {"code",
     {"Code icon", "Source code, HTML, JSON, XML and similar files.",
      "file icons icon code source script html json xml kind type change"},
     BuiltIn::Code},
};

// A preview and the built-in icon it shows while its key has no choice. Loads started before the
// latest change of the preview are dropped.
struct Preview {
  FileIconPreview shown;
  // Names the icon for the accessible label when no valid choice exists; the drawing itself comes
  // from `shown.art`, made from the same value in icon_preview.
  BuiltIn default_art = BuiltIn::Document;
};

constexpr const char* kPreview = "tw-file-icon-preview";

// The box owns the Preview: it is attached as object data and deleted with it. Callers must not
// delete the pointer nor use it after the box is gone; code that runs later fetches it again
// through kPreview.
Preview* icon_preview(BuiltIn default_art) {
  auto* preview = new Preview{new_file_icon_preview(built_in_icon_art(default_art)), default_art};
  g_object_set_data_full(G_OBJECT(preview->shown.box), kPreview, preview,
                         +[](gpointer data) { delete static_cast<Preview*>(data); });
  return preview;
}

GtkWidget* preview_widget(const Preview& preview) { return GTK_WIDGET(preview.shown.box); }

// Keeps its own copy of the text beside the accessible name, so that file_icon_preview_label can
// read it back. Setting a new label frees the old copy.
void set_accessible_label(GtkWidget* widget, const std::string& text) {
  g_object_set_data_full(G_OBJECT(widget), "tw-label", g_strdup(text.c_str()), g_free);
  set_accessible_name(widget, text);
}

// Starts by showing the art and hiding the picture, whatever was there before, so a picture that
// is slow or cannot be loaded leaves an icon in place instead of a gap. A value that cannot be
// parsed is treated like no choice at all.
void show_file_icon(Preview& preview, const std::optional<std::string>& value) {
  FileIconPreview& shown = preview.shown;
  GtkWidget* box = GTK_WIDGET(shown.box);
  // Raised before any branch, so that going back to a built-in icon also cancels a load. If a load
  // started at 3 and Reset makes it 4, the callback finds 3 against 4 and leaves the art alone.
  const std::uint64_t generation = ++*shown.generation;
  gtk_widget_set_visible(GTK_WIDGET(shown.art_image), TRUE);
  gtk_widget_set_visible(GTK_WIDGET(shown.picture), FALSE);
  std::optional<FileIconChoice> choice = value ? FileIconChoice::parse(*value) : std::nullopt;
  if (choice && choice->built_in) {
    ArtImage::set_art(shown.art_image, built_in_icon_art(*choice->built_in), 32);
    set_accessible_label(box, translate(file_icon_label(*choice->built_in)));
    return;
  }
  // Reached without a choice or with a picture of the user's; for the picture this is only what
  // stands there until it is loaded.
  ArtImage::set_art(shown.art_image, shown.art, 32);
  if (!choice) {
    set_accessible_label(box, translate(file_icon_label(preview.default_art)));
    return;
  }
  set_accessible_label(box, translate("A picture of yours"));
  // Holds the box weakly and not the Preview, which dies with the box. Once the box is locked, the
  // Preview is looked up on it and is valid for the rest of the callback.
  load_custom_icon_async(choice->picture, nullptr, [weak = WeakObject<GtkWidget>(box), generation](Ref<GdkTexture> texture) {
    Ref<GtkWidget> alive = weak.lock();
    if (!alive || !texture) return;
    auto* preview = static_cast<Preview*>(g_object_get_data(G_OBJECT(alive.get()), kPreview));
    if (preview == nullptr || *preview->shown.generation != generation) return;
    gtk_image_set_from_paintable(preview->shown.picture, GDK_PAINTABLE(texture.get()));
    gtk_widget_set_visible(GTK_WIDGET(preview->shown.picture), TRUE);
    gtk_widget_set_visible(GTK_WIDGET(preview->shown.art_image), FALSE);
  });
}

// Gives the stored text unparsed; nullopt means that the user made no choice for the key.
std::optional<std::string> stored_icon(const Preferences& prefs, const std::string& key) {
  auto found = prefs.file_icons.find(key);
  if (found == prefs.file_icons.end()) return std::nullopt;
  return found->second;
}

using KeySource = std::function<std::optional<std::string>()>;

// The picked file passes three stages: the dialog's answer, a trial decoding, and only then
// set_file_icon. The page is held weakly through all of them, so closing it during any stage ends
// the work quietly.
void browse_for_picture(TwSettingsPage* page, std::string key, GtkFileDialog* dialog, GtkWindow* parent) {
  struct Browse {
    WeakObject<TwSettingsPage> page;
    std::string key;
  };
  gtk_file_dialog_open(dialog, parent, nullptr,
                       +[](GObject* source, GAsyncResult* result, gpointer data) {
                         // Takes back the Browse allocated for this call, so it is freed on every
                         // return below, including a cancelled dialog.
                         std::unique_ptr<Browse> browse(static_cast<Browse*>(data));
                         GFile* file = gtk_file_dialog_open_finish(GTK_FILE_DIALOG(source), result, nullptr);
                         if (file == nullptr) return;
                         char* path = g_file_get_path(file);
                         g_object_unref(file);
                         // A file without a local path ends here, with nothing stored.
                         if (path == nullptr) return;
                         char* uri = g_filename_to_uri(path, nullptr, nullptr);
                         g_free(path);
                         std::string value = uri != nullptr ? uri : "";
                         g_free(uri);
                         Ref<TwSettingsPage> page = browse->page.lock();
                         if (!page || value.empty()) return;
                         const std::string& key = browse->key;
                         // Read before the trial starts, to notice later whether the stored choice
                         // was changed in the meantime by something that did not raise the
                         // counter.
                         const std::optional<std::string> before =
                             stored_icon(SettingsPage::preferences(page.get()), key);
                         // Numbers this attempt. If it gets 3 for ".iso" and the user clicks
                         // Remove while the picture is being decoded, the counter becomes 4 and
                         // the late result is dropped instead of bringing the icon back.
                         const std::uint32_t choice = forget_icon_picture(key, value);
                         // Decoded once, as a test, before anything is stored.
                         load_custom_icon_async(value, nullptr, [weak = browse->page, key, value, before,
                                                                  choice](Ref<GdkTexture> texture) {
                           Ref<TwSettingsPage> page = weak.lock();
                           if (!page || icon_picture_generation(key) != choice ||
                               stored_icon(SettingsPage::preferences(page.get()), key) != before)
                             return;
                           if (!texture)
                             return SettingsPage::emit_message(page.get(),
                                                               translate("This picture cannot be used as an icon."));
                           set_file_icon(page.get(), key, value);
                         });
                       },
                       new Browse{WeakObject<TwSettingsPage>(page), std::move(key)});
}

// "Change…": the ten built-in icons and a picture of the user's, for the key the source names.
GtkWidget* icon_choice_button(TwSettingsPage* page, const std::string& label, KeySource key_source) {
  // The hooks keep the page weakly, since they live as long as the button does; after the page is
  // gone they do nothing.
  WeakObject<TwSettingsPage> weak(page);
  FileIconChooserHooks hooks;
  // The key is asked for through a function because it need not be fixed: a kind or an ending
  // returns a constant, while the button beside the entry returns whatever is typed at that
  // moment, or nullopt if that is no usable ending.
  hooks.ending = std::move(key_source);
  hooks.current = [weak](const std::string& key) -> std::optional<BuiltIn> {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return std::nullopt;
    const std::optional<std::string> value = stored_icon(SettingsPage::preferences(page.get()), key);
    const std::optional<FileIconChoice> choice = value ? FileIconChoice::parse(*value) : std::nullopt;
    // A picture of the user's has no built-in icon, so it gives nullopt just as a missing choice
    // does.
    return choice ? choice->built_in : std::nullopt;
  };
  hooks.choose_built_in = [weak](const std::string& key, BuiltIn icon) {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    set_file_icon(page.get(), key, std::string(file_icon_name(icon)));
  };
  hooks.browse = [weak](const std::string& key, GtkFileDialog* dialog, GtkWindow* parent) {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    browse_for_picture(page.get(), key, dialog, parent);
  };
  return GTK_WIDGET(new_file_icon_chooser(label, std::move(hooks)));
}

// Runs the refresh once at once, so the controls are right before any preference changes, and then
// registers the same function for later. Both callers list as controls the very widgets their
// callback holds as raw pointers.
void add_refresher(TwSettingsPage* page, std::initializer_list<gpointer> controls,
                   std::function<void(TwSettingsPage*, const Preferences&)> refresh) {
  auto run = [refresh = std::move(refresh)](TwSettingsPage* page) { refresh(page, SettingsPage::preferences(page)); };
  run(page);
  SettingsPage::add_control_refresher(page, controls, run);
}

// A row is a snapshot of one ending and its value and has no refresher of its own. When either
// changes, endings_row throws the row away and builds another.
GtkWidget* ending_row(TwSettingsPage* page, const std::string& ending, const std::string& value) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(box, "file-icon-ending");
  Preview* preview = icon_preview(BuiltIn::Document);
  show_file_icon(*preview, value);
  gtk_box_append(GTK_BOX(box), preview_widget(*preview));
  GtkWidget* name = gtk_label_new(ending.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_widget_set_hexpand(name, TRUE);
  gtk_widget_add_css_class(name, "file-icon-ending-name");
  gtk_box_append(GTK_BOX(box), name);
  GtkWidget* change = icon_choice_button(page, translate("Change…"), [ending] { return std::optional(ending); });
  // Every row has buttons with the same visible words, so the accessible names include the ending
  // to tell them apart.
  set_accessible_label(change, translate_format("Change the icon of {ending} files", {{"ending", ending}}));
  gtk_box_append(GTK_BOX(box), change);
  GtkWidget* remove = setting_button(translate("Remove"), ButtonStyle::Bordered);
  set_accessible_label(remove, translate_format("Remove the icon of {ending} files", {{"ending", ending}}));
  // Passing nullopt takes the choice away, so files with this ending fall back to the icon of
  // their type.
  on_click_with_page(remove, page, [ending](TwSettingsPage* page) { set_file_icon(page, ending, std::nullopt); });
  gtk_box_append(GTK_BOX(box), remove);
  return box;
}

// Stacks a list of the existing endings above an entry and a button for adding one. Adding does
// not insert a row directly: the choice is stored first, and the refresher then makes the row from
// the preferences.
TwSettingRow* endings_row(TwSettingsPage* page) {
  TwSettingRow* row = SettingRow::create(
      {"File name endings",
       "Give files whose names end a certain way, such as .iso or .tar.gz, an icon of their own. It takes the place "
       "of their type's icon.",
       "file icons icon ending endings suffix name type custom add iso tar gz"});
  SettingRow::keep_stacked(row);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_hexpand(column, TRUE);
  gtk_widget_add_css_class(column, "file-icon-endings");
  GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_box_append(GTK_BOX(column), list);
  GtkWidget* adding = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), translate("Ending, such as .iso").c_str());
  gtk_editable_set_width_chars(GTK_EDITABLE(entry), 18);
  gtk_widget_set_valign(entry, GTK_ALIGN_CENTER);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("File name ending").c_str(), -1);
  WeakObject<GtkWidget> weak_entry(entry);
  GtkWidget* choose = icon_choice_button(page, translate("Choose icon…"), [weak_entry]() -> std::optional<std::string> {
    Ref<GtkWidget> alive = weak_entry.lock();
    if (!alive) return std::nullopt;
    return normalize_extension(gtk_editable_get_text(GTK_EDITABLE(alive.get())));
  });
  // The entry starts empty and emits no "changed" for that, so the button has to be switched off
  // by hand. From then on it follows the text, using the same normalize_extension that supplies
  // the key.
  gtk_widget_set_sensitive(choose, FALSE);
  g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* entry, GtkWidget* choose) {
    gtk_widget_set_sensitive(choose, normalize_extension(gtk_editable_get_text(entry)).has_value());
  }), choose);
  gtk_box_append(GTK_BOX(adding), entry);
  gtk_box_append(GTK_BOX(adding), choose);
  gtk_box_append(GTK_BOX(column), adding);
  SettingRow::set_control(row, column, true);
  // The rows are made again only when an ending, its icon or its picture changed.
  using Shown = std::vector<std::tuple<std::string, std::string, std::uint32_t>>;
  // The outer optional is empty until the first run. Without it, a user with no endings would
  // compare an empty list with an empty list, and "never drawn" would look the same as "nothing to
  // draw".
  auto shown = std::make_shared<std::optional<Shown>>();
  // Leaving unchanged rows alone matters because rebuilding removes their buttons, along with any
  // keyboard focus in them. Clearing the entry emits "changed", so the state of the choose button
  // is worked out again as well.
  add_refresher(page, {list, entry}, [list, entry, shown](TwSettingsPage* page, const Preferences& prefs) {
    // The third part of each entry is the picture counter. It makes the list differ when the user
    // picks the same file again after editing it, although the key and the value are equal.
    Shown now;
    for (const auto& [key, value] : prefs.file_icons)
      if (key.starts_with(".")) now.emplace_back(key, value, icon_picture_generation(key));
    if (*shown != now) {
      while (GtkWidget* child = gtk_widget_get_first_child(list)) gtk_box_remove(GTK_BOX(list), child);
      for (const auto& [key, value, generation] : now) gtk_box_append(GTK_BOX(list), ending_row(page, key, value));
      *shown = std::move(now);
    }
    // The user's choice is saved: the entry is ready for the next ending.
    if (auto typed = normalize_extension(gtk_editable_get_text(GTK_EDITABLE(entry)));
        typed && prefs.file_icons.contains(*typed))
      gtk_editable_set_text(GTK_EDITABLE(entry), "");
  });
  return row;
}

}  // namespace

// Returns an empty string for a widget that never had a label set by set_accessible_label.
std::string file_icon_preview_label(GtkWidget* preview) {
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(preview), "tw-label"));
  return label != nullptr ? label : "";
}

namespace {

// Created on first use and kept for the life of the process. The numbers are not saved, so they
// are good only for comparing within one run.
std::map<std::string, std::uint32_t>& picture_generations() {
  static std::map<std::string, std::uint32_t> generations;
  return generations;
}

}  // namespace

// For a picture, also drops what is held for it, so a file edited under the same name is read
// anew. A built-in icon or no choice needs only the counter. The first call for a key returns 1,
// because the map starts a new entry at 0.
std::uint32_t forget_icon_picture(const std::string& key, const std::optional<std::string>& choice) {
  if (std::optional<FileIconChoice> parsed = choice ? FileIconChoice::parse(*choice) : std::nullopt;
      parsed && !parsed->built_in) {
    forget_custom_icon(parsed->picture);
    // The views draw it again even when the stored choice stays the same.
    bump_file_icon_generation();
  }
  return ++picture_generations()[key];
}

// Looks up without inserting, so asking about a key leaves the map as it was; 0 means no choice
// was made for it in this run.
std::uint32_t icon_picture_generation(const std::string& key) {
  auto found = picture_generations().find(key);
  return found != picture_generations().end() ? found->second : 0;
}

// The single way by which Reset, Remove, the built-in icons and a tested picture change a choice;
// nullopt clears it. The counter is raised before the save starts, so a refresh caused by the save
// already sees the new number. If the context has no save hook, the choice is not stored and no
// message appears.
void set_file_icon(TwSettingsPage* page, const std::string& key, std::optional<std::string> value) {
  // A picture check still running for the key was overtaken by this choice.
  (void)forget_icon_picture(key, value);
  const SettingsContext& context = SettingsPage::context(page);
  if (!context.set_file_icon) return;
  // `value` is moved away here, so forget_icon_picture has to read it earlier. The result may
  // arrive after the page was closed, hence the weak reference; only a failure is reported.
  context.set_file_icon(key, std::move(value), [weak = WeakObject<TwSettingsPage>(page)](const SettingsSaveResult& result) {
    if (result) return;
    if (Ref<TwSettingsPage> page = weak.lock())
      SettingsPage::emit_message(page.get(), translate_format("The icon could not be saved: {error}",
                                                              {{"error", result.error().display_text()}}));
  });
}

// Puts the kinds first, in table order, then the endings, then the rows added by
// append_windows_icon_rows.
TwSettingsGroup* build_file_icons_group(TwSettingsPage* page) {
  TwSettingsGroup* group = SettingsGroup::create_foldable(translate("Icons"));
  for (const KindRow& kind : kKindRows) {
    TwSettingRow* row = SettingRow::create(kind.text);
    Preview* preview = icon_preview(kind.art);
    GtkWidget* reset = setting_button(translate("Reset"), ButtonStyle::Bordered);
    // Copied into a string that each callback below keeps for itself, so none depends on the
    // loop's variables.
    const std::string key = kind.key;
    on_click_with_page(reset, page, [key](TwSettingsPage* page) { set_file_icon(page, key, std::nullopt); });
    GtkWidget* change = icon_choice_button(page, translate("Change…"), [key] { return std::optional(key); });
    GtkWidget* shown = preview_widget(*preview);
    // Drawn again only when the choice or its picture changed.
    auto last = std::make_shared<std::optional<std::pair<std::optional<std::string>, std::uint32_t>>>();
    // `last` starts empty, so the run inside add_refresher always draws. For "zip" without a
    // choice, `now` is nullopt with 0: the built-in art is shown and Reset is hidden. Choosing an
    // icon raises the counter to 1 and stores a value, so the next run draws again and shows
    // Reset.
    add_refresher(page, {shown, reset}, [shown, reset, key, last](TwSettingsPage*, const Preferences& prefs) {
      const std::optional<std::string> value = stored_icon(prefs, key);
      auto now = std::pair{value, icon_picture_generation(key)};
      if (*last == now) return;
      *last = std::move(now);
      show_file_icon(*static_cast<Preview*>(g_object_get_data(G_OBJECT(shown), kPreview)), value);
      gtk_widget_set_visible(reset, value.has_value());
    });
    for (GtkWidget* control : {preview_widget(*preview), reset, change}) SettingRow::set_control(row, control, true);
    SettingsGroup::append(group, row);
    SettingsGroup::update_visibility(group);
  }
  SettingsGroup::append(group, endings_row(page));
  SettingsGroup::update_visibility(group);
  append_windows_icon_rows(group, page);
  return group;
}

}  // namespace tw
