#include "tw-app/update/updates.hpp"

#include <new>
#include <utility>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

struct _TwUpdates {
  GObject parent_instance;
  tw::Updates* state;
  alignas(tw::Updates) unsigned char storage[sizeof(tw::Updates)];
};

G_DEFINE_FINAL_TYPE(TwUpdates, tw_updates, G_TYPE_OBJECT)

static void tw_updates_init(TwUpdates* self) { self->state = new (self->storage) tw::Updates(self); }

static void tw_updates_finalize(GObject* object) {
  TW_UPDATES(object)->state->~Updates();
  G_OBJECT_CLASS(tw_updates_parent_class)->finalize(object);
}

static void tw_updates_class_init(TwUpdatesClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_updates_finalize;
  g_signal_new("state-changed", TW_TYPE_UPDATES, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace tw {

bool UpdateStatus::restart_state() const {
  switch (kind) {
    case UpdateStatusKind::InstallFinished:
    case UpdateStatusKind::RestartPending:
    case UpdateStatusKind::RestartFailed:
      return true;
    case UpdateStatusKind::InstallIncomplete:
      return files_changed;
    default:
      return false;
  }
}

std::optional<std::string> update_status_text(const UpdateStatus& status) {
  if (status.kind == UpdateStatusKind::Available) {
    const std::string latest = status.latest.text();
    return fill_placeholders(translate("Tidewell {latest} is available."), {{"latest", latest}});
  }
  if (status.restart_state()) return translate("Restart Tidewell to finish updating.");
  return std::nullopt;
}

Ref<TwUpdates> Updates::create() { return Ref<TwUpdates>::adopt(TW_UPDATES(g_object_new(TW_TYPE_UPDATES, nullptr))); }

Updates& Updates::of(TwUpdates* updates) { return *updates->state; }

void Updates::set_status(UpdateStatus status) {
  status_ = std::move(status);
  g_signal_emit_by_name(owner_, "state-changed");
}

void Updates::dismiss_notice(const Version& latest) {
  dismissed_notice_ = latest.text();
  g_signal_emit_by_name(owner_, "state-changed");
}

std::optional<UpdateOffer> Updates::notice_offer() const {
  if (!automatic_ || status_.kind != UpdateStatusKind::Available) return std::nullopt;
  if (dismissed_notice_ && *dismissed_notice_ == status_.latest.text()) return std::nullopt;
  return UpdateOffer{status_.current, status_.latest, status_.installation};
}

void Updates::clear_notice_request() {
  if (!std::exchange(automatic_, false)) return;
  g_signal_emit_by_name(owner_, "state-changed");
}

Connection Updates::on_state_changed(std::function<void()> handler) {
  return connect(owner_, "state-changed", [handler = std::move(handler)](TwUpdates*) { handler(); });
}

}  // namespace tw
