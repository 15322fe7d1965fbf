#pragma once

namespace brumo::WebAddresses
{
// Every web page the editor opens. We have no site of our own yet, so these live
// under the domain reserved for documentation.
inline constexpr const char* website = "https://example.com/";
inline constexpr const char* manual = "https://example.com/aurelo/manual";
inline constexpr const char* socialPage = "https://example.com/social";
} // namespace brumo::WebAddresses
