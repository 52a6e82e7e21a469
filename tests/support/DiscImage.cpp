#include "DiscImage.h"

#include "components/cdrom/Drive.h"

#include <QDir>
#include <QFile>
#include <QtMath>

namespace testtools {

QByteArray counterFrames(uint32_t first, uint32_t count)
{
    QByteArray bytes(qsizetype(count) * 2352, Qt::Uninitialized);
    uint32_t value = first * 1176;
    for (qsizetype i = 0; i < bytes.size(); i += 2, ++value) {
        bytes[i] = char(value & 0xFF);
        bytes[i + 1] = char((value >> 8) & 0xFF);
    }
    return bytes;
}

static QByteArray toneFrames(int track, uint32_t count)
{
    QByteArray bytes(qsizetype(count) * 2352, Qt::Uninitialized);
    for (qsizetype n = 0; n < qsizetype(count) * 588; ++n) {
        const auto s = qint16(16000 * std::sin(2 * M_PI * toneHz(track) * double(n) / 44100.0));
        for (int ch = 0; ch < 2; ++ch) {
            bytes[n * 4 + ch * 2] = char(s & 0xFF);
            bytes[n * 4 + ch * 2 + 1] = char((s >> 8) & 0xFF);
        }
    }
    return bytes;
}

QString writeCueBin(const QString& dir, const QString& name, const std::vector<uint32_t>& trackFrames,
                    FrameContent content)
{
    QFile bin(QDir(dir).filePath(name + ".bin"));
    QFile cue(QDir(dir).filePath(name + ".cue"));
    if (!bin.open(QIODevice::WriteOnly) || !cue.open(QIODevice::WriteOnly))
        return QString();
    QByteArray sheet = "FILE \"" + (name + ".bin").toUtf8() + "\" BINARY\n";
    uint32_t start = 0;
    for (size_t t = 0; t < trackFrames.size(); ++t) {
        bin.write(content == FrameContent::Counter ? counterFrames(start, trackFrames[t])
                                                   : toneFrames(int(t + 1), trackFrames[t]));
        sheet += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2:%3:%4\n")
                     .arg(t + 1, 2, 10, QChar('0'))
                     .arg(start / 4500, 2, 10, QChar('0'))
                     .arg(start / 75 % 60, 2, 10, QChar('0'))
                     .arg(start % 75, 2, 10, QChar('0'))
                     .toUtf8();
        start += trackFrames[t];
    }
    cue.write(sheet);
    return cue.fileName();
}

QByteArray wavData(const QByteArray& wav)
{
    const auto le32 = [&](qsizetype at) {
        return quint32(uchar(wav[at])) | quint32(uchar(wav[at + 1])) << 8 | quint32(uchar(wav[at + 2])) << 16
             | quint32(uchar(wav[at + 3])) << 24;
    };
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return {};
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const quint32 size = le32(at + 4);
        if (wav.mid(at, 4) == "data")
            return wav.mid(at + 8, qsizetype(size));
        at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

int useDiscImages(const QStringList& paths)
{
    qputenv("TONVERA_DISC_IMAGES", paths.join(':').toUtf8());   // for the programs the tests start
    tonvera::cdrom::chooseDiscImages(paths);
    const std::vector<tonvera::cdrom::DriveInfo> drives = tonvera::cdrom::listDrives();
    return int(drives.size()) - int(paths.size());
}

} // namespace testtools
