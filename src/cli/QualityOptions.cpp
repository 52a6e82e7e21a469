/*
 * Reads one quality option and its value into a TargetQualities, checking each number against its
 * range, and holds the matching usage lines. The sync command calls readQualityOption for each
 * option it does not know itself. NotQuality tells it to go on with its own tests, Read means i
 * has moved past the value, and Bad ends the run with the problem text.
 */
#include "cli/QualityOptions.h"

#include <optional>

namespace tonvera::cli {

const char* const QualityOptionsHelp =
    "  --m4a aac|alac  M4A targets: AAC (default) or lossless ALAC\n"
    "  --mp3-bitrate N, --ogg-bitrate N  kbit/s for every MP3 or Ogg target (default: the\n"
    "                  mode's own: WAV to MP3 320, other MP3 128, Ogg 128)\n"
    "  --mp3-vbr N     MP3 at LAME's VBR quality N, 0 (best) to 9, instead of a bit rate\n"
    "  --flac-level N  FLAC compression level 0-8 (default 5)\n"
    "  --opus-bitrate N  Opus kbit/s 6-256 (default 128)\n"
    "  --aac-bitrate N   AAC kbit/s 32-320 (default 192)\n";

OptionRead readQualityOption(const QStringList& args, int& i, settings::TargetQualities& qualities, QString* problem)
{
    const QString& a = args[i];
    // With no value after it, even a quality option is reported as NotQuality, so the caller
    // treats it as unknown or incomplete.
    if (i + 1 >= args.size())
        return OptionRead::NotQuality;
    // The option's value within [low, high], or nullopt with problem set.
    const auto number = [&](int low, int high) -> std::optional<int> {
        bool ok = false;
        const int value = args[++i].toInt(&ok);
        if (ok && value >= low && value <= high)
            return value;
        *problem = QStringLiteral("%1 takes %2 to %3").arg(a).arg(low).arg(high);
        return std::nullopt;
    };
    std::optional<int> value;
    if (a == "--m4a") {
        // Matched without regard to case, so "ALAC" is accepted as well.
        const QString codec = args[++i].toLower();
        if (codec != "aac" && codec != "alac") {
            *problem = QStringLiteral("--m4a takes aac or alac");
            return OptionRead::Bad;
        }
        qualities.m4aLossless = codec == "alac";
        return OptionRead::Read;
    } else if (a == "--mp3-bitrate") {
        // The optional is stored as it is, so an out-of-range value also clears this setting. The
        // run still ends on Bad.
        qualities.mp3BitRate = value = number(8, 320);
    } else if (a == "--mp3-vbr") {
        qualities.mp3Vbr = value = number(0, 9);
    } else if (a == "--ogg-bitrate") {
        qualities.oggBitRate = value = number(32, 500);
    } else if (a == "--flac-level") {
        if ((value = number(0, 8)))
            qualities.flacLevel = *value;
    } else if (a == "--opus-bitrate") {
        if ((value = number(6, 256)))
            qualities.opusBitRate = *value;
    } else if (a == "--aac-bitrate") {
        if ((value = number(32, 320)))
            qualities.aacBitRate = *value;
    } else {
        return OptionRead::NotQuality;
    }
    // An empty value means number refused it and has already set problem.
    return value ? OptionRead::Read : OptionRead::Bad;
}

} // namespace tonvera::cli
