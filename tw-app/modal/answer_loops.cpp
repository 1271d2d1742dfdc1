/*
 * Turns what was entered in a dialog into a request or job and passes it to a callback, once for
 * each answer until the empty one. run_answer_loop drives all the loops; each caller supplies a
 * handler that reads the widgets when an answer arrives, so corrected text counts the next time.
 * Handlers that need a window hold it weakly and skip their callback once it is gone. The dialog
 * pointer they capture is raw and relies on the loop holding a reference during the call.
 */
#include "tw-app/modal/answer_loops.hpp"

#include <charconv>
#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// The result is a view into the caller's text, so that text must outlive it. Text of nothing but
// whitespace gives an empty view.
std::string_view trim(std::string_view text) {
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// A form may leave a field out: a null entry reads as empty text.
std::string entry_text(GtkEntry* entry) {
    if (entry == nullptr) return {};
    const char* text = gtk_editable_get_text(GTK_EDITABLE(entry));
    return text != nullptr ? text : "";
}

// A missing check button counts as off. For a form without a save box this makes the request
// temporary.
bool checked(GtkCheckButton* check) { return check != nullptr && gtk_check_button_get_active(check); }

}  // namespace

// The cast relies on the enumerators keeping the order of the drop-down's rows. Position 5 gives
// SecureWebDav; 7 gives WindowsShare.
NetworkLocationType network_location_type(guint position) {
    return position <= 6 ? static_cast<NetworkLocationType>(position)
                         : NetworkLocationType::WindowsShare;
}

const char* network_location_scheme(NetworkLocationType type) {
    switch (type) {
        case NetworkLocationType::WindowsShare: return "smb";
        case NetworkLocationType::Ssh: return "sftp";
        case NetworkLocationType::Ftp: return "ftp";
        case NetworkLocationType::Ftps: return "ftps";
        case NetworkLocationType::WebDav: return "dav";
        case NetworkLocationType::SecureWebDav: return "davs";
        case NetworkLocationType::Nfs: return "nfs";
    }
    return "smb";
}

std::expected<std::string, std::string> network_location_address(guint type_position,
                                                                  std::string_view folder,
                                                                  std::string_view port,
                                                                  std::string_view user) {
    const NetworkLocationType type = network_location_type(type_position);
    const std::string_view trimmed = trim(folder);
    // A Windows share or a complete address is returned as typed apart from the trimming. Port and
    // user are not looked at, so a bad port raises no error here.
    if (type == NetworkLocationType::WindowsShare || trimmed.find("://") != std::string_view::npos) {
        return std::string(trimmed);
    }
    std::string_view rest = trimmed;
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    const auto slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);

    std::string user_part;
    const std::string_view user_name = trim(user);
    // An NFS address gets no user part, even when a name was typed.
    if (!user_name.empty() && type != NetworkLocationType::Nfs) {
        // Escape everything that would end the user part (":", "@", "/", "?", "#" ...).
        const std::string raw(user_name);
        // The call needs null-terminated text, which a view cannot promise, hence the copy in
        // `raw`. The returned string belongs to this function and is freed after it has been
        // copied.
        char* escaped = g_uri_escape_string(raw.c_str(), G_URI_RESERVED_CHARS_SUBCOMPONENT_DELIMITERS,
                                            FALSE);
        user_part = std::string(escaped) + "@";
        g_free(escaped);
    }
    std::string port_part;
    const std::string_view port_text = trim(port);
    if (!port_text.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
        // from_chars stops at the first character that is no digit, so the end must be checked
        // too: "80x" parses as 80 but is refused for the "x" left over. "0" and "65536" fail the
        // range test.
        if (ec != std::errc() || end != port_text.data() + port_text.size() || value < 1 ||
            value > 65535) {
            return std::unexpected(translate("The port must be a number from 1 to 65535."));
        }
        // The port is written from the parsed number, which drops leading zeros: "080" becomes
        // ":80".
        port_part = ":" + std::to_string(value);
    }
    return std::string(network_location_scheme(type)) + "://" + user_part + std::string(host) +
           port_part + "/" + std::string(path);
}

namespace {

// Waits again after every answer until the empty answer. The loop holds the dialog weakly:
// a dialog destroyed with its window must still be disposed to give that answer.
struct AnswerLoop : std::enable_shared_from_this<AnswerLoop> {
    WeakObject<TwDialog> dialog;
    std::function<void(unsigned)> on_answer;
    void wait() {
        Ref<TwDialog> kept = dialog.lock();
        if (!kept) return;
        // The callback owns the loop through `self`, so the loop lives as long as an answer is
        // pending. On the empty answer no new wait starts and that reference goes with the
        // callback.
        Dialog::of(kept.get()).run([self = shared_from_this()](Answer answer) {
            if (!answer) return;
            // A click queued just before the dialog went finds nothing to act on.
            Ref<TwDialog> alive = self->dialog.lock();
            if (!alive) return;
            // `alive` keeps the dialog referenced through this call, which the raw dialog pointers
            // in the handlers below depend on. The next wait starts only after the handler has
            // returned.
            self->on_answer(*answer);
            self->wait();
        });
    }
};

}  // namespace

void run_answer_loop(TwDialog* dialog, std::function<void(unsigned index)> on_answer) {
    // wait() uses shared_from_this, so the loop must already be owned by a shared pointer when it
    // is called.
    auto loop = std::make_shared<AnswerLoop>();
    loop->dialog = WeakObject<TwDialog>(dialog);
    loop->on_answer = std::move(on_answer);
    loop->wait();
}

namespace {

void hand_on(const WeakObject<GtkWindow>& window, TwDialog* dialog, const ConnectionRequest& request,
             const ConnectNetworkLocation& connect) {
    auto w = window.lock();
    if (!w) {
        g_message("Failed to upgrade `window`");
        return;
    }
    connect(w.get(), dialog, request);
}

}  // namespace

void run_map_network_drive_loop(TwDialog* dialog, GtkWindow* window, MapDriveForm form,
                                ConnectNetworkLocation connect) {
    WeakObject<GtkWindow> weak(window);
    run_answer_loop(dialog, [dialog, weak, form = std::move(form), connect](unsigned) {
        ConnectionRequest request;
        // trim returns a view into the temporary string from entry_text, so it has to be copied
        // within this same statement.
        request.address = std::string(trim(entry_text(form.folder)));
        if (form.drive != nullptr) {
            const guint selected = gtk_drop_down_get_selected(form.drive);
            // With nothing selected, or a position beyond the labels, `drive_label` stays empty
            // and the request goes on without a drive.
            if (selected != GTK_INVALID_LIST_POSITION && selected < form.drive_labels.size()) {
                request.drive_label = form.drive_labels[selected];
            }
        }
        request.temporary = !checked(form.save);
        request.different_credentials = checked(form.credentials);
        hand_on(weak, dialog, request, connect);
    });
}

void run_network_location_loop(TwDialog* dialog, GtkWindow* window, NetworkLocationForm form,
                               ConnectNetworkLocation connect) {
    WeakObject<GtkWindow> weak(window);
    run_answer_loop(dialog, [dialog, weak, form, connect](unsigned) {
        const guint type = form.type != nullptr ? gtk_drop_down_get_selected(form.type) : 0;
        // A missing drop-down or one without a selection counts as position 0, the Windows share.
        auto address = network_location_address(type == GTK_INVALID_LIST_POSITION ? 0 : type,
                                                entry_text(form.folder), entry_text(form.port),
                                                entry_text(form.user));
        // A bad port ends only this round: the sentence appears in the dialog and the loop waits
        // for the next answer, when the fields are read again.
        if (!address) {
            Dialog::of(dialog).end_busy_with_error(address.error());
            return;
        }
        ConnectionRequest request;
        request.address = *address;
        request.display_name = entry_text(form.display_name);
        request.temporary = !checked(form.save);
        hand_on(weak, dialog, request, connect);
    });
}

void run_disconnect_loop(TwDialog* dialog, GtkWindow* window, std::string mount_location,
                         std::function<void(GtkWindow*, const std::string&)> unmount) {
    WeakObject<GtkWindow> weak(window);
    run_answer_loop(dialog, [dialog, weak, mount_location, unmount](unsigned) {
        auto w = weak.lock();
        if (!w) {
            g_message("Failed to upgrade `window`");
            return;
        }
        // The window is checked before this, so without one the dialog is not closed here and
        // nothing is unmounted.
        Dialog::of(dialog).close();
        unmount(w.get(), mount_location);
    });
}

void run_sign_out_loop(TwDialog* dialog, GtkWindow* window, std::string host,
                       GtkCheckButton* forget_credentials, GtkCheckButton* clear_names,
                       std::function<void(GtkWindow*, const SignOutJob&)> sign_out) {
    WeakObject<GtkWindow> weak(window);
    run_answer_loop(dialog, [dialog, weak, host, forget_credentials, clear_names, sign_out](unsigned) {
        // The check buttons are read before the dialog is closed below. The first one is inverted:
        // "forget" ticked gives keep_credentials false.
        const SignOutJob job{host, !checked(forget_credentials), checked(clear_names)};
        auto w = weak.lock();
        if (!w) {
            g_message("Failed to upgrade `window`");
            return;
        }
        Dialog::of(dialog).close();
        sign_out(w.get(), job);
    });
}

void run_rename_drive_loop(TwDialog* dialog, GtkEntry* label,
                           std::function<BusyTask(const std::string& new_label)> rename) {
    run_answer_loop(dialog, [dialog, label, rename](unsigned) {
        // The name goes to `rename` as typed, without trimming. `rename` itself is called at once
        // and returns the task that run_busy then takes.
        Dialog::of(dialog).run_busy(translate("Renaming…"), rename(entry_text(label)));
    });
}

void run_session_loop(TwDialog* dialog, GtkWindow* window, GtkEntry* name,
                      std::function<void(GtkWindow*, TwDialog*, const std::string&)> act) {
    WeakObject<GtkWindow> weak(window);
    run_answer_loop(dialog, [dialog, weak, name, act](unsigned) {
        auto w = weak.lock();
        if (!w) return;  // the window went away: nothing to do
        act(w.get(), dialog, entry_text(name));
    });
}

}  // namespace tw
