// The HTML page's only style sheet and script, and the Content-Security-Policy that
// allows exactly these two by their SHA-256 hashes. A page with a Variants section has
// kVariantStyle after kPageStyle in its one style sheet, and its own policy.
#pragma once

#include <string_view>

extern const std::string_view kPageStyle;
extern const std::string_view kPageScript;
extern const std::string_view kPagePolicy;
extern const std::string_view kVariantStyle;
extern const std::string_view kVariantPagePolicy;
