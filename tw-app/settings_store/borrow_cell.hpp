// A value with run-time checked borrowing: many readers or one writer at a time. A conflict
// is a program fault; it cannot happen while every borrow ends before control returns to the
// main loop.
#pragma once

#include <glib.h>

#include <utility>

namespace tw {

template <typename T>
class BorrowCell {
 public:
  class Shared {
   public:
    explicit Shared(const BorrowCell& cell) : cell_(&cell) {
      if (cell_->state_ < 0) g_error("BorrowCell: already borrowed exclusively");
      ++cell_->state_;
    }
    Shared(Shared&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    Shared& operator=(Shared&&) = delete;
    ~Shared() {
      if (cell_ != nullptr) --cell_->state_;
    }
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

   private:
    const BorrowCell* cell_;
  };

  class Exclusive {
   public:
    explicit Exclusive(BorrowCell& cell) : cell_(&cell) {
      if (cell_->state_ != 0) g_error("BorrowCell: already borrowed");
      cell_->state_ = -1;
    }
    Exclusive(Exclusive&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
    Exclusive& operator=(Exclusive&&) = delete;
    ~Exclusive() {
      if (cell_ != nullptr) cell_->state_ = 0;
    }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    BorrowCell* cell_;
  };

  BorrowCell() = default;
  explicit BorrowCell(T value) : value_(std::move(value)) {}
  BorrowCell(const BorrowCell&) = delete;
  BorrowCell& operator=(const BorrowCell&) = delete;

  [[nodiscard]] Shared borrow() const { return Shared(*this); }
  [[nodiscard]] Exclusive borrow_mut() { return Exclusive(*this); }
  // > 0: that many readers; -1: one writer; 0: free.
  [[nodiscard]] int borrow_state() const { return state_; }

 private:
  T value_{};
  mutable int state_ = 0;
};

}  // namespace tw
