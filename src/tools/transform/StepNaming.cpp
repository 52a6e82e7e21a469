#include "tools/transform/StepNaming.h"

#include <algorithm>

namespace tonvera::transform {

InputName splitInputPath(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const QString title = path.mid(cut);
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    return {path.left(cut), dot <= 0 ? title : title.left(dot)};
}

QString outputFileName(const QString& base, const QString& stepName)
{
    return base + QLatin1Char('_') + stepName.toLower() + QStringLiteral(".wav");
}

namespace {
qint64 percentOf(int percent, qint64 length)
{
    // Round half away from zero, as the whole number nearest to percent * length / 100.
    const qint64 product = qint64(percent) * length;
    return product >= 0 ? (product + 50) / 100 : -((-product + 50) / 100);
}
} // namespace

Selection selectionFor(int startPercent, int endPercent, qint64 length)
{
    const qint64 start = percentOf(startPercent, length);
    return {start, percentOf(endPercent, length) - start};
}

} // namespace tonvera::transform
