/*
 * Converts redaction records to and from JSON. Writing is one pass that spells out every key in a
 * fixed order, while reading starts at the first JSON value and works inwards through the
 * DecodeValue overloads, one for each record. The keys are written out separately in both
 * directions, so renaming one means changing the writer and the matching decoder together.
 */
#include "client/request/redaction_json.h"

#include "base/json_decode.h"
#include "base/json_writer.h"

namespace pelko {

std::string RedactionRequestJson(const RedactedPdfRequest& request) {
  JsonWriter w(false);
  w.BeginObject();
  w.Key("marks");
  // An absent sequence becomes null and a present but empty one becomes [], so an extraction
  // answer keeps that difference when it is sent back.
  if (request.Marks) {
    w.BeginArray();
    for (const RedactionMark& m : *request.Marks) {
      w.BeginObject();
      w.Key("area");
      w.BeginObject();
      w.Key("top");
      // Writing through double would turn a float 0.1 into 0.10000000149011612; Float32 keeps it
      // 0.1.
      w.Float32(m.Area.Top);
      w.Key("left");
      w.Float32(m.Area.Left);
      w.Key("bottom");
      w.Float32(m.Area.Bottom);
      w.Key("right");
      w.Float32(m.Area.Right);
      w.Key("page_number");
      w.Float32(m.Area.PageNumber);
      w.EndObject();
      w.EndObject();
    }
    w.EndArray();
  } else {
    w.Null();
  }
  w.Key("apply_marks");
  w.Bool(request.ApplyMarks);
  w.Key("bookmarks");
  if (request.Bookmarks) {
    w.BeginArray();
    for (const RedactionBookmark& b : *request.Bookmarks) {
      w.BeginObject();
      w.Key("text");
      w.String(b.Text);
      w.Key("page_number");
      // A bookmark's page number is an integer, unlike the float page number of an area, so 2.5 is
      // rejected here when decoding.
      w.Int(b.PageNumber);
      w.EndObject();
    }
    w.EndArray();
  } else {
    w.Null();
  }
  w.EndObject();
  return w.Take();
}

Result<ExtractForRedactionResult> DecodeExtractForRedactionResult(std::string_view body) {
  return DecodeFirstJsonValue<ExtractForRedactionResult>(body);
}

// Members missing from the JSON leave the record's defaults, so an area without "bottom" keeps 0.
Error DecodeValue(const nlohmann::json& v, std::string_view field, RedactionArea& out) {
  return ObjectDecoder(v, field, "RedactionArea")
      .Member("top", out.Top)
      .Member("left", out.Left)
      .Member("bottom", out.Bottom)
      .Member("right", out.Right)
      .Member("page_number", out.PageNumber)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, RedactionMark& out) {
  return ObjectDecoder(v, field, "RedactionMark").Member("area", out.Area).err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, RedactionBookmark& out) {
  return ObjectDecoder(v, field, "RedactionBookmark")
      .Member("text", out.Text)
      .Member("page_number", out.PageNumber)
      .err();
}

Error DecodeValue(const nlohmann::json& v, std::string_view field, RedactedPdfRequest& out) {
  return ObjectDecoder(v, field, "RedactedPdfRequest")
      .Member("marks", out.Marks)
      .Member("apply_marks", out.ApplyMarks)
      .Member("bookmarks", out.Bookmarks)
      .err();
}

}  // namespace pelko
