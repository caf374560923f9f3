/*
 * Implements errors as chains of shared nodes, where a null rep_ means success. Wrapping puts a
 * new node in front of the cause, and accessors that return a reference fall back to static empty
 * objects when there is nothing to refer to.
 */
#include "base/error.h"

namespace pelko {

namespace {
const Error& NoError() {
  static const Error none;
  return none;
}
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}
}  // namespace

Error Error::New(std::string text) {
  Error e;
  e.rep_ = std::make_shared<Rep>();
  e.rep_->message = std::move(text);
  return e;
}

Error Error::Wrap(const Error& cause, std::string message) {
  if (!cause) return Error();
  Error e = New(std::move(message));
  e.rep_->cause = std::make_shared<Error>(cause);
  return e;
}

std::string Error::Text() const {
  if (!rep_) return std::string();
  if (!rep_->cause) return rep_->message;
  // Recursion joins the chain from the outside in: "a" around "b" around "c" reads "a: b: c".
  return rep_->message + ": " + rep_->cause->Text();
}

const std::string& Error::Message() const { return rep_ ? rep_->message : EmptyText(); }

const Error& Error::Cause() const { return rep_ && rep_->cause ? *rep_->cause : NoError(); }

const Error& Error::RootCause() const {
  const Error* e = this;
  while (e->rep_ && e->rep_->cause) e = e->rep_->cause.get();
  return *e;
}

bool Error::Is(const Error& target) const {
  // Success matches only success; without this line an empty target would never match, as the loop
  // compares only nodes that exist.
  if (!target) return !*this;
  for (const Error* e = this; e->rep_; e = e->rep_->cause ? e->rep_->cause.get() : &NoError()) {
    if (e->rep_ == target.rep_) return true;
  }
  return false;
}

}  // namespace pelko
