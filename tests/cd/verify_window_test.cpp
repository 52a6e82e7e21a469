// Verify folder's window: an earlier rip, made by the engine from a disc image, checked against
// AccurateRip and the CUETools database on a loopback server; the tracks the database's parity mends
// are offered for repair and repaired on Repair only; off-line services give "not checked"; closing
// while a run goes on asks first.
#include "RipTestSupport.h"

#include "cd/ui/VerifyWindow.h"
#include "widgets/Modal.h"

#include "support/CtdbFixtures.h"
#include "support/Gui.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace tonvera::cd;
using testtools::HttpTestServer;

namespace {

const std::vector<uint32_t> Frames = {300, 205};
const QByteArray Toc = "0:300:505";

class VerifyWindowTest : public DiscFixture {
protected:
    void SetUp() override
    {
        openDisc(Frames, testtools::FrameContent::Tones);
        disc = testtools::readFile(path("disc.bin"));
        ASSERT_TRUE(server.isListening());
    }
    void TearDown() override { tonvera::widgets::setModalHandlerForTesting({}); }
    // The disc ripped to WAV with its log into out.
    void rip(const QString& out)
    {
        CdRipRequest r = request(2, {1, 2}, false, out);
        r.format = tonvera::modes::Target::Wav;
        r.writeLog = true;
        RunContext context;
        ASSERT_EQ(startCdConvert(r, context).complete, 2);
    }
    VerifyRequest verifyRequest(const QString& target) const
    {
        VerifyRequest r;
        r.target = target;
        r.accurateRip.address = server.address() + "/accuraterip";   // not served: not in the database
        r.ctdb.source.address = server.address() + "/ctdb";
        return r;
    }
    // Opens the window over target and waits for the verification's result.
    VerifyWindow* verify(const VerifyRequest& r)
    {
        auto* window = new VerifyWindow(r, nullptr);
        QSignalSpy ended(window, &VerifyWindow::runEnded);
        window->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 60000));
        return window;
    }
    static QStringList column(const VerifyWindow* window, int c)
    {
        QStringList texts;
        const auto* list = testtools::child<QTreeWidget>(window, "lstTracks");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(c);
        return texts;
    }
    static QString text(const VerifyWindow* window, const char* name)
    {
        if (const auto* label = window->findChild<QLabel*>(name))
            return label->text();
        return testtools::child<tonvera::widgets::TextPicture>(window, name)->text();
    }
    static bool repairOffered(const VerifyWindow* window)
    {
        return testtools::child<QWidget>(window, "btnRepair")->isVisibleTo(window);
    }
    // Flips every byte of count sectors from sector from of a WAV file's audio.
    static void damage(const QString& wavFile, int from, int count)
    {
        QByteArray wav = testtools::readFile(wavFile);
        const qsizetype start = wav.indexOf(testtools::wavData(wav));
        for (qsizetype b = start + qsizetype(from) * 2352; b < start + qsizetype(from + count) * 2352; ++b)
            wav[b] = char(wav[b] ^ 0x5A);
        ASSERT_TRUE(testtools::writeFile(wavFile, wav));
    }

    QByteArray disc;
    HttpTestServer server;
};

} // namespace

TEST_F(VerifyWindowTest, DamageTheDatabaseMendsIsOfferedAndRepairedOnlyOnRepair)
{
    const QString out = path("rip"), track2 = out + "/Track 2.wav";
    rip(out);
    const testtools::CtdbSums sums = testtools::ctdbSumsOf(disc, Frames);
    const QByteArray parity = testtools::ctdbParityFile(disc, 16);
    server.serve(testtools::ctdbLookupPath(Toc), {200, testtools::ctdbAnswer(Toc, sums.disc, {{5, sums.tracks}}, parity, 16)});
    server.serve("/ctdb/parity/100", {200, parity, {}, 0, -1, true});
    damage(track2, 50, 30);
    const QByteArray damaged = testtools::readFile(track2);

    QPointer<VerifyWindow> window = verify(verifyRequest(out));
    ASSERT_TRUE(window);
    EXPECT_EQ(column(window, 0), QStringList({"1  Track 1.wav", "2  Track 2.wav (differs from its log)"}));
    EXPECT_EQ(column(window, 1), QStringList({"not in database", "not in database"}));
    EXPECT_EQ(column(window, 2), QStringList({"accurate (confidence 5)", "differs (repairable)"}));
    EXPECT_EQ(text(window, "lblStatus"), "1 of 2 track(s) accurate, 1 NOT accurate, 1 repairable");
    EXPECT_TRUE(text(window, "lblNotes").startsWith("AccurateRip: the disc is not in the database\nCTDB: 1 entry found at "))
        << text(window, "lblNotes").toStdString();
    ASSERT_TRUE(repairOffered(window));
    EXPECT_EQ(testtools::child<tonvera::widgets::ImageButton>(window, "btnRepair")->words(), "Repair 1 track(s)");
    EXPECT_EQ(testtools::readFile(track2), damaged) << "nothing is repaired unasked";
    EXPECT_FALSE(QFile::exists(out + "/Track 2.damaged.wav"));

    QSignalSpy ended(window.data(), &VerifyWindow::runEnded);
    QTest::mouseClick(testtools::child<QWidget>(window, "btnRepair"), Qt::LeftButton);
    EXPECT_TRUE(window->isRepairing());
    EXPECT_FALSE(repairOffered(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 60000));
    EXPECT_EQ(testtools::wavData(testtools::readFile(track2)), disc.mid(300 * 2352));
    EXPECT_EQ(testtools::readFile(out + "/Track 2.damaged.wav"), damaged);
    EXPECT_EQ(column(window, 2), QStringList({"accurate (confidence 5)", "accurate (confidence 5), repaired"}));
    EXPECT_EQ(text(window, "lblStatus"), "2 of 2 track(s) accurate");
    EXPECT_TRUE(text(window, "lblNotes").contains("Track 2: " + QString::number(30 * 588)
                                                  + " sample(s) repaired; the damaged file is kept as "
                                                  + QDir::toNativeSeparators(out + "/Track 2.damaged.wav")))
        << text(window, "lblNotes").toStdString();
    EXPECT_FALSE(repairOffered(window));
    QTest::mouseClick(testtools::child<QWidget>(window, "btnClose"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// What cannot be verified is said, never passed off as a verdict.
TEST_F(VerifyWindowTest, OfflineServicesUnreadableFilesAndFoldersWithoutARipAreSaid)
{
    const QString out = path("rip");
    rip(out);
    const QString garbled = path("garbled");
    rip(garbled);
    ASSERT_TRUE(testtools::writeFile(garbled + "/Track 1.wav", "not a wave file"));
    ASSERT_TRUE(QDir().mkpath(path("empty")));
    VerifyRequest offline = verifyRequest(out);
    offline.accurateRip.address = "http://127.0.0.1:9/accuraterip";
    offline.ctdb.source.address = "http://127.0.0.1:9/ctdb";

    struct Case {
        const char* name;
        VerifyRequest request;
        QStringList accurateRip, ctdb;
        const char* status;
        const char* notes;   // what the notes begin with
    };
    const Case cases[] = {
        {"services off-line", offline, {"not checked", "not checked"}, {"not checked", "not checked"},
         "0 of 2 track(s) accurate", "AccurateRip: not checked, no network"},
        {"an unreadable file", verifyRequest(garbled), {"unreadable: ", "not in database"}, {"", "not in database"},
         "0 of 2 track(s) accurate, 1 unreadable", "AccurateRip: the disc is not in the database"},
        {"no rip in the folder", verifyRequest(path("empty")), {}, {}, "Nothing was verified.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<VerifyWindow> window = verify(c.request);
        ASSERT_TRUE(window);
        const QStringList accurateRip = column(window, 1);
        ASSERT_EQ(accurateRip.size(), c.accurateRip.size());
        for (qsizetype i = 0; i < accurateRip.size(); ++i)
            EXPECT_TRUE(accurateRip[i].startsWith(c.accurateRip[i])) << accurateRip[i].toStdString();
        EXPECT_EQ(column(window, 2), c.ctdb);
        EXPECT_EQ(text(window, "lblStatus"), c.status);
        EXPECT_TRUE(text(window, "lblNotes").startsWith(c.notes)) << text(window, "lblNotes").toStdString();
        EXPECT_FALSE(text(window, "lblNotes").isEmpty());
        EXPECT_FALSE(repairOffered(window));
        delete window;
    }
}

// Close while the look-up waits on a slow server asks; "Keep going" keeps the run, "Stop" stops it and the
// window goes once the run has returned.
TEST_F(VerifyWindowTest, ClosingWhileARunGoesOnAsksFirst)
{
    const QString out = path("rip");
    rip(out);
    server.serve(testtools::ctdbLookupPath(Toc), {404, "Not Found", {}, 20000});
    QPointer<VerifyWindow> window = new VerifyWindow(verifyRequest(out), nullptr);
    window->start();
    ASSERT_TRUE(window->isRunning());
    QStringList asked;
    const auto answerWith = [&](const char* button) {
        tonvera::widgets::setModalHandlerForTesting([&asked, button](QDialog* dialog) {
            asked << dialog->objectName();
            QTest::mouseClick(testtools::child<QWidget>(dialog, button), Qt::LeftButton);
            return dialog->result();
        });
    };
    answerWith("keepRunning");
    QTest::mouseClick(testtools::child<QWidget>(window, "btnClose"), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList({"stopVerifying"}));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isRunning());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(asked.size(), 2) << "Escape asks too";
    answerWith("stopRun");
    QTest::mouseClick(testtools::child<QWidget>(window, "btnClose"), Qt::LeftButton);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 15000)) << "gone once the stopped run has returned";
}
