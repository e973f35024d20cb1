// Errors as values. A failure carries a text (and, for channel replies, a
// code); a Result<T> holds either a value or such an error; a Status is a
// Result with no value. Wrapping gives the text "context: cause".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace rumo {

class Error {
 public:
  // The reply code a failure carries when nothing more specific is known.
  static constexpr std::string_view kDefaultCode = "error";

  explicit Error(std::string message, std::string code = std::string(kDefaultCode))
      : message_(std::move(message)), code_(std::move(code)) {}

  // "context: cause", keeping the cause's code.
  static Error Wrap(std::string_view context, const Error& cause) {
    std::string text(context);
    text += ": ";
    text += cause.message_;
    return Error(std::move(text), cause.code_);
  }
  static Error Wrap(std::string_view context, std::string_view cause) {
    std::string text(context);
    text += ": ";
    text += cause;
    return Error(std::move(text));
  }

  const std::string& message() const { return message_; }
  const std::string& code() const { return code_; }

  Error WithCode(std::string code) const { return Error(message_, std::move(code)); }

 private:
  std::string message_;
  std::string code_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}
  static Status Ok() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace rumo
