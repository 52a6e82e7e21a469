// The workbench window: its controls and their defaults, the spinners and their boxes, the selection
// sliders, the input file choice, a run from "Transform Now !" with its log and messages, Close, and the
// curve display of the FFT filter tab.
#include "tools/transform/ui/CurveDisplay.h"
#include "tools/transform/ui/TransformWindow.h"
#include "tools/transform/ui/UpDown.h"
#include "widgets/ImageButton.h"
#include "widgets/Modal.h"
#include "widgets/TextPicture.h"
#include "support/Clips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tonvera::transform;
using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;

namespace {

struct Window : ::testing::Test {
    TransformWindow window;

    template <class T>
    T* find(const QString& name)
    {
        T* w = window.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << qPrintable(name);
        return w;
    }
    QLineEdit* box(const QString& name) { return find<QLineEdit>(name); }
    UpDown* spinner(const QString& name) { return find<UpDown>(name); }

    QStringList logOperations()
    {
        QStringList ops;
        auto* log = find<QTreeWidget>("ListView1");
        for (int i = 0; i < log->topLevelItemCount(); ++i)
            ops << log->topLevelItem(i)->text(2);
        return ops;
    }

    // Answers the next message boxes, keeping their texts.
    QStringList messages;
    void SetUp() override
    {
        tonvera::widgets::setModalHandlerForTesting([this](QDialog* d) {
            if (auto* box = qobject_cast<QMessageBox*>(d))
                messages << box->text();
            return int(QMessageBox::Ok);
        });
    }
    void TearDown() override
    {
        tonvera::widgets::setModalHandlerForTesting({});
        tonvera::widgets::setFileChooserForTesting({});
    }
};

} // namespace

TEST_F(Window, OpensWithItsDefaults)
{
    EXPECT_EQ(window.objectName(), "frmTransform");
    EXPECT_EQ(box("Text1")->text(), "Enter Input WAV file (*.wav)");
    EXPECT_TRUE(box("Text1")->isReadOnly());
    EXPECT_EQ(find<QSlider>("slStartPos")->value(), 10);
    EXPECT_EQ(find<QSlider>("slEndPos")->value(), 90);
    auto* tabs = find<QTabWidget>("SSTab1");
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->currentIndex(), 3);
    const QStringList captions{"Amplitude", "Delay ", "Filter", "Equalizer", "Other", "FFT Filter"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tabs->tabText(i), captions[i]);
    for (QCheckBox* check : window.findChildren<QCheckBox*>()) {
        if (check->objectName().startsWith("ch") && check->objectName() != "chLogScale") {
            EXPECT_TRUE(check->isChecked()) << qPrintable(check->objectName());
        }
    }
    EXPECT_FALSE(find<QProgressBar>("ProgressBar1")->isVisibleTo(&window));
    EXPECT_EQ(find<QTreeWidget>("ListView1")->headerItem()->text(2), "Operation");
    for (const char* name : {"Image12", "Image13", "ImgHelpTop", "ImgMinimizeTop1", "ImgTopMinimize2", "OpenFile", "cmdTransform"})
        EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;

    // Spinners: range, step and default as the parameters' table gives them, each box showing its value.
    struct Spin {
        const char* name;
        int min, max, step, value;
    } spins[] = {{"udAmplValue", -15, 15, 1, -5},       {"udNormalize", 0, 100, 5, 100},   {"udFadeInit", 0, 100, 1, 0},
                 {"udFadeFin", 0, 100, 1, 100},         {"udVibratoFreq", 1, 20, 1, 4},    {"udVibratoDepth", 1, 100, 1, 50},
                 {"udCompressorThr", -96, 0, 1, -30},   {"udCompressorRate", 1, 100, 1, 50}, {"udCompressorRMS", 0, 1000, 10, 150},
                 {"udDelayDelay", 10, 1000, 5, 120},    {"udDelayDepth", 0, 100, 1, 30},   {"udDelayDecay", 1, 100, 1, 10},
                 {"udFlangerDelay", 0, 100, 1, 10},     {"udFlangerDepth", 0, 100, 1, 30}, {"udFlangerDecay", 0, 100, 1, 10},
                 {"udFlangerSwDepth", 0, 100, 1, 50},   {"udFlangerSwRate", 0, 100, 1, 5}, {"udReverbDelay", 10, 1000, 5, 200},
                 {"udReverbDepth", 0, 100, 1, 30},      {"udReverbDecay", 0, 100, 1, 10},  {"udReverbRate", 1, 100, 5, 70},
                 {"udLowPassFreq", 100, 44100, 100, 8000}, {"udLowPassSteep", 1, 100, 5, 50}, {"udHighPassFreq", 100, 44100, 100, 8000},
                 {"udBandPassSteep", 1, 100, 5, 50},    {"udNotchFreq", 100, 44100, 100, 8000}, {"udLowShelfGain", -92, 0, 5, -40},
                 {"udHighShelfFreq", 100, 44100, 100, 8000}, {"udResampleVal", 50, 150, 5, 120}, {"udNoiseLevel", -90, 0, 1, -50},
                 {"udDeleteSilenceLevel", -90, 0, 1, -16}, {"udDeleteSilenceTime", 0, 1000, 10, 300}, {"udMixNorm", 0, 100, 1, 50},
                 {"udMixRevrs", 0, 100, 1, 50},         {"udTrimLevel", -90, 0, 1, -40},   {"udTrimFadeTime", 0, 1000, 10, 300},
                 {"udMixStereoLeft", 0, 100, 1, 50},    {"udMixStereoRight", 0, 100, 1, 50}};
    for (const Spin& s : spins) {
        UpDown* u = spinner(s.name);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->minimum(), s.min) << s.name;
        EXPECT_EQ(u->maximum(), s.max) << s.name;
        EXPECT_EQ(u->singleStep(), s.step) << s.name;
        EXPECT_EQ(u->value(), s.value) << s.name;
        EXPECT_EQ(box(QString(s.name).replace(0, 2, "txt"))->text(), QString::number(s.value)) << s.name;
    }
    EXPECT_EQ(window.findChildren<UpDown*>().size(), 43);
    EXPECT_FALSE(box("txtDeleteSilenceTime")->isReadOnly());
    EXPECT_TRUE(box("txtFadeInit")->isReadOnly());
    // The equaliser: twelve vertical sliders with their band in Tag, all at 0.
    for (int i = 0; i < 12; ++i) {
        auto* slider = find<QSlider>(QString("sldEQ(%1)").arg(i));
        EXPECT_EQ(slider->minimum(), -20);
        EXPECT_EQ(slider->maximum(), 20);
        EXPECT_EQ(slider->value(), 0);
        EXPECT_EQ(slider->property("Tag").toString(), QString::number(EqualizerBandHz[i]));
    }
}

TEST_F(Window, EveryBoxFollowsItsSpinnerWhichStopsAtItsEnds)
{
    for (UpDown* u : window.findChildren<UpDown*>()) {
        QLineEdit* shown = box(u->objectName().replace(0, 2, "txt"));
        u->stepBy(1);
        EXPECT_EQ(shown->text(), QString::number(u->value())) << qPrintable(u->objectName());
        u->stepBy(100000);
        EXPECT_EQ(u->value(), u->maximum());
        u->stepBy(1);
        EXPECT_EQ(u->value(), u->maximum());
        EXPECT_EQ(shown->text(), QString::number(u->maximum())) << qPrintable(u->objectName());
    }
    // The shelf gain steps by 5 from -40 and stops at -92.
    UpDown* gain = spinner("udLowShelfGain");
    gain->setValue(-40);
    QTest::keyClick(gain, Qt::Key_Down);
    EXPECT_EQ(gain->value(), -45);
    for (int i = 0; i < 20; ++i)
        gain->stepBy(-1);
    EXPECT_EQ(gain->value(), -92);
    EXPECT_EQ(box("txtLowShelfGain")->text(), "-92");
    // The workbench reads the spinner.
    EXPECT_EQ(window.workbench().settings("LowShelf").values[1], -92);
    // A value typed into a DeleteSilence box goes to its spinner, kept in range.
    QLineEdit* time = box("txtDeleteSilenceTime");
    time->setText("5000");
    emit time->editingFinished();
    EXPECT_EQ(spinner("udDeleteSilenceTime")->value(), 1000);
    EXPECT_EQ(time->text(), "1000");
    time->setText("words");
    emit time->editingFinished();
    EXPECT_EQ(time->text(), "1000");
}

TEST_F(Window, EndSliderStaysBehindTheStart)
{
    auto* start = find<QSlider>("slStartPos");
    auto* end = find<QSlider>("slEndPos");
    start->setValue(40);
    end->setValue(20);
    EXPECT_EQ(end->value(), 40);
    start->setValue(70);
    EXPECT_EQ(start->value(), 70);
    EXPECT_EQ(end->value(), 40);
    EXPECT_EQ(window.workbench().startPercent(), 70);
    EXPECT_EQ(window.workbench().endPercent(), 40);
}

TEST_F(Window, ChoosingTheInputFile)
{
    QStringList answer{"C:\\Music\\live.take2.wav"};
    tonvera::widgets::setFileChooserForTesting([&](QFileDialog* d) {
        EXPECT_TRUE(d->nameFilters().join(" ").contains("*.wav"));
        return answer;
    });
    find<ImageButton>("OpenFile")->click();
    EXPECT_EQ(box("Text1")->text(), "C:\\Music\\live.take2.wav");
    EXPECT_EQ(window.workbench().inputFolder(), "C:\\Music\\");
    EXPECT_EQ(window.workbench().inputBase(), "live.take2");
    answer.clear();   // cancelled
    find<ImageButton>("OpenFile")->click();
    EXPECT_EQ(window.workbench().inputPath(), "C:\\Music\\live.take2.wav");
}

TEST_F(Window, TransformNowRunsTheShownTabAndLogsIt)
{
    QTemporaryDir dir;
    const QString input = testtools::makeClip(dir.path(), {"song.wav", 22050, 1, 440, 0.5});
    window.useInputFile(input);
    auto* run = find<ImageButton>("cmdTransform");
    auto* log = find<QTreeWidget>("ListView1");
    // While the run goes on the window stays live, and a second click starts nothing.
    bool triedAgain = false, barShown = false;
    QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (log->topLevelItemCount() == 2 && !triedAgain) {
            triedAgain = true;
            barShown = find<QProgressBar>("ProgressBar1")->isVisibleTo(&window);
            EXPECT_FALSE(run->isEnabled());
            window.runTransform();
        }
    });
    run->click();
    EXPECT_TRUE(triedAgain);
    EXPECT_TRUE(barShown);
    EXPECT_EQ(logOperations(), (QStringList{"Start transform", "Equalizer", "End transform"}));
    EXPECT_EQ(log->topLevelItem(1)->text(3), "song_equalizer.wav");
    EXPECT_EQ(log->topLevelItem(0)->text(3), "-");
    EXPECT_EQ(log->topLevelItem(0)->data(0, Qt::UserRole).toInt(), int(LogPicture::StartEnd));
    EXPECT_EQ(log->topLevelItem(1)->data(0, Qt::UserRole).toInt(), int(LogPicture::Step));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("song_equalizer.wav")));
    EXPECT_FALSE(find<QProgressBar>("ProgressBar1")->isVisibleTo(&window));
    EXPECT_TRUE(run->isEnabled());

    // The Filter tab with one box checked; the log keeps growing.
    find<QTabWidget>("SSTab1")->setCurrentIndex(2);
    for (const char* name : {"chLowPass", "chHighPass", "chBandPass", "chNotch", "chLowShelf"})
        find<QCheckBox>(name)->setChecked(false);
    run->click();
    EXPECT_EQ(logOperations().mid(3), (QStringList{"Start transform", "HighShelf", "End transform"}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Window, TransformNowWithoutAnInputSaysSo)
{
    find<ImageButton>("cmdTransform")->click();
    EXPECT_EQ(messages, QStringList{"Input File Isn't Exist: "});
    EXPECT_TRUE(logOperations().isEmpty());
}

TEST_F(Window, CloseHidesAndKeepsEverything)
{
    window.present();
    QSignalSpy closed(&window, &TransformWindow::closed);
    find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    spinner("udReverbRate")->stepBy(-2);
    find<ImageButton>("Image13")->click();
    QApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
    window.present();
    EXPECT_EQ(find<QTabWidget>("SSTab1")->currentIndex(), 1);
    EXPECT_EQ(spinner("udReverbRate")->value(), 60);
    QSignalSpy help(&window, &TransformWindow::helpRequested);
    find<ImageButton>("ImgHelpTop")->click();
    EXPECT_EQ(help.count(), 1);
}

TEST_F(Window, CurveDisplayShapesTheFilterCurve)
{
    auto* display = find<CurveDisplay>("AudioTransformDisplay1");
    auto* readout = find<TextPicture>("lMousePos");
    EXPECT_EQ(readout->text(), "0");
    EXPECT_EQ(mousePositionText(1000.0f, "Hz", -3.5f, "dB"), "1000Hz-->-3.5dB");
    EXPECT_EQ(mousePositionText(0.1f, "Hz", 20.0f, "dB"), "0.1Hz-->20dB");
    display->resize(430, 236);

    // A click adds a point where it lands; the filter's curve follows.
    const QPoint at = display->pointAt({11025, -10});
    QTest::mousePress(display, Qt::LeftButton, {}, at);
    QTest::mouseRelease(display, Qt::LeftButton, {}, at);
    ASSERT_EQ(display->curve().points().size(), 3);
    EXPECT_NEAR(display->curve().points()[1].db, -10, 0.5);
    const QVector<CurvePoint> sent = window.workbench().settings("FFTFilter").curve;
    ASSERT_EQ(sent.size(), display->pointCount());
    EXPECT_NEAR(sent[256].db, -10, 0.6);
    // A mouse move shows where it is.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(display->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(display, &move);
    EXPECT_TRUE(readout->text().contains("Hz-->-") && readout->text().endsWith("dB")) << qPrintable(readout->text());
    // A right click removes it again.
    QTest::mouseClick(display, Qt::RightButton, {}, display->pointAt(display->curve().points()[1]));
    EXPECT_EQ(display->curve().points().size(), 2);

    // The settings frames set the display at once.
    find<QCheckBox>("chGridVisible")->setChecked(false);
    EXPECT_FALSE(display->gridVisible());
    find<QCheckBox>("chGridVisible")->setChecked(true);
    EXPECT_TRUE(display->gridVisible());
    find<QRadioButton>("obRaised")->click();
    EXPECT_EQ(display->borderStyle(), CurveDisplay::BorderRaised);
    find<QRadioButton>("ostNone")->click();
    EXPECT_EQ(display->curve().splineType(), SplineType::None);
    auto* steep = find<QSlider>("sSplineSteepnes");
    steep->setValue(1);
    EXPECT_EQ(steep->value(), 2);
    steep->setValue(99);
    EXPECT_EQ(display->curve().steepness(), 64);
    const QVector<CurvePoint> before = display->filterCurve();
    find<QComboBox>("cbLineArraySize")->setCurrentText("16384");
    EXPECT_EQ(display->filterCurve().size(), before.size());
}
