// A ledger of temporary documents: any bytes read as one, as the cleanup reads what a killed or
// powered-off run left. Every id read was written as a whole "created" line, none is listed
// twice, and what was read, written again, reads back the same.

#include <set>
#include <string>

#include "client/ledger_format.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  const std::string text(reinterpret_cast<const char*>(data), size);
  LedgerContents contents = ReadLedger(text);
  std::set<std::string> seen;
  std::string again = contents.account ? LedgerHeader(*contents.account) : "";
  for (const std::string& id : contents.outstanding) {
    FUZZ_CHECK(!id.empty());
    FUZZ_CHECK(seen.insert(id).second);
    FUZZ_CHECK(text.find(LedgerCreatedLine(id)) != std::string::npos);
    again += LedgerCreatedLine(id);
  }
  LedgerContents reread = ReadLedger(again);
  FUZZ_CHECK(reread.account == contents.account);
  FUZZ_CHECK(reread.outstanding == contents.outstanding);
  return 0;
}
