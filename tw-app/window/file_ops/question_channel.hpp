// How a worker thread asks the window something: the question goes to the main context, where
// questions are shown one at a time in arrival order, and the worker waits for the answer. An
// answer never given (the window or its dialog went away) is the channel's fallback.
#pragma once

#include <gtk/gtk.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/base/main_context.hpp"

namespace tw {

// One answer a worker waits for; the first one set wins.
template <typename A>
class BlockingAnswer {
 public:
  void set(A value) {
    {
      std::lock_guard lock(mutex_);
      if (answer_) return;
      answer_ = std::move(value);
    }
    ready_.notify_all();
  }
  A wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return answer_.has_value(); });
    return *answer_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<A> answer_;
};

// Held by whatever may still answer: the last holder to let go unanswered sends the fallback.
template <typename A>
struct AnswerOnDrop {
  std::shared_ptr<BlockingAnswer<A>> pending;
  A fallback;
  AnswerOnDrop(std::shared_ptr<BlockingAnswer<A>> p, A f) : pending(std::move(p)), fallback(std::move(f)) {}
  AnswerOnDrop(const AnswerOnDrop&) = delete;
  AnswerOnDrop& operator=(const AnswerOnDrop&) = delete;
  ~AnswerOnDrop() {
    if (pending) pending->set(fallback);
  }
};

template <typename Q, typename A>
class QuestionChannel : public std::enable_shared_from_this<QuestionChannel<Q, A>> {
 public:
  // Shows one question over the window and calls `reply` once with the answer.
  using Show = std::function<void(BrowserWindow& window, const Q& question, std::function<void(A)> reply)>;

  static std::shared_ptr<QuestionChannel> create(TwBrowserWindow* window, A fallback, Show show) {
    return std::shared_ptr<QuestionChannel>(new QuestionChannel(window, std::move(fallback), std::move(show)));
  }

  // Worker thread: blocks until the window answers.
  A ask(Q question) {
    auto pending = std::make_shared<BlockingAnswer<A>>();
    // Only the main context's side may hold it: the worker's own copy would keep it from answering.
    auto drop = std::make_shared<AnswerOnDrop<A>>(pending, fallback_);
    post_to_context(nullptr, [self = this->shared_from_this(), question = std::move(question),
                              drop = std::move(drop)]() mutable {
      self->queue_.emplace_back(std::move(question), std::move(drop));
      if (!self->showing_) self->show_next();
    });
    return pending->wait();
  }

 private:
  QuestionChannel(TwBrowserWindow* window, A fallback, Show show)
      : window_(window), fallback_(std::move(fallback)), show_(std::move(show)) {}

  // A destroyed window may linger until its last reference goes; it asks nobody.
  static bool still_open(GtkWindow* window) {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
      Ref<GObject> each = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      if (each.get() == G_OBJECT(window)) return true;
    }
    return false;
  }

  // Main context only.
  void show_next() {
    while (!queue_.empty()) {
      auto [question, drop] = std::move(queue_.front());
      queue_.pop_front();
      Ref<TwBrowserWindow> alive = window_.lock();
      if (!alive || !still_open(GTK_WINDOW(alive.get()))) {
        g_message("Failed to upgrade `window`");
        continue;  // `drop` answers the fallback
      }
      showing_ = true;
      show_(BrowserWindow::of(alive.get()), question, [self = this->shared_from_this(), drop](A answer) {
        drop->pending->set(std::move(answer));
        self->showing_ = false;
        self->show_next();
      });
      return;
    }
  }

  WeakObject<TwBrowserWindow> window_;
  A fallback_;
  Show show_;
  std::deque<std::pair<Q, std::shared_ptr<AnswerOnDrop<A>>>> queue_;
  bool showing_ = false;
};

}  // namespace tw
