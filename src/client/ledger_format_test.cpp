/*
 * Pins the ledger's text byte for byte and checks what the reader makes of whole, contradictory,
 * cut and damaged ledgers. Some tests compare single lines with literal text, check digits
 * included; the table-driven ones build ledgers from the writer's own lines, mixed with
 * hand-written bad ones. The last two go through every cut position and a set of one-byte changes,
 * and share ExpectOnlyTrueIds: lines may be lost, but no outstanding id or account may appear that
 * was not written.
 */
#include "client/ledger_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace pelko {
namespace {

const LedgerAccount kAccount{"http://127.0.0.1:19131", "test-id"};

using Ids = std::vector<std::string>;

// The literals fix the stored format: a change to the hash, the encoding or the words fails here
// even when writer and reader still agree with each other.
TEST(LedgerFormat, LinesAreWordValueAndCheck) {
  EXPECT_EQ(LedgerHeader(kAccount),
            "endpoint http://127.0.0.1:19131 d7346f16\n"
            "client test-id 8ecb8390\n");
  EXPECT_EQ(LedgerCreatedLine("doc-1"), "created doc-1 1946c6c7\n");
  EXPECT_EQ(LedgerDeletedLine("doc-1"), "deleted doc-1 f7907042\n");
  EXPECT_EQ(LedgerCreatedLine("a b\n%"), "created a%20b%0A%25 cd67542f\n");
}

TEST(LedgerFormat, ReadsBackWhatWasWritten) {
  // These values need escaping: blanks, '%' and two bytes above '~', which are written %C3%A9.
  const LedgerAccount odd{"https://h.example/a b", "client id with blanks, % and \xC3\xA9"};
  // The length is given because the literal holds a zero byte, at which the constructor would
  // otherwise stop and keep only "id".
  const std::string oddId = std::string("id\0with\r\nbytes", 14);
  const struct Case {
    const char* name;
    std::string text;
    std::optional<LedgerAccount> account;
    Ids outstanding;
  } cases[] = {
      {"nothing", "", std::nullopt, {}},
      {"header only", LedgerHeader(kAccount), kAccount, {}},
      {"created and deleted",
       LedgerHeader(kAccount) + LedgerCreatedLine("a") + LedgerCreatedLine("b") +
           LedgerCreatedLine("c") + LedgerDeletedLine("b"),
       kAccount,
       {"a", "c"}},
      {"any bytes in values", LedgerHeader(odd) + LedgerCreatedLine(oddId), odd, {oddId}},
      {"deleted before created is ignored",
       LedgerHeader(kAccount) + LedgerDeletedLine("a") + LedgerCreatedLine("a"),
       kAccount,
       {"a"}},
      {"created twice is listed once",
       LedgerHeader(kAccount) + LedgerCreatedLine("a") + LedgerCreatedLine("a"),
       kAccount,
       {"a"}},
      {"created again after its deletion",
       LedgerHeader(kAccount) + LedgerCreatedLine("a") + LedgerDeletedLine("a") +
           LedgerCreatedLine("b") + LedgerCreatedLine("a"),
       kAccount,
       {"a", "b"}},
      {"header repeated with the same values",
       LedgerHeader(kAccount) + LedgerCreatedLine("a") + LedgerHeader(kAccount),
       kAccount,
       {"a"}},
      {"two client ids: nobody's",
       LedgerHeader(kAccount) + LedgerHeader({kAccount.endpoint, "other"}) + LedgerCreatedLine("a"),
       std::nullopt,
       {"a"}},
      {"no endpoint: nobody's",
       "client test-id 8ecb8390\n" + LedgerCreatedLine("a"),
       std::nullopt,
       {"a"}},
      {"the line cut short is ignored",
       LedgerHeader(kAccount) + LedgerCreatedLine("a") + "created doc-1 1946c6c7",
       kAccount,
       {"a"}},
      {"a line whose check fails is ignored",
       LedgerHeader(kAccount) + "created doc-2 1946c6c7\n" + LedgerCreatedLine("a"),
       kAccount,
       {"a"}},
      {"malformed lines are ignored",
       LedgerHeader(kAccount) +
           "created doc-1\n"
           "created  33ce9001\n"
           "\n"
           "created doc-1 1946C6C7\n"
           "created doc-1  1946c6c7\n"
           "created%20doc-1 b69de1e0\n"
           "created %4 14b22748\n"
           "created %G0 ff413ad3\n"
           "created\tdoc-1 1946c6c7\n"
           "renamed doc-1 9721ed29\n" +
           std::string(300, '\0') + "\n" + LedgerCreatedLine("a"),
       kAccount,
       {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LedgerContents got = ReadLedger(c.text);
    EXPECT_EQ(got.account, c.account);
    // Compared as vectors, so the order counts too: when a is deleted and created again after b,
    // the list is still a, b.
    EXPECT_EQ(got.outstanding, c.outstanding);
  }
}

const std::string kHashA(64, 'a');
const std::string kHashB = std::string(63, '0') + "b";

TEST(LedgerFormat, UploadAndBeforeLinesHaveManyValues) {
  // A list without ids is still a full line, with its check taken over the bare word.
  EXPECT_EQ(LedgerBeforeLine({}), "before 3845ff3e\n");
  EXPECT_EQ(LedgerBeforeLine({"d 1", "d2"}), "before d%201 d2 e9bcdbbc\n");
  EXPECT_EQ(LedgerUploadLine(7, kHashA, 1234), "upload 7 " + kHashA + " 1234 a5644b21\n");
  EXPECT_EQ(LedgerCreatedLine("doc-1", 7), "created doc-1 7 dd9f8cd6\n");
  EXPECT_EQ(LedgerUnmadeLine(7), "unmade 7 a87aa2e6\n");
}

TEST(LedgerFormat, UploadsAreAnsweredByTheirSequenceNumber) {
  const std::string head = LedgerHeader(kAccount);
  // `a` and `c` share hash and size and differ only in their number, so matching by content could
  // not tell which of them was answered.
  const LedgerUpload a{1, kHashA, 10}, b{2, kHashB, 0}, c{3, kHashA, 10};
  const std::string uploads = LedgerUploadLine(1, kHashA, 10) + LedgerUploadLine(2, kHashB, 0) +
                              LedgerUploadLine(3, kHashA, 10);
  // In the repeated-number case the first line stands: upload 1 keeps kHashA and 10 bytes, not
  // kHashB and 5. In the last case the uploads are refused for a short hash, upper-case digits and
  // a negative size, while the answers to upload 9, which has no line, change no upload and still
  // list y.
  const struct Case {
    const char* name;
    std::string text;
    std::vector<LedgerUpload> unanswered;
    Ids outstanding;
  } cases[] = {
      {"none answered", head + uploads, {a, b, c}, {}},
      {"created names its upload", head + uploads + LedgerCreatedLine("x", 2), {a, c}, {"x"}},
      {"unmade settles an upload", head + uploads + LedgerUnmadeLine(1), {b, c}, {}},
      {"created without a number settles none",
       head + uploads + LedgerCreatedLine("x"),
       {a, b, c},
       {"x"}},
      {"the same number twice is one upload",
       head + uploads + LedgerUploadLine(1, kHashB, 5),
       {a, b, c},
       {}},
      {"answer before its upload line", head + LedgerCreatedLine("x", 1) + uploads, {b, c}, {"x"}},
      {"bad uploads are ignored",
       head + LedgerUploadLine(4, "ABC", 1) + LedgerUploadLine(5, std::string(64, 'A'), 1) +
           LedgerUploadLine(6, kHashA, -1) + LedgerUnmadeLine(9) + LedgerCreatedLine("y", 9),
       {},
       {"y"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    LedgerContents got = ReadLedger(test.text);
    EXPECT_EQ(got.unanswered, test.unanswered);
    EXPECT_EQ(got.outstanding, test.outstanding);
  }
}

TEST(LedgerFormat, BeforeAndNamedIds) {
  LedgerContents none = ReadLedger(LedgerHeader(kAccount) + LedgerCreatedLine("x"));
  EXPECT_FALSE(none.before.has_value());
  // An empty list differs from a missing one: here the run is known to have begun with no
  // documents.
  LedgerContents empty = ReadLedger(LedgerHeader(kAccount) + LedgerBeforeLine({}));
  ASSERT_TRUE(empty.before.has_value());
  EXPECT_TRUE(empty.before->empty());
  LedgerContents some =
      ReadLedger(LedgerHeader(kAccount) + LedgerBeforeLine({"p", "q r"}) +
                 LedgerCreatedLine("x", 1) + LedgerDeletedLine("x") + LedgerDeletedLine("z"));
  ASSERT_TRUE(some.before.has_value());
  EXPECT_EQ(*some.before, (std::unordered_set<std::string>{"p", "q r"}));
  // z counts as named though only its deletion is in the ledger; the ids of the "before" line do
  // not count.
  EXPECT_EQ(some.named, (std::unordered_set<std::string>{"x", "z"}));
  EXPECT_TRUE(some.outstanding.empty());
  // A list whose check fails says nothing, so no document can be told to be the run's own.
  std::string damaged = LedgerHeader(kAccount) + LedgerBeforeLine({"p"});
  // The text ends in eight check digits and a line feed, so size - 3 is the seventh digit;
  // flipping its lowest bit always changes it.
  damaged[damaged.size() - 3] ^= 1;
  EXPECT_FALSE(ReadLedger(damaged).before.has_value());
}

// The outcomes that damage may have: a line is read as written or not at all.
void ExpectOnlyTrueIds(const LedgerContents& got, const std::set<std::string>& written) {
  // Damage to a header line may leave the account unknown, but must not give a different one.
  if (got.account) {
    EXPECT_EQ(*got.account, kAccount);
  }
  for (const std::string& id : got.outstanding) EXPECT_TRUE(written.count(id)) << id;
}

TEST(LedgerFormat, CutAtAnyByteReadsOnlyWholeLines) {
  const std::string text = LedgerHeader(kAccount) + LedgerBeforeLine({"p"}) +
                           LedgerUploadLine(1, kHashA, 5) + LedgerCreatedLine("doc-1", 1) +
                           LedgerCreatedLine("doc-22") + LedgerDeletedLine("doc-1") +
                           LedgerUploadLine(2, kHashB, 7) + LedgerCreatedLine("doc-333");
  // Both ends are included: cut 0 is an empty ledger and cut text.size() the whole text.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::string_view prefix = std::string_view(text).substr(0, cut);
    LedgerContents got = ReadLedger(prefix);
    // doc-1 belongs in the set although it is deleted later: a cut between its two lines leaves it
    // outstanding.
    ExpectOnlyTrueIds(got, {"doc-1", "doc-22", "doc-333"});
    // Every whole line is read: the ids are those of the lines before the last line feed.
    size_t whole = prefix.rfind('\n') + 1;
    // Before the first line feed rfind gives npos, and npos + 1 wraps to 0, so the comparison is
    // then with an empty ledger.
    LedgerContents lines = ReadLedger(text.substr(0, whole));
    EXPECT_EQ(got.outstanding, lines.outstanding);
    EXPECT_EQ(got.unanswered, lines.unanswered);
  }
  EXPECT_EQ(ReadLedger(text).outstanding, (Ids{"doc-22", "doc-333"}));
}

TEST(LedgerFormat, DamagedByteNeverGivesAnotherId) {
  const std::string text = LedgerHeader(kAccount) + LedgerCreatedLine("doc-1") +
                           LedgerCreatedLine("doc-22") + LedgerCreatedLine("doc-333");
  for (size_t at = 0; at < text.size(); ++at) {
    // A line feed put inside a line splits it, and overwriting one joins two lines; a blank moves
    // the borders between values, and '%' starts an escape that was not written.
    for (char damage : {'\0', '\n', ' ', 'x', '1', '%', '\xff'}) {
      if (text[at] == damage) continue;
      std::string damaged = text;
      damaged[at] = damage;
      SCOPED_TRACE("byte " + std::to_string(at) + " becomes " + std::to_string(damage));
      ExpectOnlyTrueIds(ReadLedger(damaged), {"doc-1", "doc-22", "doc-333"});
    }
  }
}

}  // namespace
}  // namespace pelko
