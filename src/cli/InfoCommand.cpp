// tonvera-cli info [--json] FILE...: what AudioFile and AudioInformation see in each file.
#include "cli/CliCommand.h"
#include "components/audiofile/AudioFile.h"
#include "components/audioinfo/AudioInformation.h"
#include "components/audioinfo/LengthText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace tonvera::cli {

namespace {

QJsonObject describe(const QString& path)
{
    AudioFile reader;
    reader.openRead(path);
    AudioInformation info;
    const bool tagsRead = reader.lastResult() >= 0 && info.load(path);
    QJsonObject o{{"path", path},
                  {"format", reader.formatName()},
                  {"sampleRate", reader.sampleRate()},
                  {"channels", reader.channels()},
                  {"frames", reader.length()},
                  {"durationMs", tagsRead ? info.durationMs() : 0},
                  {"title", info.title()},
                  {"artist", info.artist()},
                  {"album", info.album()},
                  {"genre", AudioInformation::genreName(info.genre())},
                  {"copyright", info.copyright()},
                  {"comment", info.comment()},
                  {"composer", info.composer()},
                  {"url", info.url()},
                  {"encodedBy", info.encodedBy()},
                  {"error", reader.lastResult() < 0 ? reader.errorString() : QString()}};
    return o;
}

void printText(const QJsonObject& o)
{
    std::printf("%s\n", qPrintable(o["path"].toString()));
    if (!o["error"].toString().isEmpty()) {
        std::printf("  error:       %s\n", qPrintable(o["error"].toString()));
        return;
    }
    std::printf("  format:      %s, %d Hz, %d channel%s\n", qPrintable(o["format"].toString()),
                o["sampleRate"].toInt(), o["channels"].toInt(), o["channels"].toInt() == 1 ? "" : "s");
    std::printf("  length:      %lld frames, %s\n", qint64(o["frames"].toDouble()),
                qPrintable(lengthText(qint64(o["durationMs"].toDouble()))));
    const char* fields[][2] = {{"title", "Title"},         {"artist", "Artist"},   {"album", "Album"},
                               {"genre", "Genre"},         {"copyright", "Copyright"}, {"comment", "Comment"},
                               {"composer", "Composer"},   {"url", "URL"},         {"encodedBy", "Encoded by"}};
    for (const auto& f : fields)
        if (!o[f[0]].toString().isEmpty())
            std::printf("  %-12s %s\n", (QByteArray(f[1]) + ":").constData(), qPrintable(o[f[0]].toString()));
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
        std::printf("%s", QJsonDocument(all).toJson(QJsonDocument::Indented).constData());
    return someFailed ? ExitSomeFailed : ExitOk;
}

const CliRegistration registration{"info", "info [--json] FILE...", "format, length and tags of audio files",
                                   &runInfo};

} // namespace

} // namespace tonvera::cli
