// CD drives over libcdio: the machine's drives, then the disc images (CUE/BIN, cdrdao TOC, NRG) named in
// TONVERA_DISC_IMAGES, so that every CD path runs on images too. A Drive holds one open drive with its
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

// The machine's CD drives, then the images of TONVERA_DISC_IMAGES, in the order of the drive list.
std::vector<DriveInfo> listDrives();
// TONVERA_DISC_IMAGES split at ':' (';' on Windows), empty entries dropped.
QStringList discImagePaths();

struct Track {
    int number = 0;        // as on the disc, from 1
    uint32_t start = 0;    // first frame
    uint32_t end = 0;      // one past the last frame: the next track's start, or the lead-out
    bool isAudio = true;
    uint32_t frames() const { return end - start; }
};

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

    QString errorString() const { return m_error; }

private:
    bool fail(const QString& why);

    struct Handle;
    std::unique_ptr<Handle> m_handle;
    DriveInfo m_info;
    std::vector<Track> m_tracks;
    QString m_error;
};

} // namespace tonvera::cdrom
