#include "support/Limits.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <unistd.h>

namespace testtools {

SmallDisk::SmallDisk(const QString& parent, int sizeKiB) : m_path(QDir(parent).filePath(QStringLiteral("small-disk")))
{
    QDir().mkpath(m_path);
    const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k";
    m_mounted = ::geteuid() == 0
        && ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

ToolResult runWithMemoryLimit(int limitMiB, const QString& program, const QStringList& args, int timeoutMs)
{
    QStringList all{QStringLiteral("--as=%1").arg(qint64(limitMiB) << 20), program};
    all << args;
    return run(QStringLiteral("prlimit"), all, timeoutMs);
}

} // namespace testtools
