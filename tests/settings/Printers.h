// Readable QString values in GoogleTest's failure messages.
#pragma once
#include "settings/LookupOptions.h"
#include "settings/ReadOptions.h"

#include <QString>
#include <ostream>

// GoogleTest calls a matching PrintTo in failure messages, so a QString shows as quoted text
// rather than raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tonvera::settings {
// Kept in the options' namespace so argument-dependent lookup finds it.
inline void PrintTo(const LookupOptions& o, std::ostream* os) { *os << o.toText().toStdString(); }
inline void PrintTo(const ReadOptions& o, std::ostream* os) { *os << o.toText().toStdString(); }
} // namespace tonvera::settings
