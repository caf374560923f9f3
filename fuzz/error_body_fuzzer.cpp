// A service error: any bytes as the body of a 400 answer, checked as every answer is, and when
// that gives problem details, turned into the report of a rejected extractor definition. An
// error status always gives an error, and a report always ends with a line break.

#include <string>

#include "answering_doer.h"
#include "client/build_detailed_error_message.h"
#include "fuzz_target.h"
#include "net/error_checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  fuzz::AnsweringDoer doer(400, std::string(reinterpret_cast<const char*>(data), size));
  Request req;
  Result<Response> resp = doer.Do(req);
  Error err = ErrorChecker().CheckForErrors(*resp);
  FUZZ_CHECK(err);
  if (err.As<DetailedErrorResponse>() == nullptr) return 0;
  Error report = buildDetailedErrorMessage(err);
  FUZZ_CHECK(report);
  const std::string text = report.Text();
  if (text.rfind("could not deserialise response from server: ", 0) == 0) return 0;
  FUZZ_CHECK(!text.empty() && text.back() == '\n');
  return 0;
}
