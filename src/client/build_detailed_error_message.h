#pragma once

#include "base/error.h"

namespace pelko {

// Turns the service's rejection of an extractor definition into a report for the user: the
// problem's detail (or title), then the entries of its "errors" list grouped by module in order
// of first appearance, entries without a module under "(not found)". `rejection` must carry a
// DetailedErrorResponse (err.As<DetailedErrorResponse>() not null). When the entries cannot be
// decoded the result is "could not deserialise response from server" wrapped around
// `rejection`. The report is a plain error whose text ends with a line break.
Error buildDetailedErrorMessage(const Error& rejection);

}  // namespace pelko
