/*
 * Turns the preferences and the icon readers' states into short status texts, and keeps labels
 * showing them. Each status function tests its cases in order, from nothing chosen or switched
 * off, through still reading, to counts of what was found, and the first match decides the text.
 * The watch functions fill the label once from the reader's current state and then register a
 * listener that fetches the preferences afresh on each call. Labels are held weakly, and a
 * listener returns false once its label is gone.
 */
#include "tw-app/settings_page/icon_rows.hpp"

#include <string_view>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// Kept in its untranslated form, as a constant, and passed through translate at each use.
constexpr std::string_view kOffState = "used while Icons from Windows icon files is on";

// The state must arrive already translated, since only the pattern around it is translated here. A
// name "icons" and a state "reading…" give "icons · reading…".
std::string named_state(std::string_view name, const std::string& state) {
  return translate_format("{name} · {state}", {{"name", name}, {"state", state}});
}

// The last component of a path, trailing slashes dropped first.
std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // "/icons/dark/" has been cut to "/icons/dark" by now, so the slash at 6 gives "dark". A lone
  // "/" keeps its slash and gives an empty name. The result is a view into the argument and must
  // not outlive it.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Shows the text on the label while it lives; false (the listener goes) once it is gone.
bool show_on(const WeakObject<GtkLabel>& label, const std::string& text) {
  // The strong reference keeps the label alive through both calls below.
  const Ref<GtkLabel> widget = label.lock();
  if (!widget) return false;
  gtk_label_set_text(widget.get(), text.c_str());
  // An empty text hides the label, so it takes no room in its row.
  gtk_widget_set_visible(GTK_WIDGET(widget.get()), !text.empty());
  return true;
}

}  // namespace

std::string icon_files_status_text(const Preferences& prefs, const IconSetStatus& state) {
  // Tested before the file list, because files may stay chosen while the switch is off.
  if (!prefs.use_icon_files) return translate("Off: Tidewell's own icons");
  if (prefs.icon_files.empty()) return translate("On, but no file is chosen yet");
  // Any load state other than Loaded reads as still reading, so the count below is taken only from
  // a finished load.
  if (state.load != IconSetLoad::Loaded) return translate("Reading the chosen files…");
  if (state.slots_found == 0) return translate("The chosen files have none of these icons, so Tidewell's own are shown");
  // With 12 slots found the text has 12 and 37, the total being kWindowsIconCount.
  return translate_format("{found} of {total} icons come from the chosen files",
                          {{"found", std::to_string(state.slots_found)}, {"total", std::to_string(kWindowsIconCount)}});
}

// "/a/one.dll" and "/b/two.dll" give "one.dll, two.dll". Equal names from different folders are
// both listed.
std::string icon_file_names_text(const std::vector<std::string>& files) {
  if (files.empty()) return translate("No files chosen");
  std::string text;
  for (const std::string& file : files) {
    if (!text.empty()) text += ", ";
    const std::size_t slash = file.rfind('/');
    text += slash == std::string::npos ? file : file.substr(slash + 1);
  }
  return text;
}

std::string explorer_icons_status_text(const Preferences& prefs, const ExplorerIconStatus& state) {
  if (!prefs.explorer_icons) return translate("No folder chosen");
  // Dereferenced only after the test above; the view points into `prefs`, which outlives this
  // call.
  const std::string_view name = last_component(*prefs.explorer_icons);
  using Kind = ExplorerIconStatus::Kind;
  if (!prefs.use_icon_files) return named_state(name, translate(kOffState));
  // Off counts as reading too: at this point a folder is chosen and the switch is on.
  if (state.kind == Kind::Loading || state.kind == Kind::Off) return named_state(name, translate("reading…"));
  if (state.kind == Kind::NoPictures)
    return named_state(name, translate("it has no contrast-standard, contrast-black or contrast-white folder, so "
                                       "Tidewell's own icons are shown"));
  // Zero has no text of its own here, so it shows as "0 of" the number needed.
  const std::string found = std::to_string(state.found), wanted = std::to_string(state.needed);
  return named_state(name, translate_format("{found} of {wanted} pictures", {{"found", found}, {"wanted", wanted}}));
}

std::string symbol_font_status_text(const Preferences& prefs, const UserGlyphStatus& state) {
  if (!prefs.symbol_font) return translate("No font chosen");
  const std::string_view name = last_component(*prefs.symbol_font);
  if (!prefs.use_icon_files) return named_state(name, translate(kOffState));
  // Ready is the one case that leaves the switch, going on to the counts; the others return their
  // text at once.
  switch (state.load) {
    case UserGlyphLoad::None:
    case UserGlyphLoad::Loading: return named_state(name, translate("reading…"));
    case UserGlyphLoad::Failed: {
      // The reader's error is translated by itself before it is placed in the translated sentence.
      const std::string reason = translate(state.error);
      return named_state(name, translate_format("Tidewell cannot read it ({reason}), so its own glyphs are shown",
                                                {{"reason", reason}}));
    }
    case UserGlyphLoad::Ready: break;
  }
  if (state.found == 0) return named_state(name, translate("it has none of these glyphs, so Tidewell's own are shown"));
  const std::string found = std::to_string(state.found), wanted = std::to_string(state.needed);
  return named_state(name, translate_format("{found} of {wanted} glyphs", {{"found", found}, {"wanted", wanted}}));
}

void watch_icon_files_status(GtkLabel* status, std::function<Preferences()> prefs) {
  const WeakObject<GtkLabel> label(status);
  // A label that is already gone ends the matter here, and no listener is registered.
  if (!show_on(label, icon_files_status_text(prefs(), user_icon_set_status()))) return;
  // The lambda owns copies of the weak label and of `prefs`, so it does not prolong the label's
  // life. It uses the state it is handed instead of asking the reader again.
  add_icon_set_listener([label, prefs](const IconSetStatus& state) {
    return show_on(label, icon_files_status_text(prefs(), state));
  });
}

void watch_explorer_icons_status(GtkLabel* status, std::function<Preferences()> prefs) {
  const WeakObject<GtkLabel> label(status);
  show_on(label, explorer_icons_status_text(prefs(), explorer_icon_status()));
  add_explorer_icon_listener([label, prefs](const ExplorerIconStatus& state) {
    return show_on(label, explorer_icons_status_text(prefs(), state));
  });
}

void watch_symbol_font_status(GtkLabel* status, std::function<Preferences()> prefs) {
  const WeakObject<GtkLabel> label(status);
  show_on(label, symbol_font_status_text(prefs(), user_glyph_status()));
  add_user_glyph_listener([label, prefs](const UserGlyphStatus& state) {
    return show_on(label, symbol_font_status_text(prefs(), state));
  });
}

}  // namespace tw
