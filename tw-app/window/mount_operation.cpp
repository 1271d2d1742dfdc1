/*
 * Connects a window's sign-in queue with its mount prompts and hands out mount operations. An
 * answer given in the queue goes to the prompts, whose result travels back to the queue; notices
 * become toasts, and a host the prompts report has its search indexing resumed. The operations
 * come from the window's network state, which must exist before one is asked for.
 */
#include "tw-app/window/mount_operation.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/network/sign_in_queue.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/mounting.hpp"

namespace tw {

void build_mount_prompts(BrowserWindow& window) {
  BuiltParts& built = BrowserWindowAccess::built(window);
  auto queue = SignInQueue::create(GTK_WINDOW(window.widget()));
  auto session = std::make_shared<SessionCredentials>(shared_credential_service());
  built.sign_in = queue;
  built.mount_prompts = MountPrompts::create(queue, std::move(session));
  // The window's parts hold the queue and the prompts, so a strong reference in their callbacks
  // would form a cycle and keep the window alive.
  WeakObject<TwBrowserWindow> weak(window.widget());
  queue->connect_answer([weak](ChallengeId id, const SignInAnswer& answer) -> std::expected<void, AnswerError> {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return std::unexpected(AnswerError::StaleChallenge);
    }
    // Looked up when the answer comes. Without prompts nothing can match the challenge, so the
    // answer counts as stale, just as for a window that has gone.
    const auto& prompts = BrowserWindow::of(alive.get()).built().mount_prompts;
    if (!prompts) return std::unexpected(AnswerError::StaleChallenge);
    return prompts->answer_challenge(id, answer);
  });
  queue->connect_notice([weak](const std::string& text) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    BrowserWindow::of(alive.get()).show_toast(text);
  });
  // A server that lets us in again may be indexed again.
  built.mount_prompts->add_listener([weak](const std::string& host) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    TwAppContext* context = BrowserWindow::of(alive.get()).context();
    if (context == nullptr) return;
    if (const auto& cache = AppContext::of(context).search_cache) cache->resume_server_indexing(host);
  });
}

Ref<GMountOperation> window_mount_operation(BrowserWindow& window, std::string_view address, bool always_ask) {
  return window_network(window)->new_operation(address, always_ask);
}

}  // namespace tw
