// The closing words of a run (a conversion, a CD extraction) as its window shows them once the run has
// ended: what was written, what failed and why, and how long it took.
#pragma once
#include <QString>
#include <QStringList>

namespace tonvera {

struct RunSummary {
    QStringList written;      // the files written, in order
    QStringList failures;     // one "what: why" line each
    bool stopped = false;     // a Cancel ended the run
    qint64 elapsedMs = 0;     // from the start of the run to its end
    QString folder;           // where the files went; empty: not said
};

// "0:07", "12:05", "1:02:03": hours only when there are any.
QString elapsedText(qint64 milliseconds);

// "3 files written in 0:12." (or "Stopped after 0:05: 1 file written."), then "Folder: ..." when files
// were written into a known folder, then "1 failed:" and the failure lines.
QString summaryText(const RunSummary& summary);

} // namespace tonvera
