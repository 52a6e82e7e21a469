// How the window's CD rips read a disc, as the options window offers it and the settings file keeps it
// (its fourth line).
#pragma once
#include <QString>

namespace tonvera::settings {

struct ReadOptions {
    // Offsets drives have are well within this many samples either way.
    static constexpr int MaxOffsetSamples = 3000;

    bool secure = true;       // Secure (cdparanoia, test and copy), else Burst (one read of each block)
    int offsetSamples = 0;    // the drive's read offset, -MaxOffsetSamples..MaxOffsetSamples

    bool operator==(const ReadOptions&) const = default;

    // "read=secure offset=0"; fromText reads what toText writes, and takes a missing, unknown or
    // out-of-range value as its default.
    QString toText() const;
    static ReadOptions fromText(const QString& text);
};

} // namespace tonvera::settings
