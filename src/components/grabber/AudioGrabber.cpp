#include "components/grabber/AudioGrabber.h"

#include "components/cdrom/DiscCatalog.h"

namespace tonvera {

bool AudioGrabber::ReadDisc()
{
    m_trackFrames.clear();
    m_lastError.clear();
    const std::optional<akrip32::DiscLayout> layout = akrip32::readDiscLayout(m_driveNumber - 1, &m_lastError);
    if (!layout)
        return false;
    const std::vector<uint32_t>& starts = layout->trackStarts;
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint32_t next = i + 1 < starts.size() ? starts[i + 1] : layout->leadOut;
        m_trackFrames.push_back(next > starts[i] ? next - starts[i] : 0);
    }
    if (m_trackFrames.empty())
        m_lastError = QStringLiteral("no tracks on the disc");
    return !m_trackFrames.empty();
}

int AudioGrabber::TrackLength() const
{
    if (m_trackIndex < 1 || m_trackIndex > TrackCount())
        return 0;
    // 75 frames a second: ms = frames x 1000 / 75, rounded.
    return int((uint64_t(m_trackFrames[size_t(m_trackIndex - 1)]) * 1000 + 37) / 75);
}

} // namespace tonvera
