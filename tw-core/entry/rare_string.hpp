// An optional string for fields that most entries leave empty: one pointer wide, where
// std::optional<std::string> takes forty bytes in every entry of a large folder. Reads and
// writes like the optional it stands for.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tw {

// A null pointer stands for no value. An empty string is still a value, with its own allocation,
// and compares unequal to nullopt.
class RareString {
 public:
  RareString() noexcept = default;
  RareString(std::nullopt_t) noexcept {}
  RareString(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}
  // The text must not be null, since a std::string is built from it; pass std::nullopt for no
  // value.
  RareString(const char* text) : text_(std::make_unique<std::string>(text)) {}
  // Explicit, so that `flag ? rare : optional` reads as the optional.
  explicit RareString(std::optional<std::string> text) {
    if (text) text_ = std::make_unique<std::string>(std::move(*text));
  }
  // Copies the string itself, so two objects never share one.
  RareString(const RareString& o) : text_(o.text_ ? std::make_unique<std::string>(*o.text_) : nullptr) {}
  // Moving takes the pointer and leaves the source without a value, whereas a moved-from
  // std::optional still has one.
  RareString(RareString&&) noexcept = default;
  RareString& operator=(const RareString& o) {
    // The copy is finished before the old string is freed, so a failed allocation leaves this
    // object as it was. References to the old string end here.
    if (this != &o) text_ = o.text_ ? std::make_unique<std::string>(*o.text_) : nullptr;
    return *this;
  }
  RareString& operator=(RareString&&) noexcept = default;
  RareString& operator=(std::nullopt_t) noexcept {
    text_.reset();
    return *this;
  }
  RareString& operator=(std::string text) {
    emplace(std::move(text));
    return *this;
  }
  RareString& operator=(const char* text) {
    emplace(text);
    return *this;
  }
  RareString& operator=(std::optional<std::string> text) {
    if (text)
      emplace(std::move(*text));
    else
      text_.reset();
    return *this;
  }

  [[nodiscard]] bool has_value() const noexcept { return text_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  // Needs a value, as does the arrow: nothing is checked here, while value() throws
  // std::bad_optional_access.
  [[nodiscard]] const std::string& operator*() const noexcept { return *text_; }
  [[nodiscard]] std::string& operator*() noexcept { return *text_; }
  [[nodiscard]] const std::string* operator->() const noexcept { return text_.get(); }
  [[nodiscard]] std::string* operator->() noexcept { return text_.get(); }
  [[nodiscard]] const std::string& value() const {
    if (!text_) throw std::bad_optional_access();
    return *text_;
  }
  [[nodiscard]] std::string value_or(std::string fallback) const {
    return text_ ? *text_ : std::move(fallback);
  }
  template <typename... Args>
  std::string& emplace(Args&&... args) {
    // The new string is built before the old one is overwritten, so arguments may refer to the
    // held text: emplace(*s, 1, 2) on "abcd" gives "bc". The string object stays in place, so
    // references to it remain valid.
    if (text_)
      *text_ = std::string(std::forward<Args>(args)...);
    else
      text_ = std::make_unique<std::string>(std::forward<Args>(args)...);
    return *text_;
  }
  void reset() noexcept { text_.reset(); }
  operator std::optional<std::string>() const {
    return text_ ? std::optional<std::string>(*text_) : std::nullopt;
  }

  friend bool operator==(const RareString& a, const RareString& b) noexcept {
    // Two objects without a value are equal; one without a value differs from one holding "".
    if (!a.text_ || !b.text_) return !a.text_ && !b.text_;
    return *a.text_ == *b.text_;
  }
  friend bool operator==(const RareString& a, std::nullopt_t) noexcept { return !a.text_; }
  friend bool operator==(const RareString& a, std::string_view b) noexcept { return a.text_ && *a.text_ == b; }
  friend bool operator==(const RareString& a, const std::string& b) noexcept { return a.text_ && *a.text_ == b; }
  friend bool operator==(const RareString& a, const char* b) noexcept { return a.text_ && *a.text_ == b; }
  friend bool operator==(const RareString& a, const std::optional<std::string>& b) noexcept {
    if (!a.text_ || !b) return !a.text_ && !b;
    return *a.text_ == *b;
  }

 private:
  std::unique_ptr<std::string> text_;
};

}  // namespace tw
