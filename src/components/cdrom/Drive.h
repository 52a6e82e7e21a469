// CD drives over libcdio: the machine's drives, then the disc images (CUE/BIN, cdrdao TOC, NRG) the front
// end chose (from TONVERA_DISC_IMAGES), so that every CD path runs on images too. A Drive holds one open drive with its
// table of contents and reads raw audio frames from it.
//
// Units: a frame is one CD sector of audio, 2352 bytes of 16-bit signed little-endian stereo samples
// (588 sample frames, left first), 75 a second; disc positions are logical block addresses in frames.
#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace tonvera::cdrom {

constexpr uint32_t FrameBytes = 2352;
constexpr uint32_t FramesPerSecond = 75;

struct DriveInfo {
    QString device;   // device node or image path
    QString name;     // "vendor model revision", or the image's file name
    bool isImage = false;
};

// The machine's CD drives, then the chosen disc images, in the order of the drive list.
std::vector<DriveInfo> listDrives();
// The disc images listed after the machine's drives, and the wrong reads every image opened then makes:
// chosen by the front ends at start (TONVERA_DISC_IMAGES, TONVERA_READ_FAULTS) and by tests. Callable
// from any thread.
void chooseDiscImages(const QStringList& paths);
QStringList chosenDiscImages();
// A path list split at ':' (';' on Windows), empty entries dropped.
QStringList splitPathList(const QString& list);

struct Track {
    int number = 0;        // as on the disc, from 1
    uint32_t start = 0;    // first frame
    uint32_t end = 0;      // one past the last frame: the next track's start, or the lead-out
    bool isAudio = true;
    uint32_t pregap = 0;   // frames of INDEX 00 before start (the end of the track before holds them)
    uint32_t frames() const { return end - start; }
};

// A test drive's wrong reads: frames of a disc image whose reads return wrong bytes, on the first read
// only (a transient fault) or on every read, different each time (an unstable frame, as a scratch gives).
// parseReadFaults reads them from "FRAME[!],..." with '!' marking every read.
struct ReadFault {
    uint32_t frame = 0;
    bool everyRead = false;
};
std::vector<ReadFault> parseReadFaults(const QString& text);
void chooseImageReadFaults(const std::vector<ReadFault>& faults);

// Text a disc or its CUE sheet carries (CD-Text); empty where it has none.
struct DiscText {
    QString title;
    QString performer;
};

class Drive {
public:
    Drive();
    ~Drive();
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    // Closes whatever is open, then opens entry index of listDrives() (or the given drive) and reads its
    // table of contents. False with errorString() when there is no such drive, it cannot be opened or
    // its table of contents cannot be read; the drive is closed then.
    bool open(int index);
    bool open(const DriveInfo& drive);
    // Safe to call twice.
    void close();
    bool isOpen() const;

    const DriveInfo& info() const { return m_info; }
    // The tracks in disc order; empty when nothing is open.
    const std::vector<Track>& tracks() const { return m_tracks; }
    // The track numbered number, or null.
    const Track* track(int number) const;
    // CD-Text of the disc (whole-disc fields) and of one track.
    DiscText discText() const;
    DiscText trackText(int number) const;

    // Reads frames [start, start + frames) into out, which holds frames * FrameBytes bytes. False with
    // errorString() when the range is not on the disc or the drive reports an error.
    bool readAudio(uint32_t start, uint32_t frames, uint8_t* out);

    // The same through cdparanoia's verifying reader (full checking: overlapped reads compared, jitter
    // and dropped bytes repaired, a frame re-read up to maxRetries times before it is given up). Reads go
    // in disc order; a start elsewhere than where the last call ended seeks. Frames paranoia could not
    // verify (given up after its retries) are added to unstable, disc frames in ascending order.
    bool readAudioVerified(uint32_t start, uint32_t frames, uint8_t* out, std::vector<uint32_t>& unstable,
                           int maxRetries = 20);

    // Test drives only: wrong bytes for the given frames (see ReadFault); replaces those set before.
    void setReadFaults(const std::vector<ReadFault>& faults);

    QString errorString() const { return m_error; }

private:
    friend struct ParanoiaSession;
    bool fail(const QString& why);
    // Called by the reads with the frames just read, before anyone sees them.
    void applyReadFaults(uint32_t start, uint32_t frames, uint8_t* out);

    struct Handle;
    std::unique_ptr<Handle> m_handle;
    DriveInfo m_info;
    std::vector<Track> m_tracks;
    QString m_error;
    std::vector<ReadFault> m_faults;
    std::vector<uint32_t> m_faultReads;   // reads of each entry of m_faults so far
};

} // namespace tonvera::cdrom
