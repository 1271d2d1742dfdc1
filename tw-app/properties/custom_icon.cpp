/*
 * Builds the Customize tab, where a folder gets a picture shown on it or an icon of its own, and
 * stores both as file attributes. Each of the two is a section with a pending value, which the
 * buttons change, and an applied value, which is what the folder is known to hold. A change runs
 * through a setter that stores it, redraws the preview and updates the window's Apply button; the
 * section's change probe later writes it. Loads, reads and file pickers finish asynchronously and
 * hold sections weakly, whereas a running write holds its section strongly so that its result can
 * be recorded.
 */
#include "tw-app/properties/custom_icon.hpp"

#include <gio/gio.h>

#include <utility>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/folder_picture.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/change_icon.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

constexpr int kPicturePreviewSize = 96;
constexpr int kIconPreviewSize = 32;

using Section = std::shared_ptr<CustomizeSection>;

// Callbacks may arrive after the window has closed; the weak reference then yields nothing and the
// update is skipped.
void update_window_apply(const CustomizeSection& section) {
  if (Ref<GtkWindow> window = section.window.lock()) PropertiesWindow::update_apply_button(window.get());
}

// Brings the picture preview and its restore button in line with the pending value. The old
// texture is removed first, so the plain folder beneath shows while the new picture loads, and
// stays if there is none.
void refresh_picture_preview(const Section& section) {
  gtk_widget_set_sensitive(GTK_WIDGET(section->restore_button), section->pending.has_value());
  auto* picture = TW_FOLDER_PICTURE(section->preview);
  FolderPicture::set_texture(picture, nullptr);
  if (!section->pending) return;
  // The callback needs its own copy of the URI to tell whether the section still wants this
  // picture.
  const std::string uri = *section->pending;
  load_custom_icon_async(uri, nullptr, [weak = std::weak_ptr<CustomizeSection>(section), uri](Ref<GdkTexture> texture) {
    auto alive = weak.lock();
    // A later choice wins over an earlier load that ends last.
    if (!alive || alive->pending != uri) return;
    FolderPicture::set_texture(TW_FOLDER_PICTURE(alive->preview), texture.get());
  });
}

GtkWidget* plain_folder_art(int size) {
  TwArtImage* art = ArtImage::create();
  ArtImage::set_art(art, art_code(ArtKind::PlainFolder), size);
  return GTK_WIDGET(art);
}

// Rebuilds the icon preview from nothing, since the chosen file and the plain folder use different
// widget types. Unlike the picture section, which greys out its restore button, this one hides it
// when no icon is pending.
void refresh_icon_preview(const Section& section) {
  GtkBox* box = GTK_BOX(section->preview);
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box))) gtk_box_remove(box, child);
  gtk_box_append(box, section->pending ? GTK_WIDGET(new_icon_file_image(*section->pending, kIconPreviewSize))
                                       : plain_folder_art(kIconPreviewSize));
  gtk_widget_set_visible(GTK_WIDGET(section->restore_button), section->pending.has_value());
}

// Only the handler's type is used: a GTK callback is a plain function pointer and cannot carry an
// object, so a new handler is made for each click. Handlers must therefore be default
// constructible and hold no state. The section travels as a heap copy of its shared pointer,
// deleted together with the closure.
template <typename Handler>
void on_click(GtkButton* button, const Section& section, Handler) {
  g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer data) {
                          Handler{}(b, *static_cast<Section*>(data));
                        }),
                        new Section(section), +[](gpointer data, GClosure*) { delete static_cast<Section*>(data); },
                        GConnectFlags(0));
}

void choose_picture_file(GtkButton* button, const Section& section) {
  open_picture_file(GTK_WIDGET(button), translate("Browse"), [weak = std::weak_ptr<CustomizeSection>(section)](std::string uri) {
    if (auto alive = weak.lock()) set_pending_folder_picture(alive, std::move(uri));
  });
}

// Connects a section to the window's Apply logic: the first function says whether there is
// something to write, the second writes it and reports the outcome. Both hold the section
// strongly, so it outlives a write in progress.
ChangeProbe section_probe(const Section& section) {
  return ChangeProbe{[section] { return section->has_changes(); },
                     [section](std::function<void(ApplyOutcome)> done) {
                       // The value is fixed when the write starts. If the user picks another file
                       // before it ends, applied still receives what was really written and the
                       // newer pending value is left untouched.
                       const std::optional<std::string> value = section->pending;
                       const std::string folder = *section->item;
                       write_folder_metadata(folder, section->attribute, value,
                                             [section, value, folder, done = std::move(done)](ApplyOutcome outcome) {
                                               if (outcome) {
                                                 section->applied = value;
                                                 // A failed write skips this block, so applied keeps
                                                 // its old value. After a successful one the item's
                                                 // art is refreshed only while the window still
                                                 // exists.
                                                 if (section->refresh_item_art && section->window.lock())
                                                   section->refresh_item_art(folder);
                                               }
                                               done(std::move(outcome));
                                             });
                     }};
}

// A text column beside the preview.
GtkBox* text_column(GtkBox* row, const std::string& text) {
  GtkBox* column = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // Expanding the column takes up the spare width and pushes the preview to the far edge of the
  // row.
  gtk_widget_set_hexpand(GTK_WIDGET(column), TRUE);
  gtk_box_append(column, GTK_WIDGET(new_width_limited_label(text)));
  gtk_box_append(row, GTK_WIDGET(column));
  return column;
}

GtkButton* keyed_button(const std::string& label, gunichar key) {
  GtkButton* button = GTK_BUTTON(gtk_button_new_with_label(label.c_str()));
  set_access_key_underlines(GTK_WIDGET(button), key);
  return button;
}

// Fetches the stored folder picture without blocking the tab. The result goes to
// take_read_folder_picture, immediately for a folder that is not a file: URI and from the main
// loop otherwise.
void read_folder_picture(const Section& section) {
  const std::string folder = *section->item;
  if (!folder.starts_with("file:")) return take_read_folder_picture(section, std::nullopt);
  Ref<GFile> file = adopt(g_file_new_for_uri(folder.c_str()));
  g_file_query_info_async(file.get(), kFolderPictureAttribute, G_FILE_QUERY_INFO_NONE, G_PRIORITY_LOW, nullptr,
                          +[](GObject* source, GAsyncResult* result, gpointer data) {
                            // Taking ownership first frees the weak pointer on all paths,
                            // including when the section is gone.
                            std::unique_ptr<std::weak_ptr<CustomizeSection>> weak(
                                static_cast<std::weak_ptr<CustomizeSection>*>(data));
                            // The error is not asked for: a failed query counts as a folder
                            // without a picture, just like an empty attribute.
                            GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr);
                            std::optional<std::string> value;
                            if (info != nullptr) {
                              const char* text = g_file_info_get_attribute_string(info, kFolderPictureAttribute);
                              if (text != nullptr && *text != '\0') value = text;
                              g_object_unref(info);
                            }
                            if (auto alive = weak->lock()) take_read_folder_picture(alive, std::move(value));
                          },
                          new std::weak_ptr<CustomizeSection>(section));
}

}  // namespace

// Returns a new dialog whose reference belongs to the caller. It offers a single filter, for files
// of an image type.
GtkFileDialog* new_picture_file_dialog(const std::string& title) {
  GtkFileDialog* dialog = gtk_file_dialog_new();
  gtk_file_dialog_set_title(dialog, title.c_str());
  gtk_file_dialog_set_modal(dialog, TRUE);
  GtkFileFilter* images = gtk_file_filter_new();
  gtk_file_filter_set_name(images, translate("Images").c_str());
  gtk_file_filter_add_mime_type(images, "image/*");
  GListStore* filters = g_list_store_new(GTK_TYPE_FILE_FILTER);
  g_list_store_append(filters, images);
  gtk_file_dialog_set_filters(dialog, G_LIST_MODEL(filters));
  // The dialog holds the list and the list holds the filter, so the local references can go.
  g_object_unref(filters);
  g_object_unref(images);
  return dialog;
}

// Asks for one picture file and passes its URI on. The callback runs only when a file was picked,
// so callers get no word of a cancelled dialog.
void open_picture_file(GtkWidget* from, const std::string& title, std::function<void(std::string uri)> picked) {
  GtkFileDialog* dialog = new_picture_file_dialog(title);
  GtkRoot* root = gtk_widget_get_root(from);
  using Picked = std::function<void(std::string)>;
  // A widget that is not inside a window gives a dialog without a parent.
  gtk_file_dialog_open(dialog, root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, nullptr,
                       +[](GObject* source, GAsyncResult* result, gpointer data) {
                         // The callback is owned before the result is checked, so it is freed on
                         // cancel too.
                         std::unique_ptr<Picked> callback(static_cast<Picked*>(data));
                         GFile* file = gtk_file_dialog_open_finish(GTK_FILE_DIALOG(source), result, nullptr);
                         if (file == nullptr) return;  // cancelled or failed: nothing changes
                         GLibPtr<char> uri{g_file_get_uri(file)};
                         g_object_unref(file);
                         (*callback)(uri.get());
                       },
                       new Picked(std::move(picked)));
  // The running operation keeps its own reference to the dialog.
  g_object_unref(dialog);
}

GtkImage* new_icon_file_image(const std::string& uri, int pixel_size) {
  GtkImage* image = GTK_IMAGE(gtk_image_new());
  gtk_image_set_pixel_size(image, pixel_size);
  // Decoded by the picture guard at twice the size, so a chosen file that is no picture, or a
  // hostile one, can only fail in its helper; the image stays empty then.
  fill_picture_image(image, [uri, pixel_size](GCancellable*) { return picture_decode_job(uri, pixel_size); });
  return image;
}

// Serves both a chosen file and Restore Default, which passes no value. The pending value is
// stored first because the preview and the Apply button are worked out from it.
void set_pending_folder_picture(const Section& section, std::optional<std::string> uri) {
  section->pending = std::move(uri);
  refresh_picture_preview(section);
  update_window_apply(*section);
}

void set_pending_custom_icon(const Section& section, std::optional<std::string> uri) {
  section->pending = std::move(uri);
  refresh_icon_preview(section);
  update_window_apply(*section);
}

// Takes in the value read from the folder, which may arrive after the user has already made a
// choice.
void take_read_folder_picture(const Section& section, std::optional<std::string> uri) {
  // With a change under way only the applied side is updated. If the folder holds A and the user
  // has picked B, applied becomes A while pending and the preview stay at B.
  if (section->has_changes()) {
    section->applied = std::move(uri);
    return update_window_apply(*section);
  }
  // Copied here and moved on the next line; the other order would leave applied with a moved-from
  // value.
  section->applied = uri;
  section->pending = std::move(uri);
  refresh_picture_preview(section);
}

// Sets the attribute on the folder, or removes it when there is no value, and reports the outcome
// through the callback. Setting goes through GIO, removing through the gio command line tool. The
// callback normally runs later from the main loop, but runs before this function returns if the
// tool cannot be started.
void write_folder_metadata(const std::string& folder, const char* attribute, std::optional<std::string> value,
                           std::function<void(ApplyOutcome)> done) {
  // The callback moves to the heap to pass through C function pointers. Each path hands it to
  // finish exactly once, and finish deletes it; a second call would use freed memory.
  auto* held = new std::function<void(ApplyOutcome)>(std::move(done));
  auto finish = +[](GError* error, gpointer data) {
    std::unique_ptr<std::function<void(ApplyOutcome)>> callback(static_cast<std::function<void(ApplyOutcome)>*>(data));
    if (error == nullptr) return (*callback)({});
    // The message is copied out before the error it comes from is freed.
    const std::string text = system_error_from_glib(error).text();
    g_error_free(error);
    (*callback)(std::unexpected(text));
  };
  Ref<GFile> file = adopt(g_file_new_for_uri(folder.c_str()));
  if (value) {
    // The info carries just this one attribute, so the folder's other attributes are not touched.
    GFileInfo* info = g_file_info_new();
    g_file_info_set_attribute_string(info, attribute, value->c_str());
    // GIO passes a single pointer to its callback, so the function and its data are bundled.
    struct Job {
      std::function<void(ApplyOutcome)>* done;
      void (*finish)(GError*, gpointer);
    };
    g_file_set_attributes_async(file.get(), info, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
                                +[](GObject* source, GAsyncResult* result, gpointer data) {
                                  std::unique_ptr<Job> job(static_cast<Job*>(data));
                                  GError* error = nullptr;
                                  g_file_set_attributes_finish(G_FILE(source), result, nullptr, &error);
                                  job->finish(error, job->done);
                                },
                                new Job{held, finish});
    // The asynchronous call holds its own reference to the info.
    g_object_unref(info);
    return;
  }
  GError* error = nullptr;
  // The arguments go to the tool directly and not through a shell, so spaces or quotes in the URI
  // need no escaping. The closing nullptr ends the list.
  GSubprocess* gio = g_subprocess_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                                      &error, "gio", "set", "-t", "unset", folder.c_str(), attribute, nullptr);
  if (gio == nullptr) return finish(error, held);
  struct Job {
    std::function<void(ApplyOutcome)>* done;
    void (*finish)(GError*, gpointer);
  };
  g_subprocess_wait_check_async(gio, nullptr,
                                +[](GObject* source, GAsyncResult* result, gpointer data) {
                                  std::unique_ptr<Job> job(static_cast<Job*>(data));
                                  GError* error = nullptr;
                                  // The check variant turns a non-zero exit status into an error,
                                  // so a tool that ran but failed is reported as well. Its own
                                  // output is silenced and does not reach the message.
                                  g_subprocess_wait_check_finish(G_SUBPROCESS(source), result, &error);
                                  job->finish(error, job->done);
                                },
                                new Job{held, finish});
  g_object_unref(gio);
}

// Assembles the tab from top to bottom: folder template, folder picture, folder icon. Each
// section's widgets exist before its preview is refreshed, and the buttons are connected after
// both sections are complete. The returned sections are the same objects that the handlers and
// probes use.
CustomizeSections build_customize_tab(GtkWindow* window, GtkBox* page, std::shared_ptr<std::string> item,
                                      const ItemFacts& facts, const PropertiesContext& context) {
  GtkBox* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  gtk_box_append(content, build_folder_template_group(window, item, context));

  auto picture = std::make_shared<CustomizeSection>();
  picture->attribute = kFolderPictureAttribute;
  picture->window = WeakObject<GtkWindow>(window);
  // Both sections share one string with the caller and read it when they need it, so they follow a
  // change of the folder's URI.
  picture->item = item;
  picture->refresh_item_art = context.refresh_item_art;
  PropertiesGroup pictures = new_properties_group(translate("Folder pictures"));
  GtkBox* picture_row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
  GtkBox* picture_text = text_column(picture_row, translate("Choose a file to show on this folder icon."));
  GtkBox* buttons = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_set_halign(GTK_WIDGET(buttons), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(buttons), "properties-button-column");
  GtkButton* choose = keyed_button(translate("Choose File..."), 'f');
  picture->restore_button = keyed_button(translate("Restore Default"), 'r');
  gtk_box_append(buttons, GTK_WIDGET(choose));
  gtk_box_append(buttons, GTK_WIDGET(picture->restore_button));
  gtk_box_append(picture_text, GTK_WIDGET(buttons));
  GtkWidget* overlay = gtk_overlay_new();
  gtk_widget_set_valign(overlay, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(overlay, "folder-picture-preview");
  // The plain folder is the base layer and the picture lies over it, so clearing the texture is
  // enough to show the default look.
  gtk_overlay_set_child(GTK_OVERLAY(overlay), plain_folder_art(kPicturePreviewSize));
  TwFolderPicture* shown = FolderPicture::create();
  FolderPicture::set_icon_size(shown, kPicturePreviewSize);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(shown));
  picture->preview = GTK_WIDGET(shown);
  gtk_box_append(picture_row, overlay);
  gtk_box_append(pictures.content, GTK_WIDGET(picture_row));
  gtk_box_append(content, GTK_WIDGET(pictures.group));
  // Nothing is pending yet, so this first pass greys out Restore Default until the read or a
  // choice brings a value.
  refresh_picture_preview(picture);

  auto icon = std::make_shared<CustomizeSection>();
  icon->window = WeakObject<GtkWindow>(window);
  icon->item = item;
  icon->refresh_item_art = context.refresh_item_art;
  // The icon is already known from the item's facts, so unlike the picture it needs no read, and
  // both values start out equal.
  icon->applied = icon->pending = facts.custom_icon;
  PropertiesGroup icons = new_properties_group(translate("Folder icons"));
  GtkBox* icon_row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
  GtkBox* icon_text = text_column(
      icon_row, translate("You can change the folder icon. If you change the icon, it will no longer show a preview of "
                          "the folder's contents."));
  GtkBox* icon_buttons = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_add_css_class(GTK_WIDGET(icon_buttons), "properties-button-row");
  GtkButton* change = keyed_button(translate("Change Icon..."), 'i');
  // The second Restore Default uses t, giving "Res_tore Default", because r belongs to the first.
  // With a shared letter GTK would move the focus between the two buttons instead of pressing one.
  icon->restore_button = keyed_button(translate("Restore Default"), 't');
  gtk_box_append(icon_buttons, GTK_WIDGET(change));
  gtk_box_append(icon_buttons, GTK_WIDGET(icon->restore_button));
  gtk_box_append(icon_text, GTK_WIDGET(icon_buttons));
  GtkBox* icon_preview = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_valign(GTK_WIDGET(icon_preview), GTK_ALIGN_END);
  gtk_widget_add_css_class(GTK_WIDGET(icon_preview), "properties-icon-preview");
  icon->preview = GTK_WIDGET(icon_preview);
  gtk_box_append(icon_row, GTK_WIDGET(icon_preview));
  gtk_box_append(icons.content, GTK_WIDGET(icon_row));
  gtk_box_append(content, GTK_WIDGET(icons.group));
  refresh_icon_preview(icon);

  struct Choose {
    void operator()(GtkButton* b, const Section& s) const { choose_picture_file(b, s); }
  };
  struct Clear {
    void operator()(GtkButton*, const Section& s) const {
      // The attribute tells the two sections apart and is compared by address, which works because
      // the picture section was given this very constant.
      if (s->attribute == kFolderPictureAttribute) return set_pending_folder_picture(s, std::nullopt);
      set_pending_custom_icon(s, std::nullopt);
    }
  };
  struct Change {
    void operator()(GtkButton* b, const Section& s) const {
      // The window is looked up from the button at the time of the click; a button outside a
      // properties window does nothing.
      TwPropertiesWindow* window = PropertiesWindow::of_widget(GTK_WIDGET(b));
      if (window == nullptr) return;
      // The pending icon is passed rather than the applied one, so reopening the dialog shows a
      // choice that is not yet written.
      show_change_icon(GTK_WINDOW(window), *s->item, s->pending,
                       [weak = std::weak_ptr<CustomizeSection>(s)](std::string uri) {
                         if (auto alive = weak.lock()) set_pending_custom_icon(alive, std::move(uri));
                       });
    }
  };
  on_click(choose, picture, Choose{});
  on_click(picture->restore_button, picture, Clear{});
  on_click(change, icon, Change{});
  on_click(icon->restore_button, icon, Clear{});
  gtk_box_append(page, GTK_WIDGET(content));
  PropertiesWindow::add_change_probe(window, section_probe(picture));
  PropertiesWindow::add_change_probe(window, section_probe(icon));
  // The read comes last because it may deliver its result at once, and that needs the preview and
  // restore button in place.
  read_folder_picture(picture);
  return {picture, icon};
}

}  // namespace tw
