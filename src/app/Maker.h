// The maker's addresses shown by the about window and the missing-components window.
#pragma once

namespace tonvera::app::maker {
inline constexpr const char* WebSite = "https://tonvera.org";
inline constexpr const char* SupportMail = "support@tonvera.org";
inline constexpr const char* TroubleshootingPage = "https://tonvera.org/troubleshooting.html";
} // namespace tonvera::app::maker
