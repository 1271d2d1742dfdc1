#include "tw-app/window/file_ops/failure_dialog.hpp"
#include "tw-app/window/file_ops/question_channel.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/ops/admin_checks.hpp"
#include "tw-core/progress/running_job.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

std::string_view tail_of(std::string_view text) {
  const auto at = text.rfind(": ");
  return at == std::string_view::npos ? text : text.substr(at + 2);
}

const SystemStatus* known_status(std::string_view error_text) {
  const std::string_view tail = tail_of(error_text);
  for (const SystemStatus& status : system_status_table())
    if (tail == status.message || tail == translate(status.message)) return &status;
  return nullptr;
}

const char* by_folder(bool is_folder, const char* file, const char* folder) { return is_folder ? folder : file; }

std::string unexpected_message(std::uint8_t action, bool is_folder) {
  if (action == 0)
    return translate(by_folder(is_folder,
                               "An unexpected error is keeping you from copying the file. If you continue to receive "
                               "this error, you can use the error code to search for help with this problem.",
                               "An unexpected error is keeping you from copying the folder. If you continue to receive "
                               "this error, you can use the error code to search for help with this problem."));
  if (action == 1)
    return translate(by_folder(is_folder,
                               "An unexpected error is keeping you from moving the file. If you continue to receive "
                               "this error, you can use the error code to search for help with this problem.",
                               "An unexpected error is keeping you from moving the folder. If you continue to receive "
                               "this error, you can use the error code to search for help with this problem."));
  return translate(by_folder(is_folder,
                             "An unexpected error is keeping you from deleting the file. If you continue to receive "
                             "this error, you can use the error code to search for help with this problem.",
                             "An unexpected error is keeping you from deleting the folder. If you continue to receive "
                             "this error, you can use the error code to search for help with this problem."));
}

Ref<GFile> file_of(const std::string& address) {
  if (g_uri_peek_scheme(address.c_str()) != nullptr) return adopt(g_file_new_for_uri(address.c_str()));
  return adopt(g_file_new_for_path(address.c_str()));
}

// A failed query, or one without the attribute, counts as writable.
bool can_write(const std::string& address) {
  Ref<GFileInfo> info = adopt(g_file_query_info(file_of(address).get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE,
                                                G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info || !g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE)) return true;
  return g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE) != FALSE;
}

std::string uri_of(const std::string& address) {
  GLibPtr<char> uri{g_file_get_uri(file_of(address).get())};
  return uri.get();
}

GtkWidget* failed_item_card(const PreparedFailure& prepared) {
  GtkWidget* card = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_add_css_class(card, "failed-item");
  GtkWidget* icon = gtk_image_new();
  set_icon_image(GTK_IMAGE(icon), prepared.is_folder ? kIconFolderPicture : kIconDocumentPicture, 48);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(card), icon);
  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_hexpand(text, TRUE);
  std::vector<std::string> lines{prepared.name};
  lines.insert(lines.end(), prepared.facts.begin(), prepared.facts.end());
  bool first = true;
  for (const std::string& line : lines) {
    GtkWidget* label = gtk_label_new(line.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    if (first) gtk_widget_add_css_class(label, "failed-item-name");
    first = false;
    gtk_box_append(GTK_BOX(text), label);
  }
  gtk_box_append(GTK_BOX(card), text);
  return card;
}

}  // namespace

std::string error_code_hint(std::string_view error_text) {
  const SystemStatus* status = known_status(error_text);
  if (status == nullptr) return std::string(error_text);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", status->code);
  return translate_format("Error {code}: {message}", {{"code", code}, {"message", translate(status->message)}});
}

bool is_write_protected_text(std::string_view error_text) {
  const SystemStatus* status = known_status(error_text);
  return status != nullptr && status->code == 0x80070013;
}

FailureTexts failure_dialog_texts(FailureKind kind, const ItemFailure& failure, bool is_folder,
                                  std::string_view folder) {
  FailureTexts t;
  switch (kind) {
    case FailureKind::AccessDenied:
      t.title = translate(by_folder(is_folder, "File Access Denied", "Folder Access Denied"));
      t.message = translate("You need permission to perform this action");
      break;
    case FailureKind::DeleteAccessDenied:
      t.title = translate(by_folder(is_folder, "File Access Denied", "Folder Access Denied"));
      t.message = translate(by_folder(is_folder, "You'll need to provide administrator permission to delete this file",
                                      "You'll need to provide administrator permission to delete this folder"));
      break;
    case FailureKind::DestinationAccessDenied:
      t.title = translate("Destination Folder Access Denied");
      t.message = translate(failure.action == 1 ? "You'll need to provide administrator permission to move to this folder"
                                                : "You'll need to provide administrator permission to copy to this folder");
      break;
    case FailureKind::InUse:
      t.title = translate(by_folder(is_folder, "File In Use", "Folder In Use"));
      t.message = translate(by_folder(is_folder, "The action can't be completed because the file is open in another program",
                                      "The action can't be completed because the folder or a file in it is open in "
                                      "another program"));
      t.hint = translate(by_folder(is_folder, "Close the file and try again.", "Close the folder or file and try again."));
      break;
    case FailureKind::NotFound:
      t.title = translate("Item Not Found");
      t.message = translate("Could not find this item");
      t.hint = translate_format("This is no longer located in {folder}. Verify the item's location and try again.",
                                {{"folder", folder}});
      break;
    case FailureKind::InsideSource:
      t.title = translate("Interrupted Action");
      t.message = translate("The destination folder is a subfolder of the source folder.");
      break;
    case FailureKind::Unexpected:
      t.title = translate("Interrupted Action");
      t.message = unexpected_message(failure.action, is_folder);
      t.hint = error_code_hint(failure.message);
      break;
    case FailureKind::WriteProtected:
      t.title = translate("Interrupted Action");
      t.message = translate("The disk is write-protected.");
      t.hint = translate("Remove the write-protection or use another disk.");
      break;
  }
  return t;
}

PreparedFailure prepare_failure(const ItemFailure& failure) {
  PreparedFailure p;
  p.notice = failure.failure_class == 7;
  p.for_all = failure.more_items && !p.notice;
  p.delete_action = failure.action != 0 && failure.action != 1;
  std::string location = failure.uri;
  switch (failure.failure_class) {
    case 0:
      p.kind = FailureKind::AccessDenied;
      if (failure.transfer_flag && failure.destination && !p.delete_action && !can_write(*failure.destination)) {
        p.kind = FailureKind::DestinationAccessDenied;
        location = *failure.destination;
      } else if (failure.transfer_flag && p.delete_action && failure.uri.starts_with("file:")) {
        if (auto parent = parent_location(failure.uri); parent && !can_write(*parent))
          p.kind = FailureKind::DeleteAccessDenied;
      }
      break;
    case 2: p.kind = FailureKind::InUse; break;
    case 3: p.kind = FailureKind::NotFound; break;
    case 4: p.kind = FailureKind::InsideSource; break;
    default:
      p.kind = is_write_protected_text(failure.message) ? FailureKind::WriteProtected : FailureKind::Unexpected;
      break;
  }
  Ref<GFileInfo> info;
  if (!location.empty())
    info = adopt(g_file_query_info(file_of(location).get(), "standard::*,time::modified,time::created",
                                   G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  p.is_folder = info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
  const auto parent = location.empty() ? std::nullopt : parent_location(location);
  const std::string folder = parent ? location_title(Environment{}, *parent) : std::string();
  p.texts = failure_dialog_texts(p.kind, failure, p.is_folder, folder);
  if (p.kind == FailureKind::DestinationAccessDenied) {
    p.name = info ? g_file_info_get_display_name(info.get()) : report_location_label(location);
  } else {
    const auto slash = failure.label.rfind('/');
    p.name = slash == std::string::npos ? failure.label : failure.label.substr(slash + 1);
  }
  if (info) {
    if (p.is_folder) {
      if (GDateTime* created = g_file_info_get_creation_date_time(info.get())) {
        p.facts.push_back(
            translate_format("Date created: {date}", {{"date", format_timestamp(g_date_time_to_unix(created))}}));
        g_date_time_unref(created);
      }
    } else {
      if (g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE))
        p.facts.push_back(translate_format("Size: {size}", {{"size", format_size(g_file_info_get_size(info.get()))}}));
      if (GDateTime* modified = g_file_info_get_modification_date_time(info.get())) {
        p.facts.push_back(
            translate_format("Date modified: {date}", {{"date", format_timestamp(g_date_time_to_unix(modified))}}));
        g_date_time_unref(modified);
      }
    }
  }
  if (p.kind != FailureKind::WriteProtected) {
    if (!failure.uri.empty()) p.rows.push_back({translate("Source"), location_title(Environment{}, failure.uri)});
    if (failure.destination)
      p.rows.push_back({translate("Destination"), location_title(Environment{}, *failure.destination)});
  }
  // Only a location that passes the administrator checks is offered to be changed as
  // administrator; a refusal is shown instead.
  if (p.kind == FailureKind::DestinationAccessDenied || p.kind == FailureKind::DeleteAccessDenied) {
    const std::string address = uri_of(location);
    auto checked = p.kind == FailureKind::DestinationAccessDenied ? check_admin_folder(address) : check_admin_item(address);
    if (!checked) p.admin_refusal = checked.error().message();
  }
  return p;
}

FailurePagePrompt failure_page_prompt(const PreparedFailure& p) {
  FailurePagePrompt prompt;
  const bool admin_kind = p.kind == FailureKind::DeleteAccessDenied || p.kind == FailureKind::DestinationAccessDenied;
  const bool refused = admin_kind && p.admin_refusal.has_value();
  prompt.admin = admin_kind && !refused;
  prompt.question = p.texts.title;
  prompt.message = p.texts.message;
  if (!p.texts.hint.empty()) prompt.message += "\n\n" + p.texts.hint;
  if (refused) prompt.message += "\n\n" + *p.admin_refusal;
  prompt.details = p.rows;
  if (p.notice) {
    // Told, not asked: what was left needs the user's look.
    prompt.primary_label = translate("OK");
    prompt.offer_cancel = false;
  } else if (p.kind == FailureKind::InsideSource || refused) {
    prompt.primary_label = translate("Skip");
  } else {
    prompt.primary_label = translate(admin_kind ? "Continue" : "Try Again");
    prompt.second_label = translate("Skip");
  }
  prompt.item_widget = failed_item_card(p);
  prompt.offer_for_all = p.for_all && p.kind != FailureKind::WriteProtected;
  return prompt;
}

FailureAnswer failure_response(const PreparedFailure& p, const FailurePageAnswer& answer) {
  const FailureAnswer skip = answer.for_all ? kAnswerSkipAll : kAnswerSkip;
  if (p.notice) return kAnswerSkip;
  if (answer.choice == FailureChoice::Cancel) return kAnswerCancel;
  if (answer.choice == FailureChoice::Second) return skip;
  const bool admin_kind = p.kind == FailureKind::DeleteAccessDenied || p.kind == FailureKind::DestinationAccessDenied;
  if (p.kind == FailureKind::InsideSource || (admin_kind && p.admin_refusal)) return skip;
  // Elevate; for all only where the action is not a deletion.
  if (admin_kind) return answer.for_all && !p.delete_action ? 2 : 1;
  return 0;
}

void install_failure_questions(TwBrowserWindow* window, JobEntry& job) {
  WeakObject<TwBrowserWindow> weak_window(window);
  WeakObject<TwTransferPanel> weak_panel(job.panel);
  Ref<GCancellable> key = job.context.cancellable;
  job.context.on_failure = std::make_shared<const OperationContext::OnFailure>(
      [weak_window, weak_panel, key, destination = job.destination](const ItemFailure& asked) -> FailureAnswer {
        if (g_cancellable_is_cancelled(key.get())) return kAnswerCancel;
        // A transfer's failure that does not name its destination is about the job's.
        ItemFailure failure = asked;
        if (!failure.destination && destination && (failure.action == 0 || failure.action == 1)) {
          failure.destination = destination;
          failure.transfer_flag = true;
        }
        auto prepared = std::make_shared<PreparedFailure>(prepare_failure(failure));
        // An answer never given (the window went away) is Skip. Only the main context's side
        // holds `drop`: a copy kept here would leave the worker waiting for ever.
        auto pending = std::make_shared<BlockingAnswer<FailureAnswer>>();
        auto drop = std::make_shared<AnswerOnDrop<FailureAnswer>>(pending, kAnswerSkip);
        post_to_context(nullptr, [weak_window, weak_panel, key, prepared, drop = std::move(drop)] {
          Ref<TwBrowserWindow> alive = weak_window.lock();
          Ref<TwTransferPanel> panel = weak_panel.lock();
          if (!alive || !panel) {
            g_message("Failed to upgrade `window`");
            return;
          }
          // The panel may show another action by now: then nobody is asked.
          if (TransferPanel::action_key(panel.get()) != key.get()) return;
          TransferPanel::show_failure(panel.get(), failure_page_prompt(*prepared),
                                      [prepared, drop](FailurePageAnswer answer) {
                                        drop->pending->set(failure_response(*prepared, answer));
                                      });
        });
        return pending->wait();
      });
}

}  // namespace tw
