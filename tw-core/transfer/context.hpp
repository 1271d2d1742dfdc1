// What passes between a window task and the blocking worker of a file operation: the context
// every worker gets, the runner that hands the outcome back, and the failure protocol.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/system_error/operation_error.hpp"
#include "tw-core/transfer/failures.hpp"
#include "tw-core/transfer/stream_copy.hpp"
#include "tw-core/transfer/unfinished.hpp"
#include "tw-core/transfer/worker_progress.hpp"

namespace tw {

class TransferJournal;

struct OperationContext {
  using WriteGuard = std::function<std::optional<NodeError>(std::string_view uri)>;
  using NameQuestion = std::function<std::uint8_t(std::string_view name, std::uint8_t problem)>;
  using Confirm = std::function<bool(std::string_view source, std::string_view target)>;
  using OnFailure = std::function<FailureAnswer(const ItemFailure&)>;

  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<const WriteGuard> write_guard;
  std::shared_ptr<const NameQuestion> name_question;
  std::shared_ptr<const Confirm> confirm;
  std::shared_ptr<const OnFailure> on_failure;
  std::shared_ptr<TransferJournal> journal;
  // Where the worker's progress goes, when anyone listens; the state is the operation's
  // running totals, shared by its clones.
  std::shared_ptr<const WorkerProgressCallback> progress;
  std::shared_ptr<ProgressState> progress_state = std::make_shared<ProgressState>();
  std::optional<ResumePoint> resume;
  std::uint32_t speed_limit_mib = 0;
  CopyVerify verify = CopyVerify::Quick;
  bool delete_replaced = false;

  // Shares the cancellable, pause flag, callbacks, progress state and journal; copies the rest.
  [[nodiscard]] OperationContext clone() const { return *this; }
  [[nodiscard]] bool cancelled() const {
    return g_cancellable_is_cancelled(cancellable.get()) != FALSE;
  }
};

// While paused, waits in 50 ms steps; true when the operation was cancelled meanwhile.
[[nodiscard]] bool wait_until_done_or_cancelled(GCancellable* cancellable,
                                                const std::atomic<bool>& paused);

class FailurePrompt {
 public:
  FailurePrompt(const std::shared_ptr<const OperationContext::OnFailure>& on_failure,
                std::uint8_t action, bool skip_all = false)
      : questioner_{on_failure ? *on_failure : FailureAsker{}, action, skip_all} {}

  [[nodiscard]] FailureAnswer ask(const FailureItem& item, const FileOpError& error) {
    return failure_answer(questioner_, item, error);
  }
  [[nodiscard]] bool skip_all() const noexcept { return questioner_.skip_all; }
  [[nodiscard]] bool has_callback() const noexcept { return bool(questioner_.asker); }
  // A failure that is not retried: told to the window as a notice, recorded as skipped.
  void record_result(OperationReport& report, const FailureItem& item, const FileOpError& error);

 private:
  ItemQuestioner questioner_;
};

// Runs `step` until it succeeds or the answer leaves it undone (then recorded in `report`).
template <typename T>
std::optional<T> retry_step(FailurePrompt& prompt, OperationReport& report, const FailureItem& item,
                            const std::function<std::expected<T, FileOpError>()>& step) {
  for (;;) {
    auto result = step();
    if (result) return std::move(*result);
    const FailureAnswer answer = prompt.ask(item, result.error());
    if (is_retry_answer(answer)) continue;
    item_error_message(report, item.label, result.error(), answer);
    return std::nullopt;
  }
}

// "The file operation stopped unexpectedly. Check the folder before trying again."
[[nodiscard]] std::string translate_worker_fault();

namespace detail {
// Runs `body` on a thread of GIO's worker pool with its own clone of the context; `finished`
// runs on the caller's thread-default main context, told whether the body ended abnormally.
void run_worker_raw(OperationContext clone, std::move_only_function<void(OperationContext&)> body,
                    std::move_only_function<void(bool faulted)> finished);
}  // namespace detail

template <typename T>
void run_worker(const OperationContext& context,
                std::move_only_function<std::expected<T, FileOpError>(OperationContext&)> work,
                std::move_only_function<void(std::expected<T, FileOpError>)> done) {
  auto slot = std::make_shared<std::optional<std::expected<T, FileOpError>>>();
  detail::run_worker_raw(
      context.clone(),
      [slot, work = std::move(work)](OperationContext& clone) mutable {
        slot->emplace(work(clone));
      },
      [slot, done = std::move(done)](bool faulted) mutable {
        if (faulted || !slot->has_value()) {
          done(std::unexpected(FileOpError::other(translate_worker_fault())));
          return;
        }
        done(std::move(**slot));
      });
}

}  // namespace tw
