// The drives the CD extraction library serves, and the layout of the disc in one of them, for the
// components that describe a disc without holding a handle on it (AudioGrabber, tonvera-cli).
#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace akrip32 {

struct DriveSource {
    QString device;         // device node or image path handed to libcdio
    QString id;             // identification text of the drive's CDREC
    bool isImage = false;
};

// The machine's CD drives, then the images of TONVERA_DISC_IMAGES, in the order of the drive list.
std::vector<DriveSource> listDrives();

// TONVERA_DISC_IMAGES split at ':' (';' on Windows), empty entries dropped.
QStringList discImagePaths();

// Where each track starts (logical block addresses, frames of 2352 bytes) and where the lead-out is.
struct DiscLayout {
    std::vector<uint32_t> trackStarts;
    uint32_t leadOut = 0;
    int firstTrackNumber = 1;
};

// Reads the disc of drive number index (from 0). nullopt with a reason when it cannot be read.
std::optional<DiscLayout> readDiscLayout(int index, QString* error = nullptr);

} // namespace akrip32
