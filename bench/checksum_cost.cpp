// bench_checksum_cost FILE: the time (seconds, best of five) to compute a rip's checksums - copy CRC,
// AccurateRip v1/v2, peak, the disc's CTDB CRC - over FILE's bytes as one track, as a rip computes them:
// block by block, each block of 26 frames just copied into the reader's buffer (only the checksums are
// timed). cd_rip.sh sets it against the time of a whole burst rip of the same bytes.
#include "cd/Checksums.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size()) / 4 * 4;
    const uint64_t samples = size / 4;
    std::vector<uint8_t> block(26 * 2352);
    using Clock = std::chrono::steady_clock;
    double best = 1e9;
    uint32_t sink = 0;
    for (int round = 0; round < 5; ++round) {
        Clock::duration spent{};
        tonvera::cd::TrackChecksums sums(samples, true, true);
        tonvera::cd::DiscCrc disc(samples);
        const tonvera::cd::DiscCrc::Span counted = disc.countedPart(0, samples);
        sums.setSpan(counted.from, counted.to);
        for (size_t at = 0; at < size; at += block.size()) {
            const size_t n = std::min(block.size(), size - at);
            std::memcpy(block.data(), data + at, n);
            const auto start = Clock::now();
            sums.add(block.data(), n);
            spent += Clock::now() - start;
        }
        const auto start = Clock::now();
        disc.addTrack(0, samples, sums.spanCrc());
        spent += Clock::now() - start;
        sink ^= sums.accurateRipV2() ^ disc.crc();
        best = std::min(best, std::chrono::duration<double>(spent).count());
    }
    std::printf("%.4f %08x\n", best, sink);
    return 0;
}
