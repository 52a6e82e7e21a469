// How outputs are named and tagged, as the options window offers it and a run takes it: the name
// template, whether a file conversion keeps the sources' folder tree, and the ReplayGain tags. The
// settings file keeps them as its sixth line.
#pragma once
#include <QString>
#include <QStringList>

namespace tonvera::settings {

// "%track% %title%": "01 Song One" (convert/NameTemplate.h expands it), how ripped tracks are named when
// no template is chosen. File conversions have no default template: they keep their sources' names.
QString defaultNameTemplate();
// The templates the options offer: the default and "%albumartist%/%album%/%track% %title%".
const QStringList& offeredNameTemplates();

enum class ReplayGainMode { Off, Track, Album };

struct NamingOptions {
    QString nameTemplate;                           // the chosen template; empty when none is: file
                                                    // conversions then keep their sources' names
    bool keepTree = false;                          // a file conversion keeps its sources' folder tree
    ReplayGainMode replayGain = ReplayGainMode::Off;
    bool operator==(const NamingOptions&) const = default;

    // The template rips take: the chosen one, else defaultNameTemplate().
    QString ripNameTemplate() const;

    // "replaygain=off tree=off name=%track% %title%": the template is last and runs to the line's end,
    // blanks included. fromText reads what toText writes and takes a missing or unknown value as its
    // default; a line without "name=", or "name=" alone, chooses no template.
    QString toText() const;
    static NamingOptions fromText(const QString& text);
};

} // namespace tonvera::settings
