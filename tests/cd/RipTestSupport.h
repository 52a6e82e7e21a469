// Shared by the CD tests: a disc image in a temporary folder, opened as a drive, an observer that
// records what one track's extraction reports, and a run context that stops a run at a chosen point.
#pragma once
#include "cd/CdConvert.h"
#include "cd/RipTrack.h"
#include "common/Job.h"
#include "components/cdrom/Drive.h"
#include "support/DiscImage.h"
#include "support/Tools.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

// One track's observer: progress as percents (reported on the thread that writes the track), and a
// stop at the stopAtPoll-th poll of stopRequested() (from 1; 0: never), which the reading thread makes
// after every block.
struct TrackRecorder : tonvera::JobObserver {
    std::vector<double> percents() const
    {
        std::lock_guard lock(m_lock);
        return m_percents;
    }
    int polls() const { return m_polls; }
    int stopAtPoll = 0;

    void progress(double f) override
    {
        std::lock_guard lock(m_lock);
        m_percents.push_back(f * 100.0);
    }
    bool stopRequested() override { return ++m_polls >= stopAtPoll && stopAtPoll > 0; }

private:
    mutable std::mutex m_lock;
    std::vector<double> m_percents;
    std::atomic<int> m_polls{0};
};

// A run's context whose stop request turns true, for good, at the first poll for which stopWhen says so;
// stopWhen sees the run's progress so far (polls come from the reading thread, after every block and
// before every track).
struct RunContext : tonvera::JobContext {
    RunContext() : JobContext(tonvera::CancelToken(), [] {}) {}
    std::function<bool(const tonvera::JobProgress&)> stopWhen;

    bool stopRequested() override
    {
        if (!JobContext::stopRequested() && stopWhen && stopWhen(snapshot()))
            token().cancel();
        return JobContext::stopRequested();
    }
};

// True once the newest track in hand is the row (from 0): the reader has read its first block.
inline std::function<bool(const tonvera::JobProgress&)> readingRow(int row)
{
    return [row](const tonvera::JobProgress& p) { return !p.items.isEmpty() && p.items.last().index == row; };
}

// A CUE/BIN image written into a temporary folder and opened in drive.
class DiscFixture : public ::testing::Test {
protected:
    void openDisc(const std::vector<uint32_t>& trackFrames, testtools::FrameContent content)
    {
        cue = testtools::writeCueBin(dir.path(), "disc", trackFrames, content);
        driveIndex = testtools::useDiscImages({cue});
        drive.close();
        ASSERT_TRUE(drive.open(driveIndex)) << drive.errorString().toStdString();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // A request over the open drive's disc: rows 1..count, those of checked ticked, into out.
    tonvera::cd::CdRipRequest request(int count, std::initializer_list<int> checked, bool mp3, const QString& out) const
    {
        tonvera::cd::CdRipRequest r;
        r.drive = drive.info();
        for (int n = 1; n <= count; ++n)
            r.rows.push_back({QStringLiteral("Track %1").arg(n), QString(), false});
        for (int n : checked)
            r.rows[size_t(n - 1)].checked = true;
        r.mp3 = mp3;
        r.encoder = tonvera::settings::EncoderValues::startValues();
        r.outputFolder = out;
        return r;
    }
    static uint32_t le32(const QByteArray& b, int at)
    {
        return uint32_t(uchar(b[at])) | uint32_t(uchar(b[at + 1])) << 8 | uint32_t(uchar(b[at + 2])) << 16
             | uint32_t(uchar(b[at + 3])) << 24;
    }

    QTemporaryDir dir;
    QString cue;
    int driveIndex = -1;
    tonvera::cdrom::Drive drive;
};
