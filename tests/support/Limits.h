// Scarce resources for the tests of how the program copes: a small filesystem of its own (a tmpfs, which
// only root may mount), and child processes run under a memory or file-size limit.
#pragma once
#include "support/Tools.h"

#include <QString>
#include <QStringList>

namespace testtools {

// A tmpfs of sizeKiB mounted at a new folder inside parent, unmounted when the object goes. isMounted()
// is false where the test may not mount (not root): such a test skips its full-disk part.
class SmallDisk {
public:
    SmallDisk(const QString& parent, int sizeKiB);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
    bool m_mounted = false;
};

// Whether an address-space limit can be put on our programs: not in a sanitizer build, whose shadow
// memory alone is terabytes of address space.
constexpr bool memoryLimitsApply()
{
#ifdef __SANITIZE_ADDRESS__
    return false;
#else
    return true;
#endif
}

// Runs program with args in a child whose address space is limited to limitMiB (RLIMIT_AS).
ToolResult runWithMemoryLimit(int limitMiB, const QString& program, const QStringList& args, int timeoutMs = 120000);

} // namespace testtools
