#include "TagTestSupport.h"

#include "support/Clips.h"
#include "support/Tools.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <gtest/gtest.h>

using namespace testtools;

namespace tagtest {

QJsonObject mutagenTags(const QString& path)
{
    const ToolResult r = run("/usr/bin/python3", {TONVERA_SOURCE_DIR "/tests/tags/mutagen_dump.py", path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

QByteArray audioChecksum(const QString& path)
{
    const ToolResult r = run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "md5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out.trimmed();
}

QByteArray coverJpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 64, 48);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return buffer.data();
}

QByteArray sha1Hex(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex(); }

QString makeTaggedMp3(const QString& dir, const QString& name)
{
    const QString path = makeClip(dir, {name, 44100, 2, 440, 1.5, {}, {"-V", "4"}});
    const QString cover = dir + "/cover-for-" + name + ".jpg";
    writeFile(cover, coverJpeg());
    const ToolResult r = run("/usr/bin/python3", {TONVERA_SOURCE_DIR "/tests/tags/mutagen_dump.py", "--write-mp3", path, cover});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return path;
}

} // namespace tagtest
