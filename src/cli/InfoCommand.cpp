// tonvera-cli info [--json] FILE...: format, length and tags of audio files, read from their headers and
// tags without decoding audio (the decoder answers only for formats the header readers do not know).
#include "cli/CliCommand.h"
#include "cli/TerminalText.h"
#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/AudioInformation.h"
#include "components/audioinfo/LengthText.h"
#include "components/audioinfo/StreamInfo.h"
#include "components/audioinfo/TagFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace tonvera::cli {

namespace {

QJsonObject describe(const QString& path)
{
    audioinfo::StreamInfo stream;
    audioinfo::TagSet tags;
    audioinfo::TagFile tagFile;
    QString error;
    // One opening of the file for its stream and its tag.
    if (!tagFile.read(path, tags, &stream)) {
        error = tagFile.errorString();
        if (stream.container == audioinfo::Container::Unknown) {
            AudioFile decoder;
            decoder.openRead(path, AudioFile::MaxChannels);
            if (decoder.lastResult() >= 0) {
                error.clear();
                stream.formatName = decoder.formatName();
                stream.sampleRate = decoder.sampleRate();
                stream.channels = decoder.channels();
                stream.frames = decoder.length();
                stream.durationMs = decoder.length() * 1000 / qMax(1, decoder.sampleRate());
            } else {
                error = decoder.errorString();
            }
        }
    }
    const int genre = AudioInformation::genreIndex(tags.genre);
    QJsonObject o{{"path", path},
                  {"format", stream.formatName},
                  {"sampleRate", stream.sampleRate},
                  {"channels", stream.channels},
                  {"frames", stream.frames},
                  {"durationMs", stream.durationMs},
                  {"title", tags.title},
                  {"artist", tags.artist},
                  {"album", tags.album},
                  {"genre", genre >= 0 ? AudioInformation::genreName(genre) : tags.genre},
                  {"year", tags.year},
                  {"track", tags.track},
                  {"trackTotal", tags.trackTotal},
                  {"copyright", tags.copyright},
                  {"comment", tags.comment},
                  {"composer", tags.composer},
                  {"url", tags.url},
                  {"encodedBy", tags.encodedBy},
                  {"cover", tags.cover.isNull() ? QString() : tags.cover.mimeType},
                  {"error", error}};
    return o;
}

void printText(const QJsonObject& o)
{
    std::printf("%s\n", qPrintable(terminalSafe(o["path"].toString())));
    if (!o["error"].toString().isEmpty()) {
        std::printf("  error:       %s\n", qPrintable(terminalSafe(o["error"].toString())));
        return;
    }
    std::printf("  format:      %s, %d Hz, %d channel%s\n", qPrintable(terminalSafe(o["format"].toString())),
                o["sampleRate"].toInt(), o["channels"].toInt(), o["channels"].toInt() == 1 ? "" : "s");
    std::printf("  length:      %lld frames, %s\n", qint64(o["frames"].toDouble()),
                qPrintable(lengthText(qint64(o["durationMs"].toDouble()))));
    const char* fields[][2] = {{"title", "Title"},         {"artist", "Artist"},   {"album", "Album"},
                               {"genre", "Genre"},         {"year", "Year"},       {"copyright", "Copyright"},
                               {"comment", "Comment"},     {"composer", "Composer"}, {"url", "URL"},
                               {"encodedBy", "Encoded by"}, {"cover", "Cover"}};
    for (const auto& f : fields)
        if (!o[f[0]].toString().isEmpty())
            std::printf("  %-12s %s\n", (QByteArray(f[1]) + ":").constData(), qPrintable(terminalSafe(o[f[0]].toString())));
    if (o["track"].toInt() > 0)
        std::printf("  %-12s %d%s\n", "Track:", o["track"].toInt(),
                    o["trackTotal"].toInt() > 0 ? qPrintable(QStringLiteral(" of %1").arg(o["trackTotal"].toInt())) : "");
}

int runInfo(const QStringList& args)
{
    bool json = false;
    QStringList files;
    for (const QString& a : args) {
        if (a == "--json")
            json = true;
        else if (a.startsWith("--") && a != "--") {
            std::fprintf(stderr, "tonvera-cli info: unknown option '%s'\n", qPrintable(a));
            return ExitUsage;
        } else
            files << a;
    }
    files.removeAll("--");
    if (files.isEmpty()) {
        std::fprintf(stderr, "Usage: tonvera-cli info [--json] FILE...\n");
        return ExitUsage;
    }
    QJsonArray all;
    bool someFailed = false;
    for (const QString& f : files) {
        const QJsonObject o = describe(f);
        someFailed |= !o["error"].toString().isEmpty();
        if (json)
            all.append(o);
        else
            printText(o);
    }
    if (json)
        std::printf("%s", terminalSafeJson(QJsonDocument(all).toJson(QJsonDocument::Indented)).constData());
    return someFailed ? ExitSomeFailed : ExitOk;
}

const CliRegistration registration{"info", "info [--json] FILE...", "format, length and tags of audio files",
                                   &runInfo};

} // namespace

} // namespace tonvera::cli
