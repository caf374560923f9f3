/*
 * Names the type held in a std::any at run time and puts that name into the error for a refused
 * result.
 */
#include "output/formatters/unexpected_type.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace pelko {

std::string TypeName(const std::any& value) {
  if (!value.has_value()) return "<nil>";
  int status = 0;
  // The demangler allocates its result with malloc, so it is released with free.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(value.type().name(), nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 ? demangled.get() : value.type().name();
  constexpr std::string_view kNamespace = "pelko::";
  // Removes every occurrence, also inside template arguments: std::shared_ptr<pelko::ReadCloser>
  // becomes std::shared_ptr<ReadCloser>.
  for (size_t at = name.find(kNamespace); at != std::string::npos; at = name.find(kNamespace, at)) {
    name.erase(at, kNamespace.size());
  }
  return name;
}

Error ErrUnexpectedType(const std::any& value) {
  return Error::New("Unexpected type: " + TypeName(value));
}

}  // namespace pelko
