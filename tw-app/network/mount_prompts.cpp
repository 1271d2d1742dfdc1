#include "tw-app/network/mount_prompts.hpp"

#include <algorithm>

namespace tw {
namespace {

using State = MountPrompts::State;

void free_state(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); }

// Runs before the operation's own handler, which shows the dialog: an ended prompt never shows.
void asked(GMountOperation* operation, const char* signal, gpointer data) {
  State& state = **static_cast<std::shared_ptr<State>*>(data);
  if (!state.ended) {
    state.asking = true;
    return;
  }
  g_signal_stop_emission_by_name(operation, signal);
  g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

void on_password(GMountOperation* operation, gchar*, gchar*, gchar*, GAskPasswordFlags, gpointer data) {
  asked(operation, "ask-password", data);
}

void on_choice(GMountOperation* operation, gchar*, GStrv, gpointer data) { asked(operation, "ask-question", data); }

void on_reply(GMountOperation*, GMountOperationResult, gpointer data) {
  (*static_cast<std::shared_ptr<State>*>(data))->asking = false;
}

template <typename Handler>
void watch(GMountOperation* operation, const char* signal, Handler handler, const std::shared_ptr<State>& state) {
  g_signal_connect_data(operation, signal, G_CALLBACK(handler), new std::shared_ptr<State>(state), free_state,
                        GConnectFlags(0));
}

}  // namespace

Ref<GMountOperation> MountPrompts::create_operation(GtkWindow* parent) {
  std::erase_if(prompts_, [](const auto& prompt) { return !prompt.first.lock(); });
  Ref<GMountOperation> operation = adopt(gtk_mount_operation_new(parent));
  auto state = std::make_shared<State>();
  watch(operation.get(), "ask-password", on_password, state);
  watch(operation.get(), "ask-question", on_choice, state);
  watch(operation.get(), "reply", on_reply, state);
  prompts_.emplace_back(WeakObject<GMountOperation>(operation.get()), std::move(state));
  return operation;
}

void MountPrompts::shutdown() {
  ++generation_;
  std::vector<std::pair<WeakObject<GMountOperation>, std::shared_ptr<State>>> prompts = std::move(prompts_);
  prompts_.clear();
  for (auto& [weak, state] : prompts) {
    Ref<GMountOperation> operation = weak.lock();
    if (!operation) continue;
    state->ended = true;
    // The mount that waits gets its answer. A question's own dialog stays until it is answered:
    // closing it from outside trips the toolkit's alert dialog.
    if (state->asking) g_mount_operation_reply(operation.get(), G_MOUNT_OPERATION_ABORTED);
    g_mount_operation_set_password(operation.get(), nullptr);
  }
}

std::size_t MountPrompts::asking_count() const {
  return static_cast<std::size_t>(std::ranges::count_if(
      prompts_, [](const auto& prompt) { return prompt.second->asking && bool(prompt.first.lock()); }));
}

}  // namespace tw
