/*
 * Replaces the app's own icons with glyphs rendered from a symbol font the user chose.
 * apply_symbol_font starts a numbered load, a GTask worker runs the import, and back on the
 * calling side install_user_glyph_set accepts the result only if its number is still current.
 * build_user_glyph_css then makes the state visible: it updates the icon theme's search path,
 * installs the rewritten skin rules and redraws the images. The state is thread_local, so
 * everything except the import must run on one thread.
 */
#include "tw-app/icons/user_glyphs.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "tw-app/icons/app_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/icon_files/windows_glyphs.hpp"

namespace tw {

namespace {

// Above the skin's own providers (600 to 604).
constexpr guint kGlyphCssPriority = 605;

struct UserGlyphState {
  // Raised by each new load and when the font is given up; a result carrying an older number is
  // refused.
  std::uint64_t generation = 0;
  UserGlyphStatus status;
  // The folder of the installed set, empty while our own icons show. It takes effect only at the
  // next build_user_glyph_css.
  std::optional<std::filesystem::path> folder;
  Ref<GtkCssProvider> provider;
  // What was really put on the icon theme's search path, kept apart from `folder` so the old entry
  // can be found and removed after `folder` has changed.
  std::optional<std::string> search_entry;
  std::optional<std::string> font;  // the font in use
  // A listener stays for as long as it returns true.
  std::vector<std::function<bool(const UserGlyphStatus&)>> listeners;
};

UserGlyphState& state() {
  thread_local UserGlyphState s;
  return s;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f");
  return text.substr(first, last - first + 1);
}

std::string strip_comments(std::string_view css) {
  std::string out;
  for (std::size_t at = 0; at < css.size();) {
    const std::size_t open = css.find("/*", at);
    if (open == std::string_view::npos) {
      out += css.substr(at);
      break;
    }
    out += css.substr(at, open - at);
    const std::size_t close = css.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    at = close + 2;
  }
  return out;
}

// True if the declaration names one of our icons, a double-quoted name starting with "tw-",
// allowing blanks around the parenthesis. A reference to some other icon does not end the search,
// since one declaration may hold several.
bool has_icon_reference(std::string_view declaration) {
  for (std::size_t at = declaration.find("-gtk-icontheme"); at != std::string_view::npos;
       at = declaration.find("-gtk-icontheme", at + 1)) {
    std::string_view rest = trim(declaration.substr(at + std::string_view("-gtk-icontheme").size()));
    if (!rest.starts_with('(')) continue;
    rest = trim(rest.substr(1));
    if (rest.starts_with("\"tw-")) return true;
  }
  return false;
}

// The value of the first declaration of `property` in a block.
std::optional<std::string_view> declaration_value(std::string_view block, std::string_view property) {
  std::size_t start = 0;
  while (start <= block.size()) {
    std::size_t end = block.find(';', start);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view declaration = block.substr(start, end - start);
    const std::size_t colon = declaration.find(':');
    // The whole name before the colon must match, so "background" does not find "background-size".
    // The returned view points into `block`.
    if (colon != std::string_view::npos && trim(declaration.substr(0, colon)) == property)
      return trim(declaration.substr(colon + 1));
    start = end + 1;
  }
  return std::nullopt;
}

// Reads the first word as whole pixels: "16px 16px" gives 16, while "contain", "1.5px" and "-4px"
// give none.
std::optional<int> pixels_of(std::string_view value) {
  std::string_view word = value.substr(0, value.find_first_of(" \t\r\n"));
  if (!word.ends_with("px")) return std::nullopt;
  word.remove_suffix(2);
  if (word.empty() || !std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // At most six digits are read, which keeps std::stoi within int: "1234567px" gives 123456.
  return std::stoi(std::string(word.substr(0, 6)));
}

void tell_listeners() {
  UserGlyphState& s = state();
  std::vector<std::function<bool(const UserGlyphStatus&)>> list;
  // The list is swapped out and the status copied, because a listener may add another one or start
  // a new load while this runs. Listeners added meanwhile are kept but not called in this round.
  list.swap(s.listeners);
  const UserGlyphStatus status = s.status;
  std::vector<std::function<bool(const UserGlyphStatus&)>> kept;
  for (auto& listener : list)
    if (listener(status)) kept.push_back(std::move(listener));
  for (auto& added : s.listeners) kept.push_back(std::move(added));  // registered while running
  s.listeners = std::move(kept);
}

}  // namespace

std::uint64_t begin_user_glyph_load() {
  UserGlyphState& s = state();
  s.status = UserGlyphStatus{UserGlyphLoad::Loading, {}, 0, 0};
  // Taken before the listeners run: if one of them starts another load, this caller still gets its
  // own, now outdated, number.
  const std::uint64_t generation = ++s.generation;
  tell_listeners();
  return generation;
}

// True means the result was current, not that the font could be read. A failed load also returns
// true, having put our own icons back, so the caller rebuilds the stylesheet in both cases.
bool install_user_glyph_set(std::uint64_t generation, const UserGlyphResult& result) {
  UserGlyphState& s = state();
  // Another load or a return to our own icons came in between; nothing is changed and no listener
  // is told.
  if (generation != s.generation) return false;
  if (result.error) {
    s.status = UserGlyphStatus{UserGlyphLoad::Failed, *result.error, 0, 0};
    g_log("tidewell", G_LOG_LEVEL_WARNING, "The Windows symbol font could not be read (%s), so the app's own glyphs are shown",
          result.error->c_str());
    s.folder.reset();
    set_user_glyph_names({});
  } else {
    s.folder = result.folder;
    set_user_glyph_names(result.names);
    s.status = UserGlyphStatus{UserGlyphLoad::Ready, {}, count_available_glyphs(), glyph_code_count()};
  }
  tell_listeners();
  return true;
}

void add_user_glyph_listener(std::function<bool(const UserGlyphStatus&)> listener) {
  state().listeners.push_back(std::move(listener));
}

std::vector<GlyphRequest> user_glyph_requests() {
  std::vector<int> codes(glyph_icon_codes().begin(), glyph_icon_codes().end());
  for (int alias = 8; alias <= 21; ++alias) codes.push_back(alias);
  std::vector<GlyphRequest> requests;
  for (int code : codes) {
    const std::optional<GlyphInfo> glyph = Glyph::info(code);
    if (!glyph) continue;
    // Each known code yields 17 requests: one under its plain key at 16, then one for each size
    // from 9 to 24.
    requests.push_back({glyph_key(code), glyph->code_point, 16, 16});
    for (int size = 9; size <= 24; ++size) {
      // The same substitutes glyph_source asks for.
      char32_t used = glyph->code_point;
      // Code 61 at size 12 asks for 0xE8BB and from 16 on for its own code point; code 0 changes
      // to 0xECC8 from 17 on. If this differed from glyph_source, a name would show another glyph
      // than the one meant.
      if (code == 61 && size < 16) used = 0xE8BB;
      if (code == 0 && size > 16) used = 0xECC8;
      requests.push_back({glyph_key_for_size(code, size), used, glyph_design_size(code, size), size});
    }
  }
  return requests;
}

std::filesystem::path windows_glyphs_cache_folder() {
  return std::filesystem::path(g_get_user_cache_dir()) / "orvalend" / "windows-glyphs";
}

void load_user_glyphs_task(UserGlyphRequest request, std::function<void(bool installed)> done) {
  // Travels with the task, which deletes it at the end. The worker writes `set`, and the callback
  // reads it only after the worker has returned.
  struct Load {
    UserGlyphRequest request;
    std::function<void(bool)> done;
    WindowsGlyphSet set;
  };
  // GTask calls this in the main context the task was created in, so state() is that of the thread
  // that asked, not the worker's.
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* load = static_cast<Load*>(g_task_get_task_data(G_TASK(result)));
    const UserGlyphResult glyphs{load->set.theme_folder,
                                 std::set<std::string>(load->set.names.begin(), load->set.names.end()),
                                 load->set.message};
    const bool installed = install_user_glyph_set(load->request.generation, glyphs);
    if (installed) build_user_glyph_css(load->request.skin_css);
    // Called for an outdated result too, with false, so the caller always learns that its load has
    // ended.
    if (load->done) load->done(installed);
  }, nullptr);
  g_task_set_name(task, "user glyph set");
  g_task_set_task_data(task, new Load{std::move(request), std::move(done), {}},
                       +[](gpointer data) { delete static_cast<Load*>(data); });
  // The import reads the font and writes the cache; it touches no state of this thread.
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* load = static_cast<Load*>(data);
    load->set = import_windows_glyphs(load->request.font, load->request.glyphs, load->request.cache);
    // Must come last in the worker: it hands `load` over to the callback.
    g_task_return_boolean(t, TRUE);
  });
  // The running task holds its own reference, so ours can go at once.
  g_object_unref(task);
}

bool apply_symbol_font(bool use_icon_files, const std::optional<std::string>& font, std::string skin_css,
                       std::function<void(bool installed)> done) {
  std::optional<std::string> wanted;
  // An empty path, or icon files switched off, counts as no font.
  if (use_icon_files && font && !font->empty()) wanted = font;
  UserGlyphState& s = state();
  // Paths compared by their components: "/fonts//a.ttf" is the font in use as "/fonts/a.ttf".
  const bool same = wanted && s.font ? std::filesystem::path(*wanted) == std::filesystem::path(*s.font)
                                     : wanted.has_value() == s.font.has_value();
  // Nothing changes here, and `done` is not called; false is the caller's only answer.
  if (same) return false;
  s.font = wanted;
  if (!wanted) {
    // No font: our own icons again, with the stylesheet and the search-path entry gone; a load
    // still running is dropped by the new generation.
    ++s.generation;
    s.status = UserGlyphStatus{};
    s.folder.reset();
    set_user_glyph_names({});
    build_user_glyph_css(skin_css);
    tell_listeners();
    if (done) done(false);
    return true;
  }
  const std::uint64_t generation = begin_user_glyph_load();
  // The old font's glyphs go now: our own icons show until the new ones are rendered.
  s.folder.reset();
  set_user_glyph_names({});
  // Uses `skin_css` before the next statement moves it into the request.
  build_user_glyph_css(skin_css);
  load_user_glyphs_task({generation, *wanted, windows_glyphs_cache_folder(), user_glyph_requests(), std::move(skin_css)},
                        std::move(done));
  return true;
}

const UserGlyphStatus& user_glyph_status() { return state().status; }

std::optional<int> glyph_rule_size(std::string_view block) {
  // A background-size in pixels wins. One such as "contain" has no pixel value and falls through
  // to min-width: with "background-size: contain; min-width: 20px" the answer is 20.
  if (auto value = declaration_value(block, "background-size")) {
    if (auto size = pixels_of(*value)) return size;
  }
  if (auto value = declaration_value(block, "min-width")) return pixels_of(*value);
  return std::nullopt;
}

// Gives only the rules whose icons change, and of those only the icon declarations, so that at a
// higher priority they override nothing else of the skin.
std::string user_glyph_css(std::string_view skin_css) {
  const std::string css = strip_comments(skin_css);
  std::vector<std::pair<std::string, int>> recorded;  // selector, size
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = css.find('{', at);
    if (open == std::string::npos) break;
    const std::size_t close = css.find('}', open);
    if (close == std::string::npos) break;
    const std::string_view selector = trim(std::string_view(css).substr(at, open - at));
    const std::string_view block = std::string_view(css).substr(open + 1, close - open - 1);
    at = close + 1;

    int size = 16;
    if (auto own = glyph_rule_size(block)) {
      size = *own;
      for (std::size_t start = 0; start <= selector.size();) {
        std::size_t comma = selector.find(',', start);
        if (comma == std::string_view::npos) comma = selector.size();
        std::string_view part = selector.substr(start, comma - start);
        // States are cut off at the colon, so a size given for "button.x:hover" is recorded for
        // "button.x" and serves its other states.
        part = trim(part.substr(0, part.find(':')));
        recorded.emplace_back(std::string(part), size);
        start = comma + 1;
      }
    } else {
      std::size_t best = 0;
      for (const auto& [prefix, recorded_size] : recorded)
        if (!prefix.empty() && selector.starts_with(prefix) && prefix.size() >= best) {
          best = prefix.size();
          size = recorded_size;
        }
    }

    std::vector<std::string> kept;
    bool replaced = false;
    for (std::size_t start = 0; start <= block.size();) {
      std::size_t end = block.find(';', start);
      if (end == std::string_view::npos) end = block.size();
      std::string declaration(block.substr(start, end - start));
      start = end + 1;
      if (!has_icon_reference(declaration)) continue;
      for (std::uint8_t code : glyph_icon_codes()) {
        // The quotes are part of the search, so a name is not found inside a longer one.
        const std::string own = std::string("\"") + AppIcon::name(code) + "\"";
        const std::string shown = "\"" + glyph_source(code, size) + "\"";
        if (own == shown) continue;
        // The search goes on behind the inserted text, so a replacement that contains the old name
        // is not replaced again.
        for (std::size_t p = declaration.find(own); p != std::string::npos; p = declaration.find(own, p + shown.size())) {
          declaration.replace(p, own.size(), shown);
          replaced = true;
        }
      }
      // Kept even if this declaration did not change: once one in the block has, the rule is
      // written with all its icon declarations.
      kept.emplace_back(trim(declaration));
    }
    if (!replaced) continue;
    out += std::string(selector) + " { ";
    for (std::size_t i = 0; i < kept.size(); ++i) out += (i == 0 ? "" : "; ") + kept[i];
    out += "; }\n";
  }
  return out;
}

void build_user_glyph_css(std::string_view skin_css) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  UserGlyphState& s = state();
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);

  // The search path: the entry added last goes, the present folder comes last.
  std::optional<std::string> wanted;
  if (s.folder) wanted = s.folder->string();
  // Setting the search path makes GTK load the theme again, so it is left alone while the entry is
  // the same.
  if (wanted != s.search_entry) {
    std::vector<std::string> paths;
    char** current = gtk_icon_theme_get_search_path(theme);
    for (char** p = current; p != nullptr && *p != nullptr; ++p)
      if (!s.search_entry || *s.search_entry != *p) paths.emplace_back(*p);
    g_strfreev(current);
    if (wanted) paths.push_back(*wanted);
    std::vector<const char*> list;
    // These pointers look into the strings of `paths`, which must not change until the call below
    // has been made.
    for (const std::string& p : paths) list.push_back(p.c_str());
    list.push_back(nullptr);
    gtk_icon_theme_set_search_path(theme, list.data());
    s.search_entry = wanted;
  }

  // The old rules go even when no new ones follow; that is how the skin's own icons return.
  if (s.provider) gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(s.provider.get()));
  s.provider = {};
  if (const std::string css = user_glyph_css(skin_css); !css.empty()) {
    s.provider = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_string(s.provider.get(), css.c_str());
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(s.provider.get()), kGlyphCssPriority);
  }

  // Redraw the images that show one of our icons or glyphs by name: those made here with what
  // they were made with, any other by the code its name stands for.
  refresh_registered_icon_images();
  // The stack holds references, so a widget stays alive while others are being changed. Children
  // are pushed last to first and so visited first to last.
  std::vector<Ref<GtkWidget>> stack;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i)
    stack.push_back(adopt(GTK_WIDGET(g_list_model_get_item(toplevels, i))));
  while (!stack.empty()) {
    Ref<GtkWidget> widget = std::move(stack.back());
    stack.pop_back();
    for (GtkWidget* child = gtk_widget_get_last_child(widget.get()); child != nullptr;
         child = gtk_widget_get_prev_sibling(child))
      stack.push_back(share(child));
    if (!GTK_IS_IMAGE(widget.get()) || !glyph_image_id(widget.get()).empty()) continue;
    GtkImage* image = GTK_IMAGE(widget.get());
    // An image GTK still looks up by name is moved to our own lookup here too.
    const char* shown = themed_image_icon_name(image);
    if (shown == nullptr && gtk_image_get_storage_type(image) == GTK_IMAGE_ICON_NAME) shown = gtk_image_get_icon_name(image);
    if (shown == nullptr) continue;
    // Looks into the image's own record or GTK's string, so it must not be used once
    // set_icon_image has run.
    std::string_view name = shown;
    std::optional<int> code;
    if (name.starts_with("tw-win-")) {
      // Reduces a rendered glyph's name to its bare key: "tw-win-K-symbolic" gives K, and anything
      // from the last "-box" on is cut as well. K then matches the code whose key name is "tw-K"
      // or "tw-K-symbolic".
      std::string key(name.substr(std::string_view("tw-win-").size()));
      if (key.ends_with("-symbolic")) key.resize(key.size() - std::string_view("-symbolic").size());
      if (const auto box = key.rfind("-box"); box != std::string::npos) key.resize(box);
      for (int c = 0; c < kAppIconCount && !code; ++c) {
        std::string own(AppIcon::glyph_key_name(c));
        own = own.substr(3);  // without "tw-"
        if (own == key || own == key + "-symbolic") code = c;
      }
    } else {
      code = AppIcon::code_of(name);
    }
    // Setting the icon by its code picks the picture for the present state, and the image keeps
    // its pixel size.
    if (code) set_icon_image(GTK_IMAGE(widget.get()), *code, gtk_image_get_pixel_size(GTK_IMAGE(widget.get())));
  }
}

}  // namespace tw
