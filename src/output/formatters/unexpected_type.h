#pragma once

#include <any>
#include <string>

#include "base/error.h"

namespace pelko {

// The name of the type a result carries: the record's own name without namespaces
// ("ClassificationResult"), or "<nil>" when there is no value.
std::string TypeName(const std::any& value);

// "Unexpected type: " and the type name of `value`: a formatter was handed a result it does not
// take.
Error ErrUnexpectedType(const std::any& value);

}  // namespace pelko
