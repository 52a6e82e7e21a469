// Where converted files go, and under which names.
//
// Contract: an output never replaces an existing file. The name is the source's file name without
// its extension plus the target's extension ("song.wma" -> "song.mp3"); when that path is taken — by
// the user's own file, by an earlier output of the same run, or by the source itself — the first free
// of "song (2).mp3", "song (3).mp3"... is used. A name cannot leave the output folder: path separators
// become "_", and a name that is empty or only dots becomes underscores ("Unknown" when empty).
#pragma once
#include <QMutex>
#include <QString>

namespace tonvera::convert {

// A row's text made safe as one file name inside the output folder.
QString safeFileStem(const QString& name);

// Makes sure the output folder exists: creates its last level when missing. False, with why set
// ("cannot create folder ...: reason"), when it cannot be created or is not a folder.
bool createOutputFolder(const QString& folder, QString* why);

// Hands out output paths in one folder. reserve() creates the file empty and exclusively, so a path
// handed out is taken for the rest of the run, also for other threads and processes. Thread-safe.
class OutputNamer {
public:
    explicit OutputNamer(const QString& folder);
    // fileName: the source's file name (no folder); extension: ".mp3"... Empty, with why set, on failure.
    QString reserve(const QString& fileName, const QString& extension, QString* why);

private:
    QString m_prefix;
    QMutex m_mutex;
};

} // namespace tonvera::convert
