/*
 * Writes the members of one result through a JsonWriter that the caller has set up, with the file
 * name first and in the platform's separators. The calls must nest properly: each value follows
 * its key, and each object or array is closed before the next member of its parent.
 */
#include "output/formatters/json_result_objects.h"

#include "client/results/results_json.h"
#include "output/formatters/file_name_forms.h"

namespace pelko {

void WriteClassificationObject(JsonWriter& json, const std::string& fileName,
                               const ClassificationResult& result) {
  json.BeginObject();
  json.Key("filename");
  json.String(WithPlatformSeparators(fileName));
  json.Key("classification_results");
  json.BeginObject();
  json.Key("document_type");
  json.String(result.DocumentType);
  json.Key("is_confident");
  json.Bool(result.IsConfident);
  json.Key("relative_confidence");
  json.Number(result.RelativeConfidence);
  json.Key("document_type_scores");
  // No scores are written as null and not as [], so a reader must accept both null and an array
  // here.
  if (result.DocumentTypeScores.empty()) {
    json.Null();
  } else {
    json.BeginArray();
    for (const DocumentTypeScore& score : result.DocumentTypeScores) {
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
}

void WriteExtractionObject(JsonWriter& json, const std::string& fileName,
                           const ExtractionResult& result) {
  json.BeginObject();
  json.Key("filename");
  json.String(WithPlatformSeparators(fileName));
  // Adds its members to the object already open, which puts them beside "filename" instead of in a
  // nested object.
  WriteJsonMembers(json, result);
  json.EndObject();
}

}  // namespace pelko
