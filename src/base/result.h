#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include "base/error.h"

namespace pelko {

// A value or an error, in the shape of abseil's StatusOr. Unlike StatusOr it may hold both, for
// the places where a value travels together with an error (a response returned with the retry
// layer's final error); callers treat any error as failure.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}                       // NOLINT: implicit by design
  Result(Error error) : error_(std::move(error)) { assert(error_); }  // NOLINT
  Result(T value, Error error) : value_(std::move(value)), error_(std::move(error)) {}

  bool ok() const { return !error_; }
  const Error& error() const { return error_; }
  bool has_value() const { return value_.has_value(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace pelko
