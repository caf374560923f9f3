/*
 * Checks the temporary-document operations against a fake that plays every document role and logs
 * its calls. A test sets the fake's fields to choose results and failures, runs CreateDocumentFor,
 * GetFreeDocSlots or one of the NewFile operations, and then compares the returned value or error
 * and, where order matters, the whole call log. The log shows that an uploaded document is deleted
 * after success, error and exception alike, and which context each call ran under. Errors are
 * compared with SameAs, so an operation must hand back the very error it got.
 */
#include "client/file_operations.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <variant>

namespace pelko {
namespace {

std::shared_ptr<ReadCloser> bytes(std::string s) {
  return std::make_shared<BytesReader>(std::move(s));
}

// A result stream that remembers being closed.
class closeRecorder : public ReadCloser {
 public:
  // Reading is left to a BytesReader; this class adds just the closed flag.
  explicit closeRecorder(std::string s) : r_(std::move(s)) {}
  Result<size_t> Read(char* buf, size_t n) override { return r_.Read(buf, n); }
  Error Close() override {
    closed = true;
    return Error();
  }
  // Public, so a test can look at it through fakeDocuments::readResult while the operation's
  // caller holds the stream, possibly inside a wrapper.
  bool closed = false;

 private:
  BytesReader r_;
};

// Every document role, recording each call as "Operation id" (with " canceled" when the context
// it got was cancelled) and failing the operations named in `failures`.
class fakeDocuments : public DocumentCreator,
                      public DocumentDeleterGetter,
                      public DocumentClassifier,
                      public DocumentExtractor,
                      public DocumentRedactor,
                      public DocumentReader {
 public:
  Result<Document> Create(const Context& ctx, std::shared_ptr<ReadCloser> file) override {
    // Reads the upload to its end, so the log entry carries the file's content: bytes("file")
    // gives "Create file". Like the other roles, it records before looking up a failure, so a
    // failing call still shows in the log.
    record("Create", ctx, ReadAll(*file).value());
    if (Error e = failure("Create")) return e;
    return Document{createdId, 3, "sha", "pdf"};
  }
  Error Delete(const Context& ctx, const std::string& id) override {
    record("Delete", ctx, id);
    return failure("Delete");
  }
  Result<DocumentList> GetAll(const Context& ctx) override {
    record("GetAll", ctx, "");
    if (Error e = failure("GetAll")) return e;
    // A copy, so the caller cannot change what the fake has stored.
    return DocumentList(stored);
  }
  Result<ClassificationResult> Classify(const Context& ctx, const std::string& id,
                                        const std::string& name,
                                        const ReadProfileArgs& profile) override {
    // Id, classifier name and profile name joined by spaces. With an empty profile name the entry
    // keeps a trailing space, as in "Extract d1 ex ", and the expected logs must spell it out.
    record("Classify", ctx, id + " " + name + " " + profile.ProfileName);
    if (Error e = failure("Classify")) return e;
    return ClassificationResult{"Invoice", true, 1.5, {}};
  }
  Result<ExtractionResult> Extract(const Context& ctx, const std::string& id,
                                   const std::string& name,
                                   const ReadProfileArgs& profile) override {
    record("Extract", ctx, id + " " + name + " " + profile.ProfileName);
    // Comes before the failure lookup, so the exception wins when both are set.
    if (throwInExtract) throw std::runtime_error("boom");
    if (Error e = failure("Extract")) return e;
    ExtractionResult r;
    // A recognisable value that ResultsAreHandedBack looks for in the operation's result.
    r.Document.PageCount = 7;
    return r;
  }
  Result<ExtractForRedactionResult> ExtractForRedaction(const Context& ctx, const std::string& id,
                                                        const std::string& name,
                                                        const ReadProfileArgs& profile) override {
    record("ExtractForRedaction", ctx, id + " " + name + " " + profile.ProfileName);
    if (Error e = failure("ExtractForRedaction")) return e;
    return marks;
  }
  Result<std::shared_ptr<ReadCloser>> Redact(const Context& ctx, const std::string& id,
                                             const RedactedPdfRequest& request) override {
    record("Redact", ctx, id);
    // Kept so that a test can compare what reached the redactor with the marks the extraction
    // returned.
    redactRequest = request;
    if (Error e = failure("Redact")) return e;
    return bytes("%PDF redacted");
  }
  Error Read(const Context& ctx, const std::string& id, const ReadProfileArgs& profile) override {
    record("Read", ctx, id + " " + profile.ProfileName);
    return failure("Read");
  }
  Result<std::shared_ptr<ReadCloser>> ReadResult(const Context& ctx, const std::string& id,
                                                 ReadMode mode,
                                                 const ReadProfileArgs& profile) override {
    // The mode is logged as its number, so ReadKldoc appears as 2 in the expected logs.
    record("ReadResult", ctx,
           id + " " + std::to_string(static_cast<int>(mode)) + " " + profile.ProfileName);
    if (Error e = failure("ReadResult")) return e;
    // Shares the fake's own stream and makes no copy, so tests can compare addresses and see
    // whether it was closed.
    return std::shared_ptr<ReadCloser>(readResult);
  }

  // What Create reports as the document's id; set to empty to test the case where no deletion
  // follows.
  std::string createdId = "d1";
  // Keyed by the bare operation name, such as "ReadResult", without the id that the log entries
  // carry.
  std::map<std::string, Error> failures;
  bool throwInExtract = false;
  DocumentList stored;
  ExtractForRedactionResult marks;
  RedactedPdfRequest redactRequest;
  std::shared_ptr<closeRecorder> readResult = std::make_shared<closeRecorder>("abc");
  // Tests may append their own entries, to place an event among the service calls.
  std::vector<std::string> calls;

 private:
  // An empty detail adds no space, so GetAll is logged as plain "GetAll". A cancelled context adds
  // its mark at the very end, after the detail.
  void record(const std::string& op, const Context& ctx, const std::string& detail) {
    calls.push_back(op + (detail.empty() ? "" : " " + detail) +
                    (ctx.IsCanceled() ? " canceled" : ""));
  }
  // An operation that is not listed gets an empty Error, which means success.
  Error failure(const std::string& op) {
    auto it = failures.find(op);
    return it == failures.end() ? Error() : it->second;
  }
};

using Calls = std::vector<std::string>;

// A single-file operation's result as the kind its command gives; another kind throws, failing
// the test.
template <class T>
Result<T> AsResult(Result<ProcessingResult> r) {
  if (!r.ok()) return r.error();
  // std::get throws std::bad_variant_access when the variant holds another type.
  return std::get<T>(std::move(*r));
}

// Runs the same steps with a succeeding and a failing operation; the log must be identical in
// both, and the operation's error must come back as it was.
TEST(CreateDocumentFor, DeletesAfterSuccessAndAfterError) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    fakeDocuments docs;
    Error opErr = Error::New("operation failed");
    std::string seen;
    Error err =
        CreateDocumentFor(Context::Background(), bytes("file"), docs, docs, [&](const Document& d) {
          seen = d.Id;
          // Logged in the fake's own list, which proves that the operation runs between upload and
          // deletion.
          docs.calls.push_back("operation");
          return fail ? opErr : Error();
        });
    EXPECT_EQ(seen, "d1");
    EXPECT_TRUE(err.SameAs(fail ? opErr : Error()));
    EXPECT_EQ(docs.calls, (Calls{"Create file", "operation", "Delete d1"}));
  }
}

// The deletion is done by a destructor during stack unwinding, so the exception still reaches the
// caller and the log still ends with the deletion.
TEST(CreateDocumentFor, DeletesWhenTheOperationThrows) {
  fakeDocuments docs;
  EXPECT_THROW(
      (void)CreateDocumentFor(Context::Background(), bytes("file"), docs, docs,
                              [&](const Document&) -> Error { throw std::runtime_error("x"); }),
      std::runtime_error);
  EXPECT_EQ(docs.calls, (Calls{"Create file", "Delete d1"}));
}

// Without a document there is nothing to work on or delete, so the log stops at the upload.
TEST(CreateDocumentFor, FailedUploadRunsNothingElse) {
  fakeDocuments docs;
  Error uploadErr = Error::New("upload failed");
  docs.failures["Create"] = uploadErr;
  bool ran = false;
  Error err =
      CreateDocumentFor(Context::Background(), bytes("file"), docs, docs, [&](const Document&) {
        ran = true;
        return Error();
      });
  EXPECT_TRUE(err.SameAs(uploadErr));
  EXPECT_FALSE(ran);
  EXPECT_EQ(docs.calls, (Calls{"Create file"}));
}

// The operation still runs and succeeds, but a deletion without an id would address no document,
// so it is skipped.
TEST(CreateDocumentFor, EmptyIdIsNotDeleted) {
  fakeDocuments docs;
  docs.createdId = "";
  Error err = CreateDocumentFor(Context::Background(), bytes("file"), docs, docs,
                                [&](const Document&) { return Error(); });
  EXPECT_TRUE(err.ok());
  EXPECT_EQ(docs.calls, (Calls{"Create file"}));
}

// Goes through a whole file operation, to show that the classification survives although the
// deletion after it reports an error.
TEST(CreateDocumentFor, FailedDeletionLeavesTheResult) {
  auto docs = std::make_shared<fakeDocuments>();
  docs->failures["Delete"] = Error::New("delete failed");
  Result<ClassificationResult> r = AsResult<ClassificationResult>(NewFileClassifier(
      AllRolesOf(docs), "cl", ReadProfileArgs{})(Context::Background(), bytes("file")));
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->DocumentType, "Invoice");
}

TEST(FileOperations, InterruptedRunStillUploadsAndDeletes) {
  auto docs = std::make_shared<fakeDocuments>();
  // The fake does not react to a cancelled context by itself, so the error a real call would give
  // is set by hand.
  docs->failures["Extract"] = ErrCanceled();
  Context ctx = Context::WithCancel();
  ctx.Cancel();
  Result<ExtractionResult> r = AsResult<ExtractionResult>(
      NewFileExtractor(AllRolesOf(docs), "ex", ReadProfileArgs{})(ctx, bytes("file")));
  EXPECT_TRUE(r.error().SameAs(ErrCanceled()));
  // The operation's context is cancelled from the start, yet the upload and the deletion carry no
  // mark, because AllRolesOf gives them a background context. The two spaces before "canceled"
  // come from the empty profile name followed by the mark's own space.
  EXPECT_EQ(docs->calls, (Calls{"Create file", "Extract d1 ex  canceled", "Delete d1"}));
}

// The reverse of the interrupted run: here the document context is cancelled and the operation's
// is not, so the marks appear on the upload and the deletion and are absent from the extraction.
// The fake goes on regardless, which lets all three calls be seen.
TEST(FileOperations, UploadAndDeletionRunUnderTheDocumentContext) {
  auto docs = std::make_shared<fakeDocuments>();
  DocumentRoles roles = AllRolesOf(docs);
  roles.documentCtx = Context::WithCancel();
  roles.documentCtx.Cancel();  // the grace after a stop is over
  (void)NewFileExtractor(roles, "ex", ReadProfileArgs{})(Context::Background(), bytes("file"));
  EXPECT_EQ(docs->calls, (Calls{"Create file canceled", "Extract d1 ex ", "Delete d1 canceled"}));
}

// The same guarantee as for CreateDocumentFor, now with the exception passing through the layers
// of a complete file operation. Checking the last entry is enough, since the deletion must come
// last.
TEST(FileOperations, ExtractionThrowingStillDeletes) {
  auto docs = std::make_shared<fakeDocuments>();
  docs->throwInExtract = true;
  EXPECT_THROW(
      (void)AsResult<ExtractionResult>(NewFileExtractor(AllRolesOf(docs), "ex", ReadProfileArgs{})(
          Context::Background(), bytes("file"))),
      std::runtime_error);
  EXPECT_EQ(docs->calls.back(), "Delete d1");
}

// Runs one of the four operations and reports its error.
using Runner = Error (*)(const std::shared_ptr<fakeDocuments>&);

// This runner and the three below it use a non-empty profile name, so the expected logs show that
// the profile reaches each service call that takes one.
Error runClassify(const std::shared_ptr<fakeDocuments>& d) {
  return AsResult<ClassificationResult>(
             NewFileClassifier(AllRolesOf(d), "cl", ReadProfileArgs{true, "p"})(
                 Context::Background(), bytes("f")))
      .error();
}
Error runExtract(const std::shared_ptr<fakeDocuments>& d) {
  return AsResult<ExtractionResult>(
             NewFileExtractor(AllRolesOf(d), "ex", ReadProfileArgs{true, "p"})(
                 Context::Background(), bytes("f")))
      .error();
}
// A binary mode is used here; the byte-order mark of text results has its own test.
Error runRead(const std::shared_ptr<fakeDocuments>& d) {
  return AsResult<std::shared_ptr<ReadCloser>>(
             NewFileReader(AllRolesOf(d), ReadMode::ReadKldoc, ReadProfileArgs{true, "p"})(
                 Context::Background(), bytes("f")))
      .error();
}
Error runRedact(const std::shared_ptr<fakeDocuments>& d) {
  return AsResult<std::shared_ptr<ReadCloser>>(
             NewFileRedactor(AllRolesOf(d), "ex", ReadProfileArgs{true, "p"})(Context::Background(),
                                                                              bytes("f")))
      .error();
}

// Pins the exact service calls of the four operations, once without a failure and once for each
// service call that can fail between upload and deletion.
TEST(FileOperations, RequestOrderOnSuccessAndFailure) {
  struct Case {
    const char* name;
    Runner run;
    const char* failing;  // null: nothing fails
    Calls want;
  };
  // A failing call ends the sequence but not the clean-up. When Read fails, for example,
  // ReadResult is missing from the log, while "Delete d1" still closes it; when ReadResult itself
  // fails, both reads are there.
  const Case cases[] = {
      {"classify", runClassify, nullptr, {"Create f", "Classify d1 cl p", "Delete d1"}},
      {"classify fails", runClassify, "Classify", {"Create f", "Classify d1 cl p", "Delete d1"}},
      {"extract", runExtract, nullptr, {"Create f", "Extract d1 ex p", "Delete d1"}},
      {"extract fails", runExtract, "Extract", {"Create f", "Extract d1 ex p", "Delete d1"}},
      {"read", runRead, nullptr, {"Create f", "Read d1 p", "ReadResult d1 2 p", "Delete d1"}},
      {"read fails", runRead, "Read", {"Create f", "Read d1 p", "Delete d1"}},
      {"read result fails",
       runRead,
       "ReadResult",
       {"Create f", "Read d1 p", "ReadResult d1 2 p", "Delete d1"}},
      {"redact",
       runRedact,
       nullptr,
       {"Create f", "ExtractForRedaction d1 ex p", "Redact d1", "Delete d1"}},
      {"redaction extraction fails",
       runRedact,
       "ExtractForRedaction",
       {"Create f", "ExtractForRedaction d1 ex p", "Delete d1"}},
      {"redact fails",
       runRedact,
       "Redact",
       {"Create f", "ExtractForRedaction d1 ex p", "Redact d1", "Delete d1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case, so neither calls nor failures carry over.
    auto docs = std::make_shared<fakeDocuments>();
    Error serviceErr = Error::New("service error");
    // The error is stored under the failing operation's name and must come back as the same error,
    // not a wrapped one.
    if (c.failing) docs->failures[c.failing] = serviceErr;
    Error err = c.run(docs);
    EXPECT_TRUE(err.SameAs(c.failing ? serviceErr : Error())) << err.Text();
    EXPECT_EQ(docs->calls, c.want);
  }
}

TEST(FileOperations, ResultsAreHandedBack) {
  auto docs = std::make_shared<fakeDocuments>();
  Result<ExtractionResult> e = AsResult<ExtractionResult>(
      NewFileExtractor(AllRolesOf(docs), "ex", {})(Context::Background(), bytes("f")));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->Document.PageCount, 7);

  // Fills both optional lists and the flag, so that a field lost between the extraction for
  // redaction and the redactor would be noticed below.
  docs->marks.Marks.emplace().push_back(RedactionMark{RedactionArea{1, 2, 3, 4, 2}});
  docs->marks.ApplyMarks = true;
  docs->marks.Bookmarks.emplace().push_back(RedactionBookmark{"b", 2});
  Result<std::shared_ptr<ReadCloser>> pdf = AsResult<std::shared_ptr<ReadCloser>>(
      NewFileRedactor(AllRolesOf(docs), "ex", {})(Context::Background(), bytes("f")));
  ASSERT_TRUE(pdf.ok());
  EXPECT_EQ(ReadAll(**pdf).value(), "%PDF redacted");
  // Must hold before the optional is dereferenced in the next check, hence ASSERT and not EXPECT.
  ASSERT_TRUE(docs->redactRequest.Marks.has_value());
  EXPECT_EQ((*docs->redactRequest.Marks)[0].Area.PageNumber, 2.0f);
  EXPECT_TRUE(docs->redactRequest.ApplyMarks);
  EXPECT_EQ((*docs->redactRequest.Bookmarks)[0].Text, "b");
}

// The fake's stream was not made by the operation's spool place, so the mark has to come from the
// wrapper around the stream. The spool file that starts with the mark is not exercised here.
TEST(FileReader, TextBeginsWithByteOrderMarkAndClosesTheResult) {
  auto docs = std::make_shared<fakeDocuments>();
  Result<std::shared_ptr<ReadCloser>> text = AsResult<std::shared_ptr<ReadCloser>>(
      NewFileReader(AllRolesOf(docs), ReadMode::ReadText, {})(Context::Background(), bytes("f")));
  ASSERT_TRUE(text.ok());
  // Read one byte at a time, so the mark is also served in pieces.
  std::string got;
  char c;
  for (;;) {
    // The first three reads give one byte of the mark each, the next three give a, b and c, and
    // the seventh returns 0, which ends the loop.
    Result<size_t> n = (*text)->Read(&c, 1);
    ASSERT_TRUE(n.ok());
    if (*n == 0) break;
    got += c;
  }
  // The literal is split on purpose: a hex escape takes in every hex digit that follows, so
  // "\xBFabc" would be read as one oversized escape.
  EXPECT_EQ(got,
            "\xEF\xBB\xBF"
            "abc");
  // The operation leaves the stream open for its receiver; closing the wrapper must then close the
  // stream inside it.
  EXPECT_FALSE(docs->readResult->closed);
  EXPECT_TRUE((*text)->Close().ok());
  EXPECT_TRUE(docs->readResult->closed);
}

TEST(FileReader, BinaryResultsAreHandedBackAsTheyCame) {
  for (ReadMode mode : {ReadMode::ReadPDF, ReadMode::ReadKldoc}) {
    auto docs = std::make_shared<fakeDocuments>();
    Result<std::shared_ptr<ReadCloser>> r = AsResult<std::shared_ptr<ReadCloser>>(
        NewFileReader(AllRolesOf(docs), mode, {})(Context::Background(), bytes("f")));
    ASSERT_TRUE(r.ok());
    // Comparing addresses proves that no wrapper was put around a binary result, to which a
    // leading mark would add foreign bytes.
    EXPECT_EQ(r->get(), docs->readResult.get());
  }
}

TEST(GetFreeDocSlots, CountsAgainstTheTotal) {
  struct Case {
    size_t stored;
    int free;
    bool full;
  };
  // With a total of 30, 29 stored documents leave 1 slot. 30 leave 0, which already counts as
  // full, and 31 give -1, so the count is not clamped at zero.
  const Case cases[] = {{0, 30, false}, {29, 1, false}, {30, 0, true}, {31, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    fakeDocuments docs;
    // Default documents are enough, since just the size of the list enters the result.
    docs.stored.resize(c.stored);
    Result<int> free = GetFreeDocSlots(Context::Background(), docs, TotalDocumentSlots);
    // Checks for a value and not for success, because a full account returns the count and
    // ErrDocSlotsFull() together.
    ASSERT_TRUE(free.has_value());
    EXPECT_EQ(*free, c.free);
    EXPECT_TRUE(free.error().SameAs(c.full ? ErrDocSlotsFull() : Error()));
  }
  EXPECT_EQ(ErrDocSlotsFull().Text(), "all document slots are full");
}

// When the listing fails, the count is 0 and the error tells this apart from a full account, whose
// count can be 0 as well.
TEST(GetFreeDocSlots, ListingErrorComesBackUnchanged) {
  fakeDocuments docs;
  Error listErr = Error::New("list failed");
  docs.failures["GetAll"] = listErr;
  Result<int> free = GetFreeDocSlots(Context::Background(), docs, TotalDocumentSlots);
  EXPECT_TRUE(free.error().SameAs(listErr));
  EXPECT_EQ(*free, 0);
}

}  // namespace
}  // namespace pelko
