#pragma once

#include <nlohmann/json.hpp>

#include "account.h"
#include "answer.h"

namespace pelko::emulator {

// POST /_control/preload: adds {"documents": [{"id"?, "content", "count"?}], "classifiers",
// "extractors", "read_profiles"} to `account`, taking its lock. Documents ignore the slot limit;
// resources whose names are taken are left as they are. Answers {"documents": [ids]}, or a 400
// or 409 with the reason, and then changes nothing.
Answer Preload(Account& account, const nlohmann::json& preload);

}  // namespace pelko::emulator
