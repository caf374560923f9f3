/*
 * Turns one result held in a std::any into a JSON object on the caller's writer, with one function
 * per kind of result. Each casts before it makes any call on the writer, so a refusal cannot leave
 * a half-open object behind.
 */
#include "output/formatters/json_result_objects.h"

#include "client/results/results.h"
#include "client/results/results_json.h"
#include "output/formatters/file_name_forms.h"
#include "output/formatters/unexpected_type.h"

namespace pelko {

Error WriteClassificationObject(JsonWriter& json, const std::string& fileName,
                                const std::any& result) {
  // The pointer form of any_cast gives null instead of throwing, both for another type and for an
  // empty std::any.
  const auto* r = std::any_cast<ClassificationResult>(&result);
  if (r == nullptr) return ErrUnexpectedType(result);
  json.BeginObject();
  json.Key("filename");
  json.String(WithPlatformSeparators(fileName));
  json.Key("classification_results");
  json.BeginObject();
  json.Key("document_type");
  json.String(r->DocumentType);
  json.Key("is_confident");
  json.Bool(r->IsConfident);
  json.Key("relative_confidence");
  json.Number(r->RelativeConfidence);
  json.Key("document_type_scores");
  // A result without scores gets null here, not an empty array, so the key is present either way.
  if (r->DocumentTypeScores.empty()) {
    json.Null();
  } else {
    json.BeginArray();
    for (const DocumentTypeScore& score : r->DocumentTypeScores) {
      json.BeginObject();
      json.Key("document_type");
      json.String(score.DocumentType);
      json.Key("score");
      json.Number(score.Score);
      json.EndObject();
    }
    json.EndArray();
  }
  json.EndObject();
  json.EndObject();
  return Error();
}

Error WriteExtractionObject(JsonWriter& json, const std::string& fileName, const std::any& result) {
  const auto* r = std::any_cast<ExtractionResult>(&result);
  if (r == nullptr) return ErrUnexpectedType(result);
  json.BeginObject();
  json.Key("filename");
  json.String(WithPlatformSeparators(fileName));
  // Adds its members to the object already open, so it has to stay between BeginObject and
  // EndObject.
  WriteJsonMembers(json, *r);
  json.EndObject();
  return Error();
}

}  // namespace pelko
