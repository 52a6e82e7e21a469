#include "cd/CueSheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tonvera::cd {

namespace {

// "mm:ss:ff", as cue sheets write positions.
QString cueTime(uint32_t frames)
{
    return QStringLiteral("%1:%2:%3")
        .arg(frames / 4500, 2, 10, QLatin1Char('0'))
        .arg(frames / 75 % 60, 2, 10, QLatin1Char('0'))
        .arg(frames % 75, 2, 10, QLatin1Char('0'));
}

QString quoted(QString text) { return QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1Char('\'')) + QLatin1Char('"'); }

} // namespace

QByteArray cueSheetText(const CdRunReport& report, const std::vector<cdrom::Track>& tracks, const cdrom::DiscText& disc)
{
    QStringList lines;
    lines << QStringLiteral("REM DISCID %1").arg(discid::hex8(report.accurateRipIds.cddb).toUpper())
          << QStringLiteral("REM COMMENT \"Tonvera %1\"").arg(QStringLiteral(TONVERA_VERSION));
    for (const cdrom::Track& t : tracks)
        lines << QStringLiteral("REM TONVERA TOC %1 %2 %3").arg(t.number).arg(t.start).arg(t.isAudio ? "audio" : "data");
    if (!tracks.empty())
        lines << QStringLiteral("REM TONVERA TOC LEADOUT %1").arg(tracks.back().end);
    if (!disc.performer.isEmpty())
        lines << QStringLiteral("PERFORMER %1").arg(quoted(disc.performer));
    if (!disc.title.isEmpty())
        lines << QStringLiteral("TITLE %1").arg(quoted(disc.title));
    const TrackReport* previous = nullptr;
    bool hiddenTrackFile = false;   // the hidden track's file holds track 1's INDEX 00
    for (const TrackReport& track : report.tracks) {
        if (track.output.isEmpty())
            continue;
        if (track.number == 0) {
            lines << QStringLiteral("FILE %1 WAVE").arg(quoted(QFileInfo(track.output).fileName()))
                  << QStringLiteral("  TRACK 01 AUDIO") << QStringLiteral("    INDEX 00 00:00:00");
            hiddenTrackFile = true;
            continue;
        }
        if (hiddenTrackFile) {
            hiddenTrackFile = false;
            if (track.number == 1) {
                lines << QStringLiteral("FILE %1 WAVE").arg(quoted(QFileInfo(track.output).fileName()))
                      << QStringLiteral("    INDEX 01 00:00:00");
                previous = &track;
                continue;
            }
            lines.erase(lines.end() - 3, lines.end());   // track 1 failed: the hidden track's file has no place
        }
        const auto onDisc = std::find_if(tracks.begin(), tracks.end(), [&](const cdrom::Track& t) { return t.number == track.number; });
        const bool follows = previous && previous->number + 1 == track.number && onDisc != tracks.begin()
                          && onDisc != tracks.end();
        if (follows && track.pregap > 0)   // the gap lies at the end of the file before
            lines << QStringLiteral("  TRACK %1 AUDIO").arg(track.number, 2, 10, QLatin1Char('0'))
                  << QStringLiteral("    INDEX 00 %1").arg(cueTime((onDisc - 1)->frames() - track.pregap));
        lines << QStringLiteral("FILE %1 WAVE").arg(quoted(pathBesideTracks(report, track.output)));
        if (!(follows && track.pregap > 0)) {
            lines << QStringLiteral("  TRACK %1 AUDIO").arg(track.number, 2, 10, QLatin1Char('0'));
            if (track.pregap > 0)
                lines << QStringLiteral("    PREGAP %1").arg(cueTime(track.pregap));
        }
        lines << QStringLiteral("    INDEX 01 00:00:00");
        previous = &track;
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

bool readCueSheet(const QString& path, CueSheet* sheet, QString* why)
{
    *sheet = CueSheet();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    const QDir folder = QFileInfo(path).dir();
    QString currentFile;
    bool fileUsed = true;
    static const QRegularExpression fileLine(QStringLiteral("^FILE\\s+\"?([^\"]+?)\"?\\s+\\w+$"));
    static const QRegularExpression trackLine(QStringLiteral("^TRACK\\s+(\\d+)\\s+(\\S+)"));
    static const QRegularExpression tocLine(QStringLiteral("^REM TONVERA TOC (\\d+) (\\d+) (audio|data)$"));
    static const QRegularExpression leadOutLine(QStringLiteral("^REM TONVERA TOC LEADOUT (\\d+)$"));
    int pendingTrack = 0;
    for (const QByteArray& raw : file.read(1 << 20).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (const auto named = fileLine.match(line); named.hasMatch()) {
            currentFile = folder.filePath(named.captured(1));
            fileUsed = false;
        } else if (const auto track = trackLine.match(line); track.hasMatch()) {
            pendingTrack = track.captured(2).compare(QStringLiteral("AUDIO"), Qt::CaseInsensitive) == 0 ? track.captured(1).toInt() : 0;
        } else if (line.startsWith(QStringLiteral("INDEX 01")) && pendingTrack > 0 && !currentFile.isEmpty()) {
            // A track belongs to the file its INDEX 01 is in; each file starts one track.
            if (!fileUsed)
                sheet->tracks.push_back({pendingTrack, currentFile, std::nullopt});
            fileUsed = true;
            pendingTrack = 0;
        } else if (const auto toc = tocLine.match(line); toc.hasMatch()) {
            sheet->toc.tracks.push_back({toc.captured(1).toInt(), toc.captured(2).toUInt(), toc.captured(3) == "audio"});
        } else if (const auto leadOut = leadOutLine.match(line); leadOut.hasMatch()) {
            sheet->toc.leadOut = leadOut.captured(1).toUInt();
        }
    }
    if (sheet->tracks.empty()) {
        *why = QStringLiteral("%1 names no audio track in a file.").arg(path);
        return false;
    }
    return true;
}

} // namespace tonvera::cd
