#include "convert/TagCarrying.h"

#include "components/audioinfo/TagFile.h"

#include <QFile>

namespace tonvera::convert {

FileOutcome withSourceTags(FileOutcome outcome, const QString& source)
{
    if (outcome.status == FileOutcome::Failed)
        return outcome;
    QString why;
    bool audioIntact = true;
    if (audioinfo::carryTags(source, outcome.output, &why, &audioIntact))
        return outcome;
    if (audioIntact) {
        if (!outcome.warning.isEmpty())
            outcome.warning += QStringLiteral("; ");
        outcome.warning += QStringLiteral("the tags could not be carried over: %1").arg(why);
        return outcome;
    }
    QFile::remove(outcome.output);
    FileOutcome failed;
    failed.reason = QStringLiteral("cannot write the tags: %1").arg(why);
    return failed;
}

} // namespace tonvera::convert
