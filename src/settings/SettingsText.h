// The "key=value key=value" text of the settings file's lines after the folders (TargetQualities,
// ReadOptions, LookupOptions). Values hold no blanks.
#pragma once
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tonvera::settings {

// The pairs of text in order; a part without '=' has an empty value.
QList<std::pair<QString, QString>> keyValuePairs(const QString& text);

// value as a whole number within [low, high], else nullopt.
std::optional<int> numberIn(const QString& value, int low, int high);

} // namespace tonvera::settings
