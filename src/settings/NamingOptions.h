// How outputs are named and tagged, as the options window offers it and a run takes it: the name
// template, whether a file conversion keeps the sources' folder tree, and the ReplayGain tags. The
// settings file keeps them as its sixth line.
#pragma once
#include <QString>
#include <QStringList>

namespace tonvera::settings {

// "%track% %title%": "01 Song One" (convert/NameTemplate.h expands it).
QString defaultNameTemplate();
// The templates the options offer: the default and "%albumartist%/%album%/%track% %title%".
const QStringList& offeredNameTemplates();

enum class ReplayGainMode { Off, Track, Album };

struct NamingOptions {
    QString nameTemplate = defaultNameTemplate();   // empty: the sources' own names
    bool keepTree = false;                          // a file conversion keeps its sources' folder tree
    ReplayGainMode replayGain = ReplayGainMode::Off;
    bool operator==(const NamingOptions&) const = default;

    // "replaygain=off tree=off name=%track% %title%": the template is last and runs to the line's end,
    // blanks included. fromText reads what toText writes and takes a missing or unknown value as its
    // default; a line without "name=" keeps the default template, "name=" alone the sources' own names.
    QString toText() const;
    static NamingOptions fromText(const QString& text);
};

} // namespace tonvera::settings
