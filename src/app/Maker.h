// The maker's addresses shown by the about window.
#pragma once

namespace tonvera::app::maker {
inline constexpr const char* WebSite = "https://tonvera.org";
inline constexpr const char* SupportMail = "support@tonvera.org";
} // namespace tonvera::app::maker
