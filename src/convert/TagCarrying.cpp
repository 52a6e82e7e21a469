#include "convert/TagCarrying.h"

#include "components/audioinfo/TagFile.h"

#include <QFile>

namespace tonvera::convert {

FileOutcome withSourceTags(FileOutcome outcome, const QString& source)
{
    if (outcome.status == FileOutcome::Failed)
        return outcome;
    QString why;
    if (audioinfo::carryTags(source, outcome.output, &why))
        return outcome;
    QFile::remove(outcome.output);
    FileOutcome failed;
    failed.reason = QStringLiteral("cannot write the tags: %1").arg(why);
    return failed;
}

} // namespace tonvera::convert
