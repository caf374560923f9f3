#pragma once

namespace pelko {

// The program's version, fixed at build time; printed by --version and sent in the user agent.
inline constexpr const char* Version = "2020.10.01-5b64428-614";

}  // namespace pelko
