#include "settings/EncoderOptions.h"

#include <QRegularExpression>
#include <cmath>

namespace tonvera::settings {

const QStringList& qualityEntries()
{
    static const QStringList entries{"Low", "Normal", "High", "Voice", "Phone",
                                     "Radio", "Tape", "Hifi", "CD", "Studio"};
    return entries;
}

const QStringList& bitrateEntries()
{
    static const QStringList entries{"32", "40", "48", "56", "64", "80", "96",
                                     "112", "128", "160", "192", "224", "256", "320"};
    return entries;
}

EncoderValues EncoderValues::startValues()
{
    EncoderValues v;
    v.qualityIndex = 1;
    v.bitrateText = bitrateEntries().at(9);
    return v;
}

int EncoderValues::bitrateKbps() const
{
    static const QRegularExpression leadingNumber(QStringLiteral(R"(^\s*([+-]?(\d+(\.\d*)?|\.\d+)))"));
    const QRegularExpressionMatch m = leadingNumber.match(bitrateText);
    if (!m.hasMatch())
        return 0;
    const double value = m.captured(1).toDouble();
    if (!(std::abs(value) < 1e9))
        return 0;
    return int(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

bool EncoderValues::hasListedBitrate() const { return bitrateEntries().contains(QString::number(bitrateKbps())); }

} // namespace tonvera::settings
