// A ledger of temporary documents: any bytes read as one, as the cleanup reads what a killed or
// powered-off run left. Every id read was written in a whole "created" line, none is listed
// twice, and what was read, written again, reads back the same.

#include <set>
#include <string>
#include <vector>

#include "client/ledger_format.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelko;
  const std::string text(reinterpret_cast<const char*>(data), size);
  LedgerContents contents = ReadLedger(text);
  std::set<std::string> seen;
  std::string again = contents.account ? LedgerHeader(*contents.account) : "";
  if (contents.before) {
    again += LedgerBeforeLine(
        std::vector<std::string>(contents.before->begin(), contents.before->end()));
  }
  for (const std::string& id : contents.outstanding) {
    FUZZ_CHECK(!id.empty());
    FUZZ_CHECK(seen.insert(id).second);
    FUZZ_CHECK(contents.named.count(id) == 1);
    // "created ID CHECK" or "created ID SEQ CHECK": both begin with the line's first two words.
    const std::string line = LedgerCreatedLine(id);
    FUZZ_CHECK(text.find(line.substr(0, line.rfind(' ') + 1)) != std::string::npos);
    again += line;
  }
  std::set<uint64_t> sequences;
  for (const LedgerUpload& upload : contents.unanswered) {
    FUZZ_CHECK(sequences.insert(upload.sequence).second);
    FUZZ_CHECK(upload.sha256.size() == 64 && upload.size >= 0);
    again += LedgerUploadLine(upload.sequence, upload.sha256, upload.size);
  }
  LedgerContents reread = ReadLedger(again);
  FUZZ_CHECK(reread.account == contents.account);
  FUZZ_CHECK(reread.outstanding == contents.outstanding);
  FUZZ_CHECK(reread.unanswered == contents.unanswered);
  FUZZ_CHECK(reread.before == contents.before);
  return 0;
}
