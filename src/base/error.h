#pragma once

#include <memory>
#include <string>
#include <typeinfo>

namespace pelko {

// An error value: empty means success. Carries a text and an optional cause; copying is cheap
// (one shared pointer). Sentinels are recognised by identity (`Is`), typed errors by the kind of
// their payload (`As`).
class [[nodiscard]] Error {
 public:
  Error() = default;

  // A plain error with its final text.
  static Error New(std::string text);
  // "message: cause". An empty cause gives an empty error, so wrapping success stays success.
  static Error Wrap(const Error& cause, std::string message);
  // An error whose payload is a value of type T, recognised by `As<T>()`.
  template <class T>
  static Error Typed(std::string text, T payload) {
    Error e = New(std::move(text));
    e.rep_->kind = &typeid(T);
    e.rep_->payload = std::make_shared<T>(std::move(payload));
    return e;
  }

  // True when this is an error (like Go's err != nil).
  explicit operator bool() const { return rep_ != nullptr; }
  bool ok() const { return rep_ == nullptr; }

  // The full text: the message, and ": " and the cause's text when there is a cause.
  std::string Text() const;
  // The message of this link alone, without the cause.
  const std::string& Message() const;
  const Error& Cause() const;
  // The innermost error of the wrapping chain (this one when it has no cause).
  const Error& RootCause() const;
  // True when `target` is this error or one of its causes, compared by identity.
  bool Is(const Error& target) const;
  // Same identity (both empty, or the very same error value).
  bool SameAs(const Error& other) const { return rep_ == other.rep_; }

  // The payload when this error itself (not a cause) was made by Typed<T>; null otherwise.
  template <class T>
  const T* As() const {
    if (!rep_ || rep_->kind == nullptr || *rep_->kind != typeid(T)) return nullptr;
    return static_cast<const T*>(rep_->payload.get());
  }

 private:
  struct Rep {
    std::string message;
    std::shared_ptr<Error> cause;
    const std::type_info* kind = nullptr;
    std::shared_ptr<const void> payload;
  };
  std::shared_ptr<Rep> rep_;
};

}  // namespace pelko
