// Shared by the CD tests: a disc image in a temporary folder, opened as the current drive, and an
// observer that records what an extraction reports and answers Cancel's question as told.
#pragma once
#include "cd/RipObserver.h"
#include "cd/RipTrack.h"
#include "components/cdrom/Drive.h"
#include "support/DiscImage.h"
#include "support/Tools.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

struct RecordingObserver : tonvera::cd::RipObserver {
    std::vector<double> percents;
    QStringList statuses;
    QStringList messages;
    std::vector<tonvera::cd::MessageKind> kinds;
    QStringList tracks;             // paths of trackBegins
    int ends = 0;
    int events = 0;
    std::function<void(int event)> onEvents;    // runs inside letEventsRun, event counted from 1
    bool stop = false;              // stopRequested()
    tonvera::cd::DeleteAnswer answer = tonvera::cd::DeleteAnswer::NO;
    int asked = 0;

    void progress(double f) override { percents.push_back(f * 100.0); }
    void status(const QString& s) override { statuses << s; }
    void letEventsRun() override
    {
        ++events;
        if (onEvents)
            onEvents(events);
    }
    bool stopRequested() override { return stop; }
    tonvera::cd::DeleteAnswer askDeleteUnfinished(const QString&) override
    {
        ++asked;
        return answer;
    }
    void showMessage(const QString& t, tonvera::cd::MessageKind k) override
    {
        messages << t;
        kinds.push_back(k);
    }
    void trackBegins(const QString& path) override { tracks << path; }
    void trackEnds(tonvera::cd::RipResult) override { ++ends; }
};

// A CUE/BIN image written into a temporary folder and opened in drive, with the state of one CD run.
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
    static uint32_t le32(const QByteArray& b, int at)
    {
        return uint32_t(uchar(b[at])) | uint32_t(uchar(b[at + 1])) << 8 | uint32_t(uchar(b[at + 2])) << 16
             | uint32_t(uchar(b[at + 3])) << 24;
    }

    QTemporaryDir dir;
    QString cue;
    int driveIndex = -1;
    tonvera::cdrom::Drive drive;
    tonvera::cd::RipRun run;
};
