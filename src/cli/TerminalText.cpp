/*
 * Escapes control characters before text reaches the terminal, in one version for plain text and
 * one for the bytes of a JSON document.
 */
#include "cli/TerminalText.h"

namespace tonvera::cli {

namespace {
// Covers C0 (below 0x20), DEL and the C1 range 0x80 to 0x9F; every other character, including
// non-ASCII letters, passes through.
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
} // namespace

QString terminalSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!isControl(c))
            safe += ch;
        else if (c == u'\t')
            safe += QStringLiteral("\\t");
        else if (c == u'\n')
            safe += QStringLiteral("\\n");
        else
            safe += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
    }
    return safe;
}

QByteArray terminalSafeJson(const QByteArray& json)
{
    QByteArray safe;
    safe.reserve(json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        const uchar c = uchar(json[i]);
        if (c == 0x7F) {
            safe += "\\u007f";
        } else if (c == 0xC2 && i + 1 < json.size() && uchar(json[i + 1]) >= 0x80 && uchar(json[i + 1]) <= 0x9F) {
            safe += "\\u00" + QByteArray::number(uchar(json[i + 1]), 16);
            ++i;
        } else {
            safe += char(c);
        }
    }
    return safe;
}

} // namespace tonvera::cli
