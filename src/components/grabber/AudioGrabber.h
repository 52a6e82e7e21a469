// CD information: the number of tracks on the disc of one drive and each track's length.
// Drive numbers count from 1 in the order of the CD extraction library's drive list.
#pragma once
#include <QString>

#include <vector>

namespace tonvera {

class AudioGrabber {
public:
    void setDriveNumber(int number) { m_driveNumber = number; }
    int DriveNumber() const { return m_driveNumber; }
    // Reads the chosen drive's disc; false (and TrackCount 0) when there is none. lastError() says why.
    bool ReadDisc();
    int TrackCount() const { return int(m_trackFrames.size()); }
    void setTrackIndex(int number) { m_trackIndex = number; }
    // Length of track TrackIndex in milliseconds, rounded to the nearest; 0 for a track not on the disc.
    int TrackLength() const;
    QString lastError() const { return m_lastError; }

private:
    int m_driveNumber = 1;
    int m_trackIndex = 1;
    std::vector<uint32_t> m_trackFrames;  // frames of each track, from its start to the next one's
    QString m_lastError;
};

} // namespace tonvera
