/*
 * Writes extraction results as JSON and decodes them again. WriteJsonMembers walks down from
 * fields to inner results to areas through small writers, with writeSequence handling every
 * optional list. Decoding mirrors this through one DecodeValue overload for each record. Both
 * directions list their keys separately, so a changed key has to be changed in both.
 */
#include "client/results/results_json.h"

#include "base/json_decode.h"

namespace pelko {

namespace {

// Writes a sequence, or null when it is absent.
template <class T, class WriteItem>
void writeSequence(JsonWriter& w, const std::optional<std::vector<T>>& items, WriteItem writeItem) {
  // Null and [] must stay distinct: a missing list is written as null, while an empty one falls
  // through to an array without items.
  if (!items) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const T& item : *items) writeItem(w, item);
  w.EndArray();
}

void writeArea(JsonWriter& w, const ResultArea& a) {
  w.BeginObject();
  w.Key("top");
  w.Number(a.Top);
  w.Key("left");
  w.Number(a.Left);
  w.Key("bottom");
  w.Number(a.Bottom);
  w.Key("right");
  w.Number(a.Right);
  w.Key("page_number");
  w.Int(a.PageNumber);
  w.EndObject();
}

// Takes the optional itself, so it serves both the single result of a field and the elements of
// its alternatives, where a null entry must keep its place in the list.
void writeInner(JsonWriter& w, const std::optional<InnerResult>& r) {
  if (!r) {
    w.Null();
    return;
  }
  w.BeginObject();
  w.Key("text");
  w.String(r->Text);
  w.Key("value");
  // A value missing from the answer is still a default json, which is null, so the key is written
  // either way. Objects inside it come out in sorted key order, because nlohmann::json stores them
  // sorted.
  w.Value(r->Value);
  w.Key("rejected");
  w.Bool(r->Rejected);
  w.Key("reject_reason");
  w.String(r->RejectReason);
  w.Key("proximity_score");
  w.Number(r->ProximityScore);
  w.Key("match_score");
  w.Number(r->MatchScore);
  w.Key("text_score");
  w.Number(r->TextScore);
  w.Key("areas");
  writeSequence(w, r->Areas, writeArea);
  w.EndObject();
}

void writeField(JsonWriter& w, const FieldResult& f) {
  w.BeginObject();
  w.Key("field_name");
  w.String(f.FieldName);
  w.Key("rejected");
  w.Bool(f.Rejected);
  w.Key("reject_reason");
  w.String(f.RejectReason);
  w.Key("result");
  writeInner(w, f.Result);
  // The key is "alternatives", not the field's own name; the decoder below reads the same key.
  w.Key("alternatives");
  writeSequence(w, f.AlternativeResults, writeInner);
  w.Key("tabular_results");
  w.Value(f.TabularResults);
  w.EndObject();
}

void writePage(JsonWriter& w, const ResultPage& p) {
  w.BeginObject();
  w.Key("page_number");
  w.Int(p.PageNumber);
  w.Key("width");
  w.Number(p.Width);
  w.Key("height");
  w.Number(p.Height);
  w.EndObject();
}

}  // namespace

// Opens and closes no outer object, so a caller can place members of its own before or after
// these.
void WriteJsonMembers(JsonWriter& w, const ExtractionResult& result) {
  w.Key("field_results");
  writeSequence(w, result.FieldResults, writeField);
  w.Key("document");
  // The document record is not optional. If the answer had none, this still writes an object, with
  // page_count 0 and pages null.
  w.BeginObject();
  w.Key("page_count");
  w.Int(result.Document.PageCount);
  w.Key("pages");
  writeSequence(w, result.Document.Pages, writePage);
  w.EndObject();
}

Result<ExtractionResult> DecodeExtractionResult(std::string_view body) {
  return DecodeFirstJsonValue<ExtractionResult>(body);
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, ResultArea& out) {
  return ObjectDecoder(v, field, "ResultArea")
      .Member("top", out.Top)
      .Member("left", out.Left)
      .Member("bottom", out.Bottom)
      .Member("right", out.Right)
      .Member("page_number", out.PageNumber)
      .err();
}

// Only "value" accepts any JSON type; a wrong type in another member, such as a number for "text",
// is an error.
Error DecodeValue(const nlohmann::json& v, std::string_view field, InnerResult& out) {
  return ObjectDecoder(v, field, "InnerResult")
      .Member("text", out.Text)
      .Member("value", out.Value)
      .Member("rejected", out.Rejected)
      .Member("reject_reason", out.RejectReason)
      .Member("proximity_score", out.ProximityScore)
      .Member("match_score", out.MatchScore)
      .Member("text_score", out.TextScore)
      .Member("areas", out.Areas)
      .err();
}

// A null or missing "result" leaves the optional empty, which the writer turns back into null.
Error DecodeValue(const nlohmann::json& v, std::string_view field, FieldResult& out) {
  return ObjectDecoder(v, field, "FieldResult")
      .Member("field_name", out.FieldName)
      .Member("rejected", out.Rejected)
      .Member("reject_reason", out.RejectReason)
      .Member("result", out.Result)
      .Member("alternatives", out.AlternativeResults)
      .Member("tabular_results", out.TabularResults)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, ResultPage& out) {
  return ObjectDecoder(v, field, "ResultPage")
      .Member("page_number", out.PageNumber)
      .Member("width", out.Width)
      .Member("height", out.Height)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, ResultDocument& out) {
  // The last argument is the type name used in error messages, so a mismatch here reads as type
  // Document, not ResultDocument.
  return ObjectDecoder(v, field, "Document")
      .Member("page_count", out.PageCount)
      .Member("pages", out.Pages)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, ExtractionResult& out) {
  return ObjectDecoder(v, field, "ExtractionResult")
      .Member("field_results", out.FieldResults)
      .Member("document", out.Document)
      .err();
}

}  // namespace pelko
