// The workbench window: its controls and their defaults, the parameter rows built from the effect table,
// the check boxes and the effects they switch, the spinners and their boxes, the selection sliders, the
// input file choice, a run from "Transform Now !" on a worker with its log and messages, a run stopped
// by Close, and the curve display of the FFT filter tab.
#include "tools/transform/ui/CurveDisplay.h"
#include "tools/transform/ui/TransformWindow.h"
#include "tools/transform/ui/UpDown.h"
#include "tools/transform/ui/WaveView.h"
#include "support/Sound.h"
#include "widgets/ImageButton.h"
#include "widgets/Modal.h"
#include "widgets/TextPicture.h"
#include "support/Clips.h"
#include "support/Tools.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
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
#include <unistd.h>
#include <cmath>

using namespace tonvera::transform;
using tonvera::widgets::ImageButton;
using tonvera::widgets::TextPicture;

namespace {

// Fixture that builds one fresh TransformWindow per test. SetUp routes every modal dialog to a
// handler that records message-box texts and answers Ok, so no test blocks on a dialog; TearDown
// removes that handler and the file-chooser hook again.
struct Window : ::testing::Test {
    TransformWindow window;

    template <class T>
    T* find(const QString& name)
    {
        // Looks the widget up by object name anywhere under the window, so the names used here
        // must match the window's object names exactly.
        T* w = window.findChild<T*>(name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. A missing widget is reported with its name, and the nullptr goes back to
        // the caller, which asserts where it has to.
        EXPECT_NE(w, nullptr) << qPrintable(name);
        return w;
    }
    // Edit boxes are named "txt…" and the spinners feeding them "ud…", with the same stem after
    // the prefix.
    QLineEdit* box(const QString& name) { return find<QLineEdit>(name); }
    UpDown* spinner(const QString& name) { return find<UpDown>(name); }

    // Shows the Amplitude tab with only Amplify (-5 dB by default) checked.
    void onlyAmplify()
    {
        // Index 0 is the Amplitude tab, as the captions in OpensWithItsDefaults show.
        find<QTabWidget>("SSTab1")->setCurrentIndex(0);
        // Every effect box starts checked, so clearing these seven leaves chAmplify as the only
        // checked box on the tab. The other tabs are left alone because a run uses only the shown
        // tab.
        for (const char* name : {"chInvert", "chReverse", "chSilence", "chNormalize", "chFade", "chVibrato", "chCompressor"})
            find<QCheckBox>(name)->setChecked(false);
    }

    // Presses "Transform Now !" and waits until the run has ended.
    void transformNow()
    {
        // The spy is created before the click, so a run that ends inside click() is still counted.
        QSignalSpy ended(&window, &TransformWindow::transformEnded);
        find<ImageButton>("cmdTransform")->click();
        // If transformEnded already fired during the click, count() is 1 and wait() is skipped.
        // Waiting anyway would block until the 120 s timeout, since the signal would not come
        // again.
        ASSERT_TRUE(ended.count() == 1 || ended.wait(120000));
    }

    // Returns the Operation column (column 2) of each top-level log row, in log order, e.g.
    // {"Start transform", "Equalizer", "End transform"} after one Equalizer run.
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
        // The handler gets every modal dialog. It keeps the text only of QMessageBox ones, and
        // returns Ok for all of them.
        tonvera::widgets::setModalHandlerForTesting([this](QDialog* d) {
            if (auto* box = qobject_cast<QMessageBox*>(d))
                messages << box->text();
            return int(QMessageBox::Ok);
        });
    }
    void TearDown() override
    {
        // Reset to an empty function so a hook set in one test cannot answer dialogs in the next.
        // The file chooser is set only by ChoosingTheInputFile, but it is cleared for every test.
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
    // The window opens on index 3, Equalizer, which is why a plain "Transform Now !" run produces
    // an Equalizer step.
    EXPECT_EQ(tabs->currentIndex(), 3);
    const QStringList captions{"Amplitude", "Delay ", "Filter", "Equalizer", "Other", "FFT Filter"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tabs->tabText(i), captions[i]);
    for (QCheckBox* check : window.findChildren<QCheckBox*>()) {
        // chLogScale and chChain are the only "ch" boxes excluded. Every other one, including
        // chGridVisible and chDelayPhaser, must start checked.
        if (check->objectName().startsWith("ch") && check->objectName() != "chLogScale" && check->objectName() != "chChain") {
            EXPECT_TRUE(check->isChecked()) << qPrintable(check->objectName());
        }
    }
    EXPECT_FALSE(find<QCheckBox>("chChain")->isChecked()) << "one file per effect, unless asked";
    // isVisibleTo checks the window's own show state for the bar, so the check holds even though
    // the window itself is never shown here.
    EXPECT_FALSE(find<QProgressBar>("ProgressBar1")->isVisibleTo(&window));
    EXPECT_EQ(find<QTreeWidget>("ListView1")->headerItem()->text(2), "Operation");
    // These buttons and pictures are checked only for existence, as plain QWidgets.
    for (const char* name : {"Image12", "Image13", "ImgHelpTop", "ImgMinimizeTop1", "ImgTopMinimize2", "OpenFile", "cmdTransform"})
        EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;

    // Spinners: range, step and default as the parameters' table gives them, each box showing its value.
    struct Spin {
        // One expected spinner: object name, range, single step and starting value.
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
    // The table covers 38 of the 43 spinners; the count below and the next test's table pin the
    // rest.
    for (const Spin& s : spins) {
        UpDown* u = spinner(s.name);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->minimum(), s.min) << s.name;
        EXPECT_EQ(u->maximum(), s.max) << s.name;
        EXPECT_EQ(u->singleStep(), s.step) << s.name;
        EXPECT_EQ(u->value(), s.value) << s.name;
        // "udAmplValue" becomes "txtAmplValue": the first two characters are replaced with "txt"
        // to reach the box that shows the value.
        EXPECT_EQ(box(QString(s.name).replace(0, 2, "txt"))->text(), QString::number(s.value)) << s.name;
    }
    EXPECT_EQ(window.findChildren<UpDown*>().size(), 43);
    // The DeleteSilence time box takes typed input, as EveryBoxFollowsItsSpinner exercises; the
    // fade box only mirrors its spinner.
    EXPECT_FALSE(box("txtDeleteSilenceTime")->isReadOnly());
    EXPECT_TRUE(box("txtFadeInit")->isReadOnly());
    // The equaliser: twelve vertical sliders with their band in Tag, all at 0.
    for (int i = 0; i < 12; ++i) {
        // Slider names carry the band index in brackets, "sldEQ(0)" to "sldEQ(11)".
        auto* slider = find<QSlider>(QString("sldEQ(%1)").arg(i));
        EXPECT_EQ(slider->minimum(), -20);
        EXPECT_EQ(slider->maximum(), 20);
        EXPECT_EQ(slider->value(), 0);
        // The Tag property holds the band's frequency as text, taken from EqualizerBandHz at the
        // same index.
        EXPECT_EQ(slider->property("Tag").toString(), QString::number(EqualizerBandHz[i]));
    }
}

TEST_F(Window, ParameterRowsComeFromTheEffectTableUnderTheirOwnNames)
{
    // Each spinner: its caption and unit as the window shows them, and the effect parameter it sets.
    struct Row {
        // stem names the spinner ("ud"+stem) and its labels ("lbl"+stem, "lbl"+stem+"Unit").
        // effect and key name the effect-table entry and its parameter.
        const char *stem, *caption, *unit, *effect, *key;
    } rows[] = {
        {"AmplValue", "", "dB", "Amplify", "gain"},
        {"Normalize", "", "%", "Normalize", "level"},
        {"FadeInit", "Left:", "%", "Fade", "left"},
        {"FadeFin", "Right:", "%", "Fade", "right"},
        {"VibratoFreq", "Freq:", "Hz", "Vibrato", "freq"},
        {"VibratoDepth", "Depth:", "%", "Vibrato", "depth"},
        {"CompressorThr", "Threshold:", "dB", "Compressor", "threshold"},
        {"CompressorRate", "Rate:", "%", "Compressor", "rate"},
        {"CompressorRMS", "RMSTime:", "ms", "Compressor", "rmstime"},
        {"DelayDelay", "Delay:", "", "Delay", "delay"},
        {"DelayDepth", "Depth:", "", "Delay", "depth"},
        {"DelayDecay", "Decay:", "", "Delay", "decay"},
        {"FlangerDelay", "DelayRate:", "", "Flanger", "delayrate"},
        {"FlangerDepth", "Depth:", "", "Flanger", "depth"},
        {"FlangerDecay", "Decay:", "", "Flanger", "decay"},
        {"FlangerSwDepth", "SwDepth:", "", "Flanger", "swdepth"},
        {"FlangerSwRate", "SwRate:", "", "Flanger", "swrate"},
        {"ReverbDelay", "Delay:", "", "Reverb", "delay"},
        {"ReverbDepth", "Depth:", "", "Reverb", "depth"},
        {"ReverbDecay", "Decay:", "", "Reverb", "decay"},
        {"ReverbRate", "Rate:", "", "Reverb", "rate"},
        {"LowPassFreq", "Freq:", "", "LowPass", "freq"},
        {"LowPassSteep", "Steep:", "", "LowPass", "steep"},
        {"HighPassFreq", "Freq:", "", "HighPass", "freq"},
        {"HighPassSteep", "Steep:", "", "HighPass", "steep"},
        {"BandPassFreq", "Freq:", "", "BandPass", "freq"},
        {"BandPassSteep", "Steep:", "", "BandPass", "steep"},
        {"NotchFreq", "Freq:", "", "Notch", "freq"},
        {"NotchSteep", "Steep:", "", "Notch", "steep"},
        {"LowShelfFreq", "Freq:", "", "LowShelf", "freq"},
        {"LowShelfGain", "Gain:", "", "LowShelf", "gain"},
        {"HighShelfFreq", "Freq:", "", "HighShelf", "freq"},
        {"HighShelfGain", "Gain:", "", "HighShelf", "gain"},
        {"ResampleVal", "Rate:", "%", "Resample", "rate"},
        {"NoiseLevel", "Level:", "dB", "AddNoise", "level"},
        {"DeleteSilenceLevel", "Level:", "dB", "DeleteSilence", "level"},
        {"DeleteSilenceTime", "Time:", "", "DeleteSilence", "time"},
        {"MixNorm", "Streight:", "%", "MixArray", "streight"},
        {"MixRevrs", "Reverse:", "%", "MixArray", "reverse"},
        {"TrimLevel", "Level:", "dB", "Trim", "level"},
        {"TrimFadeTime", "Fade:", "", "Trim", "fade"},
        {"MixStereoLeft", "Left:", "%", "MixStereoChannels", "left"},
        {"MixStereoRight", "Right:", "%", "MixStereoChannels", "right"},
    };
    for (const Row& r : rows) {
        const QString stem = r.stem;
        UpDown* u = spinner("ud" + stem);
        ASSERT_NE(u, nullptr);
        // The caption must share the spinner's parent, so it sits in the same frame as its spinner
        // and not in another tab.
        auto* caption = find<TextPicture>("lbl" + stem);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), r.caption) << r.stem;
        EXPECT_EQ(caption->parentWidget(), u->parentWidget()) << r.stem;
        // findChild rather than find: a row may have no unit label, which reads as an empty string
        // without failing.
        auto* unit = window.findChild<TextPicture*>("lbl" + stem + "Unit");
        EXPECT_EQ(unit ? unit->text() : QString(), r.unit) << r.stem;
        // The spinner sets its own parameter of its own effect, at the table's range.
        const EffectInfo* effect = findEffect(r.effect);
        ASSERT_NE(effect, nullptr);
        // paramIndex returns a negative value for an unknown key; checked before it is used as an
        // index.
        const int index = effect->paramIndex(r.key);
        ASSERT_GE(index, 0) << r.stem;
        EXPECT_EQ(u->minimum(), effect->params[index].minimum) << r.stem;
        EXPECT_EQ(u->maximum(), effect->params[index].maximum) << r.stem;
        // Setting the spinner to its minimum and reading the workbench's values at the same index
        // proves that this spinner writes exactly this parameter of this effect.
        u->setValue(u->minimum());
        EXPECT_EQ(window.workbench().settings(r.effect).values[index], u->minimum()) << r.stem;
    }
    // std::size(rows) is 43, so every spinner in the window has a row above.
    EXPECT_EQ(window.findChildren<UpDown*>().size(), int(std::size(rows)));
    // The Phaser and the Expander read the parameters of the frame they share.
    EXPECT_EQ(window.workbench().settings("Phaser").values, window.workbench().settings("Delay").values);
    EXPECT_EQ(window.workbench().settings("Expander").values, window.workbench().settings("Compressor").values);
    // The equaliser's band labels are the table's too.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(find<QSlider>(QString("sldEQ(%1)").arg(i))->accessibleName(), findEffect("Equalizer")->params[i].caption);
}

TEST_F(Window, CheckBoxesSwitchTheirEffects)
{
    // 26 box-to-effect pairs; the effect names are the workbench's, which differ from the box
    // names for chMixStereo.
    const QPair<const char*, const char*> switches[] = {
        {"chInvert", "Invert"},         {"chReverse", "Reverse"},         {"chSilence", "Silence"},
        {"chAmplify", "Amplify"},       {"chNormalize", "Normalize"},     {"chFade", "Fade"},
        {"chVibrato", "Vibrato"},       {"chCompressor", "Compressor"},   {"chDelay", "Delay"},
        {"chPhaser", "Phaser"},         {"chFlanger", "Flanger"},         {"chReverb", "Reverb"},
        {"chLowPass", "LowPass"},       {"chHighPass", "HighPass"},       {"chBandPass", "BandPass"},
        {"chNotch", "Notch"},           {"chLowShelf", "LowShelf"},       {"chHighShelf", "HighShelf"},
        {"chResample", "Resample"},     {"chAddNoise", "AddNoise"},       {"chEnvelope", "Envelope"},
        {"chDeleteSilence", "DeleteSilence"}, {"chMixArray", "MixArray"}, {"chTrim", "Trim"},
        {"chMixStereo", "MixStereoChannels"}, {"chFFTFilter", "FFTFilter"},
    };
    // Each effect must start checked and follow its box both off and on again. Checking only one
    // direction would miss a box that can switch an effect off but never back on.
    for (const auto& [name, effect] : switches) {
        auto* box = find<QCheckBox>(name);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(window.workbench().isChecked(effect)) << name;
        box->setChecked(false);
        EXPECT_FALSE(window.workbench().isChecked(effect)) << name;
        box->setChecked(true);
        EXPECT_TRUE(window.workbench().isChecked(effect)) << name;
    }
    // "Delay/Phaser" is read by nothing.
    find<QCheckBox>("chDelayPhaser")->setChecked(false);
    // Delay and Phaser stay on because their own boxes are still checked.
    EXPECT_TRUE(window.workbench().isChecked("Delay"));
    EXPECT_TRUE(window.workbench().isChecked("Phaser"));
}

TEST_F(Window, EveryBoxFollowsItsSpinnerWhichStopsAtItsEnds)
{
    // Runs over every spinner, so a box that fails to follow its spinner shows up with the
    // spinner's name.
    for (UpDown* u : window.findChildren<UpDown*>()) {
        QLineEdit* shown = box(u->objectName().replace(0, 2, "txt"));
        // One step from the default, e.g. udAmplValue -5 to -4, or udNormalize 100 held at 100.
        u->stepBy(1);
        EXPECT_EQ(shown->text(), QString::number(u->value())) << qPrintable(u->objectName());
        // A huge step count must clamp at the maximum, and a further step must not pass it.
        u->stepBy(100000);
        EXPECT_EQ(u->value(), u->maximum());
        u->stepBy(1);
        EXPECT_EQ(u->value(), u->maximum());
        EXPECT_EQ(shown->text(), QString::number(u->maximum())) << qPrintable(u->objectName());
    }
    // The shelf gain steps by 5 from -40 and stops at -92.
    UpDown* gain = spinner("udLowShelfGain");
    gain->setValue(-40);
    // A key press goes through the same single step: with step 5, -40 becomes -45.
    QTest::keyClick(gain, Qt::Key_Down);
    EXPECT_EQ(gain->value(), -45);
    // Twenty more steps of 5 would reach -145. From -45, nine steps reach -90, and the next would
    // be -95, which clamps to the minimum -92 that is not a multiple of 5 from -40.
    for (int i = 0; i < 20; ++i)
        gain->stepBy(-1);
    EXPECT_EQ(gain->value(), -92);
    EXPECT_EQ(box("txtLowShelfGain")->text(), "-92");
    // The workbench reads the spinner.
    EXPECT_EQ(window.workbench().settings("LowShelf").values[1], -92);
    // A value typed into a DeleteSilence box goes to its spinner, kept in range.
    QLineEdit* time = box("txtDeleteSilenceTime");
    // 5000 is above the maximum of 1000, so it is clamped and the box is rewritten with the
    // clamped value.
    time->setText("5000");
    emit time->editingFinished();
    EXPECT_EQ(spinner("udDeleteSilenceTime")->value(), 1000);
    EXPECT_EQ(time->text(), "1000");
    // Text that is no number is dropped, and the box shows the last valid value again.
    time->setText("words");
    emit time->editingFinished();
    EXPECT_EQ(time->text(), "1000");
}

TEST_F(Window, EndSliderStaysBehindTheStart)
{
    auto* start = find<QSlider>("slStartPos");
    auto* end = find<QSlider>("slEndPos");
    // The end, moved below the start at 40, is raised to the start.
    start->setValue(40);
    end->setValue(20);
    EXPECT_EQ(end->value(), 40);
    // Only the end slider is held. Moving the start to 70 leaves the end at 40, and the workbench
    // reports both exactly as the sliders stand.
    start->setValue(70);
    EXPECT_EQ(start->value(), 70);
    EXPECT_EQ(end->value(), 40);
    EXPECT_EQ(window.workbench().startPercent(), 70);
    EXPECT_EQ(window.workbench().endPercent(), 40);
}

TEST_F(Window, ChoosingTheInputFile)
{
    // Captured by reference, so clearing it later makes the chooser return nothing, the same as a
    // cancelled dialog.
    QStringList answer{"C:\\Music\\live.take2.wav"};
    tonvera::widgets::setFileChooserForTesting([&](QFileDialog* d) {
        // All name filters are joined, so each pattern may sit in any filter of the dialog.
        const QString filters = d->nameFilters().join(" ");
        for (const char* pattern : {"*.wav", "*.mp3", "*.wma", "*.ogg", "*.opus", "*.flac", "*.m4a"})
            EXPECT_TRUE(filters.contains(pattern)) << pattern;
        return answer;
    });
    find<ImageButton>("OpenFile")->click();
    EXPECT_EQ(box("Text1")->text(), "C:\\Music\\live.take2.wav");
    // The folder keeps its trailing separator, and the base drops only the last extension:
    // "live.take2.wav" gives "live.take2".
    EXPECT_EQ(window.workbench().inputFolder(), "C:\\Music\\");
    EXPECT_EQ(window.workbench().inputBase(), "live.take2");
    // An empty answer counts as a cancel and must leave the chosen input as it was.
    answer.clear();   // cancelled
    find<ImageButton>("OpenFile")->click();
    EXPECT_EQ(window.workbench().inputPath(), "C:\\Music\\live.take2.wav");
}

TEST_F(Window, TransformNowRunsTheShownTabOnAWorkerAndLogsIt)
{
    QTemporaryDir dir;
    // A 0.5 s mono clip at 22050 Hz, written into the temporary folder that also receives the
    // outputs.
    const QString input = testtools::makeClip(dir.path(), {"song.wav", 22050, 1, 440, 0.5});
    window.useInputFile(input);
    auto* run = find<ImageButton>("cmdTransform");
    auto* log = find<QTreeWidget>("ListView1");
    // While the run goes on the window stays live, and a second click starts nothing.
    bool triedAgain = false, barShown = false;
    // Row 2 appears once the Start row and the first step row are logged, so at that point the run
    // is certainly still going.
    QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        // triedAgain keeps the checks and the second start to a single time, since more rows
        // follow.
        if (log->topLevelItemCount() == 2 && !triedAgain) {
            triedAgain = true;
            barShown = find<QProgressBar>("ProgressBar1")->isVisibleTo(&window);
            EXPECT_FALSE(run->isEnabled());
            EXPECT_TRUE(window.isRunning());
            // Called directly, bypassing the disabled button; the count of one transformEnded
            // below shows it started no second run.
            window.runTransform();
        }
    });
    QSignalSpy ended(&window, &TransformWindow::transformEnded);
    run->click();
    // click() has already returned while the worker is still running, so the event loop stays free
    // for the log updates.
    EXPECT_TRUE(window.isRunning());   // the click returned; the run goes on on its worker
    ASSERT_TRUE(ended.wait(120000));
    EXPECT_TRUE(triedAgain);
    EXPECT_TRUE(barShown);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(logOperations(), (QStringList{"Start transform", "Equalizer", "End transform"}));
    // Column 3 holds the output file name for a step and "-" for the Start and End rows; UserRole
    // on column 0 holds the row's LogPicture.
    EXPECT_EQ(log->topLevelItem(1)->text(3), "song_equalizer.wav");
    EXPECT_EQ(log->topLevelItem(0)->text(3), "-");
    EXPECT_EQ(log->topLevelItem(0)->data(0, Qt::UserRole).toInt(), int(LogPicture::StartEnd));
    EXPECT_EQ(log->topLevelItem(1)->data(0, Qt::UserRole).toInt(), int(LogPicture::Step));
    EXPECT_EQ(window.lastReport().outputs, QStringList{dir.filePath("song_equalizer.wav")});
    // Every band at 0 dB: the mono input widened to stereo, sample for sample (read by ffprobe and sox).
    const testtools::ProbeInfo p = testtools::probe(dir.filePath("song_equalizer.wav"));
    EXPECT_EQ(p.codec, "pcm_s16le");
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.sampleRate, 22050);
    // Decoded as interleaved 16-bit samples. Stereo output holds two samples per mono input
    // sample, left then right.
    const QVector<qint16> in = testtools::decodeWithSox(input), out = testtools::decodeWithSox(dir.filePath("song_equalizer.wav"));
    ASSERT_EQ(out.size(), 2 * in.size());
    // Every 97th frame is compared, so the whole clip is spread-checked without comparing each
    // sample.
    for (int i = 0; i < in.size(); i += 97)
        ASSERT_TRUE(out[2 * i] == in[i] && out[2 * i + 1] == in[i]) << i;
    EXPECT_FALSE(find<QProgressBar>("ProgressBar1")->isVisibleTo(&window));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(window.isRunning());

    // The Filter tab with one box checked, and a parameter changed; the log keeps growing.
    find<QTabWidget>("SSTab1")->setCurrentIndex(2);
    for (const char* name : {"chLowPass", "chHighPass", "chBandPass", "chNotch", "chLowShelf"})
        find<QCheckBox>(name)->setChecked(false);
    spinner("udHighShelfGain")->setValue(-20);
    transformNow();
    // mid(3) skips the three rows of the first run, because the log is not cleared between runs.
    EXPECT_EQ(logOperations().mid(3), (QStringList{"Start transform", "HighShelf", "End transform"}));
    // Output names are the input base plus the lower-cased effect name, e.g. "song_highshelf.wav".
    EXPECT_EQ(window.lastReport().outputs, QStringList{dir.filePath("song_highshelf.wav")});
    EXPECT_EQ(testtools::probe(dir.filePath("song_highshelf.wav")).channels, 2);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Window, CloseStopsARunAfterTheBlockInHand)
{
    QTemporaryDir dir;
    // A 60 s stereo clip at 44100 Hz, long enough that the run is still in its early steps when
    // the close arrives.
    const QString input = testtools::makeClip(dir.path(), {"long.wav", 44100, 2, 440, 60.0});
    window.useInputFile(input);
    // present() shows the window, so the close below can hide it.
    window.present();
    find<QTabWidget>("SSTab1")->setCurrentIndex(0);   // nine steps
    auto* log = find<QTreeWidget>("ListView1");
    QSignalSpy closed(&window, &TransformWindow::closed);
    // Close as soon as the first step shows.
    QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (log->topLevelItemCount() == 2)
            find<ImageButton>("Image13")->click();
    });
    // transformNow still waits for transformEnded, so the stopped run must end with the signal
    // even after the close.
    transformNow();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
    const TransformReport& report = window.lastReport();
    EXPECT_TRUE(report.cancelled);
    // Fewer than nine outputs means the close stopped the run before all of the tab's steps were
    // done.
    EXPECT_LT(report.outputs.size(), 9);
    EXPECT_EQ(logOperations().last(), "End transform");
    // What was written is complete; the stopped step left nothing, not even a temporary file.
    QStringList expected{"long.wav"};
    // Each file that was reported must have the full 60 s duration; a file cut short by the close
    // would fail here.
    for (const QString& output : report.outputs) {
        expected << QFileInfo(output).fileName();
        EXPECT_NEAR(testtools::probe(output).durationSec, 60.0, 0.01) << qPrintable(output);
    }
    expected.sort();
    // Hidden files are listed too, so a leftover temporary file from the stopped step would make
    // the list differ.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    // The window runs again when shown again.
    window.present();
    find<QTabWidget>("SSTab1")->setCurrentIndex(3);
    // Removes the close hook so the second run is not closed as well.
    QObject::disconnect(log->model(), nullptr, &window, nullptr);
    transformNow();
    EXPECT_FALSE(window.lastReport().cancelled);
    EXPECT_EQ(window.lastReport().outputs, QStringList{dir.filePath("long_equalizer.wav")});
}

TEST_F(Window, FailuresOnTheWorkerAreLoggedWithTheirReasons)
{
    QTemporaryDir dir;
    const QString input = testtools::makeClip(dir.path(), {"s.wav", 22050, 2, 440, 0.3});
    window.useInputFile(input);
    // The start beyond the end: each step of the tab fails with the reason, and nothing is written.
    find<QSlider>("slStartPos")->setValue(95);
    // Index 1 is the Delay tab, with four checked steps: Delay, Phaser, Flanger and Reverb.
    find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    transformNow();
    auto* log = find<QTreeWidget>("ListView1");
    // Six rows: Start, the four failed steps, and End.
    ASSERT_EQ(log->topLevelItemCount(), 6);
    EXPECT_EQ(log->topLevelItem(2)->text(2), "Phaser");
    EXPECT_EQ(log->topLevelItem(2)->data(0, Qt::UserRole).toInt(), int(LogPicture::Failed));
    EXPECT_TRUE(log->topLevelItem(2)->text(3).contains("beyond the end")) << qPrintable(log->topLevelItem(2)->text(3));
    ASSERT_EQ(window.lastReport().failures.size(), 4);
    EXPECT_EQ(window.lastReport().failures[1].step, "Phaser");
    EXPECT_TRUE(window.lastReport().outputs.isEmpty());

    // An output folder that takes no files (not for root, who writes anyway).
    if (geteuid() != 0) {
        find<QSlider>("slStartPos")->setValue(10);
        find<QTabWidget>("SSTab1")->setCurrentIndex(3);
        // Read and search only, so no file can be created in the folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        transformNow();
        // Write permission is given back before any assertion, because a failing ASSERT returns at
        // once and the temporary folder could not be removed otherwise.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(window.lastReport().failures.size(), 1);
        EXPECT_TRUE(window.lastReport().failures[0].reason.startsWith("cannot create s_equalizer.wav"));
        // The last row is End transform, so the failed Equalizer step is the second to last.
        EXPECT_EQ(log->topLevelItem(log->topLevelItemCount() - 2)->data(0, Qt::UserRole).toInt(), int(LogPicture::Failed));
    }
    // Neither the start beyond the end nor the closed folder left any file beside the input,
    // hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"s.wav"});
    EXPECT_TRUE(messages.isEmpty());

    // A file that is no audio: the worker's refusal comes as the message after the run, with no row.
    const int rows = log->topLevelItemCount();
    const QString text = dir.filePath("words.wav");
    // A text file with a .wav name, so the refusal comes from reading the content and not from the
    // extension.
    testtools::writeFile(text, "only words, no audio");
    window.useInputFile(text);
    transformNow();
    EXPECT_EQ(messages, QStringList{"Input File Format Isn't Correct: " + text});
    // Not even Start or End rows are added for an input that is refused.
    EXPECT_EQ(log->topLevelItemCount(), rows);
}

TEST_F(Window, TransformNowWithoutAnInputSaysSo)
{
    // With no input chosen, the message ends right after the colon, and the run logs nothing.
    transformNow();
    EXPECT_EQ(messages, QStringList{"Input File Isn't Exist: "});
    EXPECT_TRUE(logOperations().isEmpty());
}

TEST_F(Window, CloseHidesAndKeepsEverything)
{
    window.present();
    QSignalSpy closed(&window, &TransformWindow::closed);
    find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    // ReverbRate starts at 70 with step 5, so two steps down make 60, the value checked after
    // reopening.
    spinner("udReverbRate")->stepBy(-2);
    find<ImageButton>("Image13")->click();
    // Runs the pending events before the checks.
    QApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
    // Showing the window again keeps the tab and spinner value set before the close.
    window.present();
    EXPECT_EQ(find<QTabWidget>("SSTab1")->currentIndex(), 1);
    EXPECT_EQ(spinner("udReverbRate")->value(), 60);
    QSignalSpy help(&window, &TransformWindow::helpRequested);
    // The help picture only emits helpRequested; the window opens no help itself.
    find<ImageButton>("ImgHelpTop")->click();
    EXPECT_EQ(help.count(), 1);
}

TEST_F(Window, CurveDisplayShapesTheFilterCurve)
{
    auto* display = find<CurveDisplay>("AudioTransformDisplay1");
    auto* readout = find<TextPicture>("lMousePos");
    // The mouse readout starts as "0".
    EXPECT_EQ(readout->text(), "0");
    // Format: frequency, unit, "-->", level, unit; whole numbers lose their decimals, as 20.0f
    // gives "20".
    EXPECT_EQ(mousePositionText(1000.0f, "Hz", -3.5f, "dB"), "1000Hz-->-3.5dB");
    EXPECT_EQ(mousePositionText(0.1f, "Hz", 20.0f, "dB"), "0.1Hz-->20dB");
    // A fixed size so pointAt and the mouse events agree on the same pixel mapping.
    display->resize(430, 236);

    // A click adds a point where it lands; the filter's curve follows.
    const QPoint at = display->pointAt({11025, -10});
    QTest::mousePress(display, Qt::LeftButton, {}, at);
    QTest::mouseRelease(display, Qt::LeftButton, {}, at);
    // A point added between the two ends lands at index 1, kept in frequency order.
    ASSERT_EQ(display->curve().points().size(), 3);
    // The 0.5 dB tolerance allows for the pixel rounding between pointAt and the click.
    EXPECT_NEAR(display->curve().points()[1].db, -10, 0.5);
    // The workbench gets the curve sampled to the display's point count, not the three points.
    const QVector<CurvePoint> sent = window.workbench().settings("FFTFilter").curve;
    ASSERT_EQ(sent.size(), display->pointCount());
    EXPECT_NEAR(sent[256].db, -10, 0.6);
    // A mouse move shows where it is.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(display->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(display, &move);
    // The level is negative, so the readout contains "Hz-->-".
    EXPECT_TRUE(readout->text().contains("Hz-->-") && readout->text().endsWith("dB")) << qPrintable(readout->text());
    // A right click removes it again.
    QTest::mouseClick(display, Qt::RightButton, {}, display->pointAt(display->curve().points()[1]));
    EXPECT_EQ(display->curve().points().size(), 2);

    // The settings frames set the display at once.
    find<QCheckBox>("chGridVisible")->setChecked(false);
    EXPECT_FALSE(display->gridVisible());
    find<QCheckBox>("chGridVisible")->setChecked(true);
    EXPECT_TRUE(display->gridVisible());
    // The border and spline radio buttons take effect at once, with no apply step.
    find<QRadioButton>("obRaised")->click();
    EXPECT_EQ(display->borderStyle(), CurveDisplay::BorderRaised);
    find<QRadioButton>("ostNone")->click();
    EXPECT_EQ(display->curve().splineType(), SplineType::None);
    auto* steep = find<QSlider>("sSplineSteepnes");
    // The slider's range starts at 2, so 1 is raised to 2.
    steep->setValue(1);
    EXPECT_EQ(steep->value(), 2);
    // The slider takes 99, but the curve keeps its steepness capped at 64.
    steep->setValue(99);
    EXPECT_EQ(display->curve().steepness(), 64);
    const QVector<CurvePoint> before = display->filterCurve();
    // Changing the line array size must keep the filter curve's sample count unchanged.
    find<QComboBox>("cbLineArraySize")->setCurrentText("16384");
    EXPECT_EQ(display->filterCurve().size(), before.size());
}

// The waveform of the input with the selection on it, and the positions as times of the input.
TEST_F(Window, TheWaveformShowsTheSelectionAndThePositionsAsTimes)
{
    QTemporaryDir dir;
    // A 2 s mono clip at 22050 Hz, so 44100 frames.
    const QString input = testtools::makeClip(dir.path(), {"song.wav", 22050, 1, 440, 2.0});
    auto* wave = find<WaveView>("picWave");
    // Before any input, the waveform is empty and the time labels are blank.
    EXPECT_TRUE(wave->waveform().isEmpty());
    EXPECT_EQ(find<TextPicture>("lblStartTime")->text(), "");
    window.useInputFile(input);
    EXPECT_EQ(wave->waveform().frames, 44100);
    // The default selection of 10% to 90% of 2 s gives 0.200 s and 1.800 s, shown as m:ss.mmm.
    EXPECT_EQ(find<TextPicture>("lblStartTime")->text(), "0:00.200");
    EXPECT_EQ(find<TextPicture>("lblEndTime")->text(), "0:01.800");
    find<QSlider>("slStartPos")->setValue(50);
    find<QSlider>("slEndPos")->setValue(75);
    // 50% and 75% of 2 s are 1.000 s and 1.500 s.
    EXPECT_EQ(find<TextPicture>("lblStartTime")->text(), "0:01.000");
    EXPECT_EQ(find<TextPicture>("lblEndTime")->text(), "0:01.500");

    // The selection is drawn: inside it the picture is lit, outside it dark.
    window.show();
    const QImage picture = wave->grab().toImage();
    const int y = wave->height() / 2;
    // Reads the blue channel on the middle row at the x that xOf gives for a fraction of the
    // input.
    const auto lit = [&](double fraction) { return picture.pixelColor(wave->xOf(fraction) , y).blue(); };
    // 0.62 lies inside the 0.50–0.75 selection and 0.30 outside it; the inside must be more than
    // 60 blue levels brighter.
    EXPECT_GT(lit(0.62), lit(0.30) + 60) << "selection " << lit(0.62) << " outside " << lit(0.30);
}

// "Apply in order" chains the tab's checked effects into one file.
TEST_F(Window, ApplyInOrderWritesOneFile)
{
    QTemporaryDir dir;
    // A stereo clip, so the output keeps the input's sample count with no widening.
    const QString input = testtools::makeClip(dir.path(), {"song.wav", 22050, 2, 440, 0.5});
    window.useInputFile(input);
    find<QTabWidget>("SSTab1")->setCurrentIndex(0);
    // Leaves Invert and Amplify as the only checked boxes of the Amplitude tab.
    for (const char* name : {"chReverse", "chSilence", "chNormalize", "chFade", "chVibrato", "chCompressor"})
        find<QCheckBox>(name)->setChecked(false);
    find<QCheckBox>("chChain")->setChecked(true);   // Invert, then Amplify
    transformNow();
    // The chain still logs each step on its own row, but writes one file named base + "_chain".
    EXPECT_EQ(logOperations(), (QStringList{"Start transform", "Invert", "Amplify", "End transform"}));
    EXPECT_EQ(window.lastReport().outputs, QStringList{dir.filePath("song_chain.wav")});
    EXPECT_EQ(find<QTreeWidget>("ListView1")->topLevelItem(1)->text(3), "song_chain.wav");
    const QVector<qint16> in = testtools::decodeWithSox(input), out = testtools::decodeWithSox(dir.filePath("song_chain.wav"));
    ASSERT_EQ(out.size(), in.size());
    // The middle of the interleaved samples lies inside the default 10%–90% selection.
    const qint64 mid = in.size() / 2;   // inside the selection: inverted and 5 dB down
    // Inverted and scaled by 10^(-5/20), about 0.562: an input of 1000 must come out near -562,
    // within 2 for 16-bit rounding.
    EXPECT_NEAR(double(out[mid]), -in[mid] * std::pow(10.0, -5.0 / 20), 2);
    EXPECT_TRUE(messages.isEmpty());
}

// Listening to the selection plays exactly it; the preview plays the checked effects' result and
// writes nothing beside the input.
TEST_F(Window, ListenAndPreviewPlayTheSelectionAtTheSink)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    // A 2 s stereo 1 kHz clip at 44100 Hz.
    const QString input = testtools::makeClip(dir.path(), {"song.wav", 44100, 2, 1000, 2.0});
    window.useInputFile(input);
    // The selection runs from 25% to 75%: 0.5 s to 1.5 s, one second long.
    find<QSlider>("slStartPos")->setValue(25);
    find<QSlider>("slEndPos")->setValue(75);
    auto* listen = find<ImageButton>("cmdListen");
    // The spy is on the window's player, which plays both Listen and Preview sounds.
    QSignalSpy stopped(&window.listening(), &StretchPlayer::stopped);

    // Created before the click so the recording spans the whole playback.
    testtools::Recording heardSelection;
    listen->click();
    // The button reads "Stop" while its sound plays and "Listen" again once it ends.
    EXPECT_EQ(listen->words(), "Stop");
    ASSERT_TRUE(stopped.wait(10000));
    const QVector<qint16> selection = heardSelection.stop();
    EXPECT_EQ(listen->words(), "Listen");
    const testtools::SoundSpan span = testtools::soundSpan(selection);
    // The heard span, in sink frames over the sink rate, must be the 1 s selection within 5%.
    EXPECT_NEAR(double(span.frames()) / testtools::SinkRate, 1.0, 0.05);

    // The Amplitude tab with only Amplify (-5 dB) checked: the preview is heard 5 dB down.
    onlyAmplify();
    testtools::Recording heardPreview;
    find<ImageButton>("cmdPreview")->click();
    // A longer wait than Listen's, since the preview is rendered before it sounds.
    ASSERT_TRUE(stopped.wait(20000));
    const QVector<qint16> preview = heardPreview.stop();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    const testtools::SoundSpan previewSpan = testtools::soundSpan(preview);
    EXPECT_NEAR(double(previewSpan.frames()) / testtools::SinkRate, 1.0, 0.05);
    int loud = 0, soft = 0;
    for (qint16 v : selection)
        loud = std::max(loud, std::abs(int(v)));
    for (qint16 v : preview)
        soft = std::max(soft, std::abs(int(v)));
    // The preview's peak over the selection's must be near 10^(-5/20), about 0.562.
    EXPECT_NEAR(double(soft) / loud, std::pow(10.0, -5.0 / 20), 0.03);
    // The preview must leave no file of any kind in the input's folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"song.wav"});
}

// Listen and Preview each stop only their own sound: the other button, pressed meanwhile, switches
// to its sound instead of silencing the window.
TEST_F(Window, ListenAndPreviewSwitchToEachOther)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    // A 6 s clip, so each sound is still playing while the other button is pressed.
    const QString input = testtools::makeClip(dir.path(), {"song.wav", 44100, 2, 1000, 6.0});
    window.useInputFile(input);
    onlyAmplify();
    auto* listen = find<ImageButton>("cmdListen");
    auto* preview = find<ImageButton>("cmdPreview");
    const auto playing = [&] { return window.listening().isPlaying(); };
    // A sound whose path is not the input is the rendered preview.
    const auto previewSounds = [&] { return playing() && window.listening().path() != input; };

    listen->click();
    ASSERT_TRUE(playing());
    // Preview pressed during Listen: the labels switch at once, while the preview is heard only
    // once it has been rendered.
    preview->click();
    EXPECT_EQ(listen->words(), "Listen");
    EXPECT_EQ(preview->words(), "Stop");
    ASSERT_TRUE(QTest::qWaitFor(previewSounds, 20000));
    EXPECT_EQ(preview->words(), "Stop");

    // Listen during the preview switches back to the input and resets the Preview label.
    listen->click();
    EXPECT_TRUE(playing());
    EXPECT_EQ(window.listening().path(), input);
    EXPECT_EQ(listen->words(), "Stop");
    EXPECT_EQ(preview->words(), "Preview");

    // Preview pressed and pressed again before its sound is rendered stays silent.
    preview->click();
    // The second press cancels the preview before its sound is ready.
    preview->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->words() == "Preview"; }, 20000));
    // A further 300 ms so a preview starting late would still be caught.
    QTest::qWait(300);
    EXPECT_FALSE(previewSounds());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

// A compressed input shows its waveform and times and is heard through the sink like a WAV one.
TEST_F(Window, CompressedInputsShowTheirWaveformAndAreHeard)
{
    REQUIRE_SOUND_SERVER();
    QTemporaryDir dir;
    // Each compressed format in turn, each a 2 s stereo 44100 Hz clip; SCOPED_TRACE names the
    // format in any failure.
    for (const char* name : {"song.flac", "song.opus", "song.m4a"}) {
        SCOPED_TRACE(name);
        const QString input = testtools::makeClip(dir.path(), {name, 44100, 2, 1000, 2.0});
        window.useInputFile(input);
        find<QSlider>("slStartPos")->setValue(25);
        find<QSlider>("slEndPos")->setValue(75);
        EXPECT_FALSE(find<WaveView>("picWave")->waveform().isEmpty());
        // 25% and 75% of 2 s give 0.500 s and 1.500 s, the same as for a WAV input.
        EXPECT_EQ(find<TextPicture>("lblStartTime")->text(), "0:00.500");
        EXPECT_EQ(find<TextPicture>("lblEndTime")->text(), "0:01.500");
        // A new spy for each format, so a stop from the previous format is not counted.
        QSignalSpy stopped(&window.listening(), &StretchPlayer::stopped);
        testtools::Recording heard;
        find<ImageButton>("cmdListen")->click();
        ASSERT_TRUE(stopped.wait(10000));
        const testtools::SoundSpan span = testtools::soundSpan(heard.stop());
        EXPECT_NEAR(double(span.frames()) / testtools::SinkRate, 1.0, 0.05);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    }
}
