#include "tw-app/settings_page/file_icons.hpp"

#include <map>
#include <memory>
#include <utility>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

using BuiltIn = FileIconChoice::BuiltIn;

constexpr BuiltIn kBuiltIns[] = {BuiltIn::Folder, BuiltIn::ZipFolder,   BuiltIn::ZipDocument, BuiltIn::Document,
                                 BuiltIn::Text,   BuiltIn::Spreadsheet, BuiltIn::Image,       BuiltIn::Video,
                                 BuiltIn::Audio,  BuiltIn::Code};

std::uint32_t file_art(FileArtKind kind) { return art_code(ArtKind::FileArt, static_cast<std::uint8_t>(kind)); }

std::uint32_t art_of(BuiltIn icon) {
  switch (icon) {
    case BuiltIn::Folder: return art_code(ArtKind::PlainFolder);
    case BuiltIn::ZipFolder: return art_code(ArtKind::ZipFolder);
    case BuiltIn::ZipDocument: return art_code(ArtKind::ArchiveFile);
    case BuiltIn::Document: return file_art(FileArtKind::Document);
    case BuiltIn::Text: return file_art(FileArtKind::Text);
    case BuiltIn::Spreadsheet: return file_art(FileArtKind::Spreadsheet);
    case BuiltIn::Image: return file_art(FileArtKind::Image);
    case BuiltIn::Video: return file_art(FileArtKind::Video);
    case BuiltIn::Audio: return file_art(FileArtKind::Audio);
    case BuiltIn::Code: return file_art(FileArtKind::Code);
  }
  return file_art(FileArtKind::Document);
}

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

// A preview: the art, and a picture shown over it once one has loaded. Loads started before the
// latest change of the preview are dropped.
struct Preview {
  GtkWidget* box = nullptr;
  TwArtImage* art = nullptr;
  GtkPicture* picture = nullptr;
  BuiltIn default_art = BuiltIn::Document;
  std::shared_ptr<std::uint64_t> generation = std::make_shared<std::uint64_t>(0);
};

constexpr const char* kPreview = "tw-file-icon-preview";

Preview* icon_preview(BuiltIn default_art) {
  auto* preview = new Preview;
  preview->default_art = default_art;
  preview->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(preview->box, "file-icon-shown");
  gtk_widget_set_valign(preview->box, GTK_ALIGN_CENTER);
  preview->art = ArtImage::create();
  ArtImage::set_art(preview->art, art_of(default_art), 32);
  preview->picture = GTK_PICTURE(gtk_picture_new());
  gtk_widget_set_size_request(GTK_WIDGET(preview->picture), 32, 32);
  gtk_widget_set_visible(GTK_WIDGET(preview->picture), FALSE);
  gtk_box_append(GTK_BOX(preview->box), GTK_WIDGET(preview->art));
  gtk_box_append(GTK_BOX(preview->box), GTK_WIDGET(preview->picture));
  g_object_set_data_full(G_OBJECT(preview->box), kPreview, preview, +[](gpointer data) { delete static_cast<Preview*>(data); });
  return preview;
}

void set_accessible_label(GtkWidget* widget, const std::string& text) {
  g_object_set_data_full(G_OBJECT(widget), "tw-label", g_strdup(text.c_str()), g_free);
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

void show_file_icon(Preview& preview, const std::optional<std::string>& value) {
  const std::uint64_t generation = ++*preview.generation;
  gtk_widget_set_visible(GTK_WIDGET(preview.art), TRUE);
  gtk_widget_set_visible(GTK_WIDGET(preview.picture), FALSE);
  std::optional<FileIconChoice> choice = value ? FileIconChoice::parse(*value) : std::nullopt;
  if (choice && choice->built_in) {
    ArtImage::set_art(preview.art, art_of(*choice->built_in), 32);
    set_accessible_label(preview.box, translate(file_icon_label(*choice->built_in)));
    return;
  }
  ArtImage::set_art(preview.art, art_of(preview.default_art), 32);
  if (!choice) {
    set_accessible_label(preview.box, translate(file_icon_label(preview.default_art)));
    return;
  }
  set_accessible_label(preview.box, translate("A picture of yours"));
  WeakObject<GtkWidget> box(preview.box);
  load_custom_icon_async(choice->picture, nullptr, [box, generation](Ref<GdkTexture> texture) {
    Ref<GtkWidget> alive = box.lock();
    if (!alive || !texture) return;
    auto* shown = static_cast<Preview*>(g_object_get_data(G_OBJECT(alive.get()), kPreview));
    if (shown == nullptr || *shown->generation != generation) return;
    gtk_picture_set_paintable(shown->picture, GDK_PAINTABLE(texture.get()));
    gtk_widget_set_visible(GTK_WIDGET(shown->picture), TRUE);
    gtk_widget_set_visible(GTK_WIDGET(shown->art), FALSE);
  });
}

std::optional<std::string> stored_icon(const Preferences& prefs, const std::string& key) {
  auto found = prefs.file_icons.find(key);
  if (found == prefs.file_icons.end()) return std::nullopt;
  return found->second;
}

// Per key, a number that changes whenever a choice is made, so a picture check that another
// choice overtook stores nothing.
std::uint32_t& choice_counter(const std::string& key) {
  static std::map<std::string, std::uint32_t> counters;
  return counters[key];
}
std::uint32_t next_choice(const std::string& key) { return ++choice_counter(key); }

using KeySource = std::function<std::optional<std::string>()>;

void browse_for_picture(TwSettingsPage* page, KeySource key_source) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page));
  GtkFileDialog* dialog = gtk_file_dialog_new();
  gtk_file_dialog_set_title(dialog, translate("Choose an Icon").c_str());
  gtk_file_dialog_set_modal(dialog, TRUE);
  GtkFileFilter* images = gtk_file_filter_new();
  gtk_file_filter_set_name(images, translate("Images").c_str());
  gtk_file_filter_add_mime_type(images, "image/*");
  GListStore* filters = g_list_store_new(GTK_TYPE_FILE_FILTER);
  g_list_store_append(filters, images);
  gtk_file_dialog_set_filters(dialog, G_LIST_MODEL(filters));
  g_object_unref(images);
  g_object_unref(filters);
  struct Browse {
    WeakObject<TwSettingsPage> page;
    KeySource key;
  };
  gtk_file_dialog_open(dialog, root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, nullptr,
                       +[](GObject* source, GAsyncResult* result, gpointer data) {
                         std::unique_ptr<Browse> browse(static_cast<Browse*>(data));
                         GFile* file = gtk_file_dialog_open_finish(GTK_FILE_DIALOG(source), result, nullptr);
                         if (file == nullptr) return;
                         char* path = g_file_get_path(file);
                         g_object_unref(file);
                         if (path == nullptr) return;
                         char* uri = g_filename_to_uri(path, nullptr, nullptr);
                         g_free(path);
                         std::string value = uri != nullptr ? uri : "";
                         g_free(uri);
                         Ref<TwSettingsPage> page = browse->page.lock();
                         std::optional<std::string> key = browse->key();
                         if (!page || !key || value.empty()) return;
                         const std::optional<std::string> before =
                             stored_icon(SettingsPage::context(page.get()).preferences(), *key);
                         const std::uint32_t choice = next_choice(*key);
                         // Decoded once, as a test, before anything is stored.
                         load_custom_icon_async(value, nullptr, [weak = browse->page, key = *key, value, before,
                                                                  choice](Ref<GdkTexture> texture) {
                           Ref<TwSettingsPage> page = weak.lock();
                           if (!page || choice_counter(key) != choice ||
                               stored_icon(SettingsPage::context(page.get()).preferences(), key) != before)
                             return;
                           if (!texture)
                             return SettingsPage::emit_message(page.get(),
                                                               translate("This picture cannot be used as an icon."));
                           set_file_icon(page.get(), key, value);
                         });
                       },
                       new Browse{WeakObject<TwSettingsPage>(page), std::move(key_source)});
  g_object_unref(dialog);
}

// "Change…": the ten built-in icons and a picture of the user's.
GtkWidget* icon_choice_button(TwSettingsPage* page, const std::string& label, KeySource key_source) {
  GtkWidget* button = gtk_menu_button_new();
  gtk_menu_button_set_label(GTK_MENU_BUTTON(button), label.c_str());
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(button, "setting-button");
  gtk_widget_add_css_class(button, "bordered");
  GtkWidget* popover = gtk_popover_new();
  GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  auto shared = std::make_shared<KeySource>(std::move(key_source));
  struct Hold {
    WeakObject<TwSettingsPage> page;
    std::shared_ptr<KeySource> key;
    std::string value;  // empty: browse
    WeakObject<GtkWidget> popover;
  };
  auto add = [&](const std::string& text, std::string value) {
    GtkWidget* item = gtk_button_new_with_label(text.c_str());
    gtk_widget_add_css_class(item, "flat");
    g_signal_connect_data(item, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
      auto* hold = static_cast<Hold*>(data);
      if (Ref<GtkWidget> popover = hold->popover.lock()) gtk_popover_popdown(GTK_POPOVER(popover.get()));
      Ref<TwSettingsPage> page = hold->page.lock();
      if (!page) return g_debug("Failed to upgrade `page`");
      if (hold->value.empty()) return browse_for_picture(page.get(), *hold->key);
      std::optional<std::string> key = (*hold->key)();
      if (!key) return;
      (void)next_choice(*key);
      set_file_icon(page.get(), *key, hold->value);
    }), new Hold{WeakObject<TwSettingsPage>(page), shared, std::move(value), WeakObject<GtkWidget>(popover)},
                          +[](gpointer data, GClosure*) { delete static_cast<Hold*>(data); }, GConnectFlags(0));
    gtk_box_append(GTK_BOX(list), item);
  };
  for (BuiltIn icon : kBuiltIns) add(translate(file_icon_label(icon)), std::string(file_icon_name(icon)));
  add(translate("Browse for a picture…"), "");
  gtk_popover_set_child(GTK_POPOVER(popover), list);
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), popover);
  return button;
}

void add_refresher(TwSettingsPage* page, std::function<void(const Preferences&)> refresh) {
  auto run = [weak = WeakObject<TwSettingsPage>(page), refresh] {
    Ref<TwSettingsPage> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `page`");
    refresh(SettingsPage::context(alive.get()).preferences());
  };
  run();
  SettingsPage::add_value_refresher(page, run);
}

GtkWidget* ending_row(TwSettingsPage* page, const std::string& ending, const std::string& value) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(box, "file-icon-ending");
  Preview* preview = icon_preview(BuiltIn::Document);
  show_file_icon(*preview, value);
  gtk_box_append(GTK_BOX(box), preview->box);
  GtkWidget* name = gtk_label_new(ending.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_widget_set_hexpand(name, TRUE);
  gtk_widget_add_css_class(name, "file-icon-ending-name");
  gtk_box_append(GTK_BOX(box), name);
  GtkWidget* change = icon_choice_button(page, translate("Change…"), [ending] { return std::optional(ending); });
  set_accessible_label(change, translate_format("Change the icon of {ending} files", {{"ending", ending}}));
  gtk_box_append(GTK_BOX(box), change);
  GtkWidget* remove = setting_button(translate("Remove"), ButtonStyle::Bordered);
  set_accessible_label(remove, translate_format("Remove the icon of {ending} files", {{"ending", ending}}));
  on_click_with_page(remove, page, [ending](TwSettingsPage* page) { set_file_icon(page, ending, std::nullopt); });
  gtk_box_append(GTK_BOX(box), remove);
  return box;
}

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
  gtk_widget_set_sensitive(choose, FALSE);
  g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* entry, GtkWidget* choose) {
    gtk_widget_set_sensitive(choose, normalize_extension(gtk_editable_get_text(entry)).has_value());
  }), choose);
  gtk_box_append(GTK_BOX(adding), entry);
  gtk_box_append(GTK_BOX(adding), choose);
  gtk_box_append(GTK_BOX(column), adding);
  SettingRow::set_control(row, column, true);
  add_refresher(page, [weak_page = WeakObject<TwSettingsPage>(page), weak_list = WeakObject<GtkWidget>(list),
                       weak_entry](const Preferences& prefs) {
    Ref<TwSettingsPage> page = weak_page.lock();
    Ref<GtkWidget> list = weak_list.lock();
    if (!page || !list) return g_debug("Failed to upgrade `list`");
    while (GtkWidget* child = gtk_widget_get_first_child(list.get())) gtk_box_remove(GTK_BOX(list.get()), child);
    for (const auto& [key, value] : prefs.file_icons)
      if (key.starts_with(".")) gtk_box_append(GTK_BOX(list.get()), ending_row(page.get(), key, value));
    // The user's choice is saved: the entry is ready for the next ending.
    if (Ref<GtkWidget> entry = weak_entry.lock())
      if (auto typed = normalize_extension(gtk_editable_get_text(GTK_EDITABLE(entry.get())));
          typed && prefs.file_icons.contains(*typed))
        gtk_editable_set_text(GTK_EDITABLE(entry.get()), "");
  });
  return row;
}

}  // namespace

std::string file_icon_preview_label(GtkWidget* preview) {
  const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(preview), "tw-label"));
  return label != nullptr ? label : "";
}

void set_file_icon(TwSettingsPage* page, const std::string& key, std::optional<std::string> value) {
  const SettingsContext& context = SettingsPage::context(page);
  if (!context.set_file_icon) return;
  context.set_file_icon(key, std::move(value), [weak = WeakObject<TwSettingsPage>(page)](const SettingsSaveResult& result) {
    if (result) return;
    if (Ref<TwSettingsPage> page = weak.lock())
      SettingsPage::emit_message(page.get(), translate_format("The icon could not be saved: {error}",
                                                              {{"error", result.error().display_text()}}));
  });
}

TwSettingsGroup* build_file_icons_group(TwSettingsPage* page) {
  TwSettingsGroup* group = SettingsGroup::create_foldable(translate("Icons"));
  for (const KindRow& kind : kKindRows) {
    TwSettingRow* row = SettingRow::create(kind.text);
    Preview* preview = icon_preview(kind.art);
    GtkWidget* reset = setting_button(translate("Reset"), ButtonStyle::Bordered);
    const std::string key = kind.key;
    on_click_with_page(reset, page, [key](TwSettingsPage* page) {
      (void)next_choice(key);
      set_file_icon(page, key, std::nullopt);
    });
    GtkWidget* change = icon_choice_button(page, translate("Change…"), [key] { return std::optional(key); });
    add_refresher(page, [box = WeakObject<GtkWidget>(preview->box), weak_reset = WeakObject<GtkWidget>(reset),
                         key](const Preferences& prefs) {
      Ref<GtkWidget> shown = box.lock();
      Ref<GtkWidget> reset = weak_reset.lock();
      if (!shown || !reset) return g_debug("Failed to upgrade `reset`");
      const std::optional<std::string> value = stored_icon(prefs, key);
      show_file_icon(*static_cast<Preview*>(g_object_get_data(G_OBJECT(shown.get()), kPreview)), value);
      gtk_widget_set_visible(reset.get(), value.has_value());
    });
    for (GtkWidget* control : {preview->box, reset, change}) SettingRow::set_control(row, control, true);
    SettingsGroup::append(group, row);
    SettingsGroup::update_visibility(group);
  }
  SettingsGroup::append(group, endings_row(page));
  SettingsGroup::update_visibility(group);
  // Hook: the rows of the Windows icon sources follow here when the Appearance category is built.
  return group;
}

}  // namespace tw
