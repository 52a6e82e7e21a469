// The file conversion engine: the job over a list of files, the per-file conversion, and the copy
// loop, without windows. The conversion window and tonvera-cli both drive it.
//
// Job (convertCheckedFiles): compares the mode code — read afresh at each comparison, so a window may
// change it during a run — with the sixteen file modes in the fixed order of modes::JobOrder. For each
// match it makes the mode's pass setup, takes the list's row count once, and converts each row that
// is checked when the pass reaches it, in list order, selecting it first. A stop request (Cancel) ends
// the job before the next checked row; the file in hand ends after its block and is kept, finished.
//
// One file (convertFile): opens the source, writes it under a temporary name with the mode's writer
// settings, closes both, and gives the finished file its final name (OutputNaming.h: never an existing
// file). A file that fails — source unreadable, output not creatable, read or write error part-way — is
// reported in the outcome with a reason and leaves no output behind. A source that ends well before the
// length its header promises is converted as far as it can be read, with a warning. Safe to run on several threads at once with separate
// observers (tonvera-cli --jobs); the window runs it on its one thread.
//
// Progress (ConversionObserver): per file, status("Converting <path>", or "Converting File <path>"
// for WAV), then after every block of Channels x SampleRate frames progress(fraction of Length),
// progressText("Progress 42 %"), letEventsRun() and stopRequested(). The text starts at
// "Progress 0%" and ends at "Progress 100%"; between, it shows the whole percent.
//
// A window drives it thus: createOutputFolder (OutputNaming.h; on failure show why and do not start),
// then convertCheckedFiles(list adapter, mode getter, folder, observer) with progress() as the bar,
// progressText() as the text, letEventsRun() as processEvents(), stopRequested() as the Cancel flag,
// and afterwards failureMessage(report), shown when not empty. tonvera-cli runs convertFile on
// several threads instead.
#pragma once
#include "common/JobObserver.h"
#include "components/audiofile/AudioFileSettings.h"
#include "convert/Modes.h"
#include "convert/OutputNaming.h"

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace tonvera {
class AudioFile;
}

namespace tonvera::convert {

class ConversionObserver : public JobObserver {
public:
    virtual void progressText(const QString& text) { (void)text; }
};

// "Progress 42 %" for 42.93 percent: the whole percent, never more than 100.
QString progressText(double percent);

// Writer settings a pass makes once (prepareMp3, prepareOgg); the per-file target steps (VOX 0, WAV
// "", WMA 41) are made by convertFile itself.
struct WriterSetup {
    std::optional<audiofile::Mp3EncoderSettings> mp3;  // unset: the component's defaults
    std::optional<audiofile::OggSettings> ogg;
};
void prepareMp3(WriterSetup& setup);   // 44100 Hz, 320 kbit/s, 2 channels
void prepareOgg(WriterSetup& setup);   // 44100 Hz, 2 channels, 128 kbit/s
WriterSetup passSetup(const modes::FileMode& mode);

struct FileOutcome {
    enum Status { Converted, Cancelled, Failed } status = Failed;
    QString output;    // the path written (kept for Converted and Cancelled), empty when Failed
    QString reason;    // why it failed
    QString warning;   // what was wrong with a source that was converted as far as it could be read
};

// Converts source (whose file name, without folder, names the output) into the namer's folder.
FileOutcome convertFile(const modes::FileMode& mode, const WriterSetup& setup, const QString& source,
                        const QString& fileName, OutputNamer& namer, ConversionObserver& observer);

// The copy loop: reader open on the source; opens output on writer (already set up), copies block by
// block with progress, closes both. On failure the output is deleted. A source that delivers less than
// its length promises gets a warning in the outcome.
FileOutcome copyAudio(AudioFile& reader, AudioFile& writer, const QString& output, ConversionObserver& observer);

// What the job reads from a file list. Rows are 0-based; a row is read when the job reaches it.
class ConversionList {
public:
    virtual ~ConversionList() = default;
    virtual int count() const = 0;
    virtual bool isChecked(int row) const = 0;
    virtual QString path(int row) const = 0;          // the source's full path
    virtual QString fileName(int row) const;          // default: the file name of path(row)
    virtual void select(int row) { (void)row; }       // the row being converted
};

// A list of (path, checked) items, as tonvera-cli and tests have them.
struct ListItem {
    QString path;
    bool checked = true;
};
class ItemList : public ConversionList {
public:
    explicit ItemList(QVector<ListItem> items) : m_items(std::move(items)) {}
    int count() const override { return int(m_items.size()); }
    bool isChecked(int row) const override { return m_items[row].checked; }
    QString path(int row) const override { return m_items[row].path; }
    void select(int row) override { m_selected = row; }
    int selected() const { return m_selected; }

private:
    QVector<ListItem> m_items;
    int m_selected = -1;
};

struct FileFailure {
    QString source;
    QString reason;
};

struct JobReport {
    QStringList outputs;              // every file written (converted or cut short by Cancel)
    QVector<FileFailure> failures;    // files that could not be converted, in the order met
    QVector<FileFailure> warnings;    // damaged or truncated sources, converted as far as they could be read
    bool cancelled = false;
};

// The job. outputFolder must exist (createOutputFolder); modeCode is read at each comparison.
JobReport convertCheckedFiles(ConversionList& list, const std::function<QString()>& modeCode,
                              const QString& outputFolder, ConversionObserver& observer);

// One message listing the failures and the warnings with their reasons; empty when there were none.
QString failureMessage(const JobReport& report);

} // namespace tonvera::convert
