/*
 * Turns one block of interleaved 16-bit samples into a picture: showSamples keeps the newest
 * frameSize frames (padded with zeros in front), and analyse runs the windowed FFT of each channel
 * into 0..1 levels and extends the mode's history (Fire rows or Kryptonite peaks). render then
 * draws the ground, the grid, the optional frequency scale and the mode's picture, clipped to the
 * plot. Spectrum owns the FFTW buffers and plan and is rebuilt whenever the frame size changes. A
 * new format or frame size clears the picture, and a new mode clears the histories and re-analyses
 * the kept samples. Every mode places levels through gridY and frequencies through xForFrequency,
 * so all modes share the grid and scale.
 */
#include "components/visual/Visualizer.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <fftw3.h>
#include <mutex>

#include <algorithm>
#include <cmath>

namespace tonvera::visual {

namespace {
// Used as (db - FloorDb) / -FloorDb, so -45 dB becomes level 0.5, and anything at or below -90 dB
// becomes 0.
constexpr double FloorDb = -90.0;          // the grid's start; 0 dB (a full-scale sine) is its end
// A logarithmic axis cannot start at 0 Hz, so it starts here; the linear axis starts at 0.
constexpr double LowestLogHz = 20.0;
constexpr int ScaleHeight = 16;            // pixels of the frequency scale under the plot
constexpr int Margin = 4;
// Bar counts: Linear splits 0..Nyquist into 96 equal bands, Normal and Kryptonite split 20
// Hz..Nyquist into geometric bands.
constexpr int LinearBars = 96;
constexpr int NormalBars = 48;
constexpr int KryptoniteBars = 40;
// The spectrogram image is 256 columns wide and keeps at most 120 rows; older rows are dropped.
constexpr int FireColumns = 256;
constexpr int FireRows = 120;
constexpr int GlassPoints = 160;
// With nothing holding it up, a cap at 1 reaches 0 after about 67 pictures (1 / 0.015).
constexpr float PeakFall = 0.015f;         // how far a peak cap falls per picture (level units)

const QColor Ground(0, 0, 0);
const QColor GridLine(0x2A, 0x2A, 0x2A);
const QColor GridText(0x70, 0x70, 0x70);
const QColor ScaleText(0xA0, 0xA0, 0xA0);
const QColor LeftTrace(0x30, 0xE0, 0xFF);
const QColor RightTrace(0xFF, 0xB0, 0x30);

QFont smallFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(9);
    return f;
}

// Black, deep red, red, orange, yellow, white over 0..1.
QRgb firePalette(float level)
{
    // Red rises over 0..1/3, green over 1/3..2/3 and blue over 2/3..1. Level 0.5 gives r = 1, g =
    // 0.5, b = 0, which is (255, 117, 0).
    const float t = std::clamp(level, 0.0f, 1.0f);
    const float r = std::clamp(t * 3.0f, 0.0f, 1.0f);
    const float g = std::clamp(t * 3.0f - 1.0f, 0.0f, 1.0f);
    const float b = std::clamp(t * 3.0f - 2.0f, 0.0f, 1.0f);
    return qRgb(int(r * 255), int(g * 235), int(b * 220));
}

// Frequencies of 1 kHz and above are shown in kHz with up to three significant digits, so 1500
// becomes "1.5k" and 440 stays "440".
QString hzText(double hz)
{
    if (hz >= 1000)
        return QString::number(hz / 1000.0, 'g', 3) + QLatin1Char('k');
    return QString::number(qRound(hz));
}
} // namespace

// The order must match the Mode enum, because a mode's index picks its name.
QStringList modeNames()
{
    return {QStringLiteral("Analog"), QStringLiteral("Linear"), QStringLiteral("Normal"),
            QStringLiteral("Fire"),   QStringLiteral("Glass"),  QStringLiteral("Kryptonite")};
}

// Time comes from the absolute frame index, so consecutive calls join without a phase jump. The
// two quarter-scale sines peak at 0.5 together, about 16384, and never clip. Every channel gets
// the same value.
QVector<qint16> referenceSignal(int rate, int channels, qint64 firstFrame, int frames)
{
    QVector<qint16> out(qsizetype(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const double t = double(firstFrame + i) / rate;
        const double v = 0.25 * std::sin(2 * M_PI * 440 * t) + 0.25 * std::sin(2 * M_PI * 5000 * t);
        for (int c = 0; c < channels; ++c)
            out[qsizetype(i) * channels + c] = qint16(std::lround(v * 32767));
    }
    return out;
}

// One real FFT of a fixed size with its window (4-term Blackman-Harris: side lobes below -90 dB, so a
// loud tone leaves the rest of the picture dark); the buffers and the plan belong to it.
class Spectrum {
public:
    // The window runs over size - 1 steps, so it is symmetric and both ends are close to zero
    // (0.35875 - 0.48829 + 0.14128 - 0.01168 = 0.00006).
    explicit Spectrum(int size) : m_size(size), m_window(size_t(size))
    {
        m_in = fftwf_alloc_real(size_t(size));
        // A real-to-complex transform of n samples yields n/2 + 1 bins, from 0 Hz to Nyquist.
        m_out = fftwf_alloc_complex(size_t(size / 2 + 1));
        // FFTW's planner is shared by the process: the workbench plans on its worker meanwhile.
        static std::once_flag threadSafe;
        // call_once enables the thread-safe planner just once, however many Spectrum objects are
        // built, and before the first plan is made.
        std::call_once(threadSafe, fftwf_make_planner_thread_safe);
        // FFTW_ESTIMATE plans without trial runs, so the input buffer is not overwritten and a
        // rebuild on a frame-size change stays quick.
        m_plan = fftwf_plan_dft_r2c_1d(size, m_in, m_out, FFTW_ESTIMATE);
        for (int i = 0; i < size; ++i)
        {
            const double t = 2 * M_PI * i / (size - 1);
            m_window[size_t(i)] = float(0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t));
        }
    }
    // The plan is destroyed before the buffers it was made for are freed.
    ~Spectrum()
    {
        fftwf_destroy_plan(m_plan);
        fftwf_free(m_in);
        fftwf_free(m_out);
    }
    int size() const { return m_size; }

    // Levels 0..1 per bin (size/2 + 1 of them) of one channel of interleaved samples.
    void levels(const std::vector<qint16>& samples, int channel, int channels, std::vector<float>& out)
    {
        // Requires samples to hold at least size x channels values; the Visualizer sizes m_samples
        // to exactly frameSize x channels.
        for (int i = 0; i < m_size; ++i)
            m_in[i] = float(samples[size_t(i * channels + channel)]) * m_window[size_t(i)];
        fftwf_execute(m_plan);
        out.resize(size_t(m_size / 2 + 1));
        // A sine of amplitude A gives |X| = A x size x 0.35875 / 2 under this window.
        const double fullScale = 32768.0 * m_size * 0.35875 / 2.0;
        for (int k = 0; k <= m_size / 2; ++k) {
            const double mag = std::hypot(double(m_out[k][0]), double(m_out[k][1])) / fullScale;
            // The 1e-9 floor keeps log10 away from zero; -180 dB clamps to level 0 anyway.
            const double db = 20.0 * std::log10(std::max(mag, 1e-9));
            // For example, -30 dB gives (-30 + 90) / 90 = 0.667.
            out[size_t(k)] = float(std::clamp((db - FloorDb) / -FloorDb, 0.0, 1.0));
        }
    }

private:
    int m_size;
    std::vector<float> m_window;
    float* m_in = nullptr;
    fftwf_complex* m_out = nullptr;
    fftwf_plan m_plan = nullptr;
};

// m_frameSize is declared before m_spectrum, so its default of 1024 is already set when the first
// Spectrum is built.
Visualizer::Visualizer() : m_spectrum(std::make_unique<Spectrum>(m_frameSize)) {}
Visualizer::~Visualizer() = default;

void Visualizer::setMode(Mode mode)
{
    // Returning early keeps the spectrogram and peak history when the mode is set to the one
    // already shown.
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_fireRows.clear();
    m_peaks.clear();
    // The picture kept is drawn in the new mode at once, not only from the next block on.
    if (!m_samples.empty())
        analyse();
}

void Visualizer::setGridRange(int startPercent, int endPercent)
{
    m_gridStart = std::clamp(startPercent, 0, 100);
    // The end stays at least one percent above the start, so a request of (80, 50) becomes 80..81.
    m_gridEnd = std::clamp(endPercent, m_gridStart + 1, 100);
}

void Visualizer::setFrameSize(int frames)
{
    // Frame sizes are kept within 64..16384. Samples kept at the old size no longer fit the new
    // Spectrum, so the picture is cleared.
    frames = std::clamp(frames, 64, 16384);
    if (frames != m_frameSize) {
        m_frameSize = frames;
        m_spectrum = std::make_unique<Spectrum>(frames);
        showSamples({});
    }
}

void Visualizer::setInputFormat(int rate, int channels)
{
    // Only 1 or 2 channels and rates from 1000 Hz up are accepted; a value out of range is clamped
    // before the comparison.
    rate = std::max(rate, 1000);
    channels = std::clamp(channels, 1, 2);
    if (rate == m_rate && channels == m_channels)
        return;
    m_rate = rate;
    m_channels = channels;
    showSamples({});   // the picture kept was of the old format
}

void Visualizer::showSamples(const QVector<qint16>& samples)
{
    // A block smaller than one whole frame counts as empty and clears the levels and both
    // histories too.
    if (samples.size() < m_channels) {
        m_samples.clear();
        m_levels.clear();
        m_fireRows.clear();
        m_peaks.clear();
        return;
    }
    // The most recent frameSize frames (whole frames only), silence in front when there are fewer.
    const qsizetype have = samples.size() / m_channels;
    const qsizetype take = std::min<qsizetype>(have, m_frameSize);
    const qint16* end = samples.constData() + have * m_channels;
    // With frameSize 1024 in stereo and 300 frames given, 2048 zeros are laid out and the last 600
    // are overwritten by the samples.
    m_samples.assign(size_t(m_frameSize) * size_t(m_channels), 0);
    std::copy(end - take * m_channels, end, m_samples.end() - take * m_channels);
    analyse();
}

void Visualizer::analyse()
{
    // Spectra for every mode, the scope included, so that a change of mode finds them ready.
    m_levels.resize(size_t(m_channels));
    for (int c = 0; c < m_channels; ++c)
        m_spectrum->levels(m_samples, c, m_channels, m_levels[size_t(c)]);

    // Each spectrogram column is a geometric band; the louder channel sets the column's level.
    if (m_mode == Mode::Fire) {
        std::vector<float> row(FireColumns);
        const double lo = lowestFrequency(), hi = highestFrequency();
        for (int x = 0; x < FireColumns; ++x) {
            const double f0 = lo * std::pow(hi / lo, double(x) / FireColumns);
            const double f1 = lo * std::pow(hi / lo, double(x + 1) / FireColumns);
            float level = 0;
            for (int c = 0; c < m_channels; ++c)
                level = std::max(level, float(levelAt(c, f0, f1)));
            row[size_t(x)] = level;
        }
        // The newest row goes to the back; past 120 rows the oldest are dropped from the front.
        m_fireRows.push_back(std::move(row));
        while (int(m_fireRows.size()) > FireRows)
            m_fireRows.pop_front();
    } else if (m_mode == Mode::Kryptonite) {
        // Resizing keeps the existing caps, so they fall smoothly from block to block; new caps
        // start at 0.
        m_peaks.resize(size_t(KryptoniteBars) * 2, 0.0f);
        const double lo = lowestFrequency(), hi = highestFrequency();
        for (int b = 0; b < KryptoniteBars; ++b) {
            const double f0 = lo * std::pow(hi / lo, double(b) / KryptoniteBars);
            const double f1 = lo * std::pow(hi / lo, double(b + 1) / KryptoniteBars);
            for (int side = 0; side < 2; ++side) {
                // A mono input feeds both sides from channel 0.
                const float level = float(levelAt(std::min(side, m_channels - 1), f0, f1));
                float& peak = m_peaks[size_t(b * 2 + side)];
                // A cap jumps up to a louder level at once, but falls only PeakFall per analysed
                // block.
                peak = std::max(level, peak - PeakFall);
            }
        }
    }
}

double Visualizer::lowestFrequency() const { return logarithmic() ? LowestLogHz : 0.0; }

// Bin k lies at k x binHz. The level of a band is the loudest bin whose centre lies in [fromHz,
// toHz).
double Visualizer::levelAt(int channel, double fromHz, double toHz) const
{
    // Interpolation needs two bins, so fewer than two yield 0.
    if (channel < 0 || size_t(channel) >= m_levels.size() || m_levels[size_t(channel)].size() < 2)
        return 0;
    const std::vector<float>& bins = m_levels[size_t(channel)];
    const double binHz = double(m_rate) / m_frameSize;
    // At 44100 Hz and 1024 frames a bin is about 43.07 Hz wide. The band 100..200 Hz gives first =
    // ceil(2.32) = 3 and last = ceil(4.64) - 1 = 4, so bins 3 and 4 are compared.
    const int first = int(std::ceil(fromHz / binHz));
    const int last = std::min(int(std::ceil(toHz / binHz)) - 1, int(bins.size()) - 1);
    if (first <= last)
        return *std::max_element(bins.begin() + first, bins.begin() + last + 1);
    // A band narrower than a bin: the two bins around its centre, interpolated.
    const double at = std::clamp((fromHz + toHz) / 2 / binHz, 0.0, double(bins.size() - 1));
    // Capping k at size - 2 keeps k + 1 inside the bins when the centre falls on the last bin.
    const int k = std::min(int(at), int(bins.size()) - 2);
    const double frac = at - k;
    return bins[size_t(k)] * (1 - frac) + bins[size_t(k + 1)] * frac;
}

QRect Visualizer::plotRect(const QRect& area) const
{
    // The plot is the area shrunk by 4 px on each side, and by a further 16 px at the bottom when
    // the scale is shown.
    QRect plot = area.adjusted(Margin, Margin, -Margin, -Margin);
    if (m_scaleX)
        plot.setBottom(plot.bottom() - ScaleHeight);
    return plot;
}

double Visualizer::xForFrequency(double hz, const QRect& plot) const
{
    const double lo = lowestFrequency(), hi = highestFrequency();
    // Frequencies below the lowest one pin to the left edge. At 44100 Hz on the log axis, 1 kHz
    // lands at ln(50) / ln(1102.5), about 0.558 of the width.
    const double t = logarithmic() ? std::log(std::max(hz, lo) / lo) / std::log(hi / lo) : hz / hi;
    return plot.left() + t * plot.width();
}

double Visualizer::frequencyAtX(double x, const QRect& plot) const
{
    // This is the inverse of xForFrequency, without clamping: an x outside the plot gives a
    // frequency outside the axis.
    const double t = (x - plot.left()) / plot.width();
    const double lo = lowestFrequency(), hi = highestFrequency();
    return logarithmic() ? lo * std::pow(hi / lo, t) : t * hi;
}

double Visualizer::gridY(double level, const QRect& plot) const
{
    // y grows downward. With a plot from 0 to 199 (height 200) and the grid at 0..100%, level 0
    // maps to y 200, 0.5 to 100 and 1 to 0.
    const double start = plot.bottom() + 1 - plot.height() * m_gridStart / 100.0;
    const double end = plot.bottom() + 1 - plot.height() * m_gridEnd / 100.0;
    return start + (end - start) * std::clamp(level, 0.0, 1.0);
}

QImage Visualizer::picture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    render(p, image.rect());
    return image;
}

void Visualizer::render(QPainter& p, const QRect& area)
{
    p.fillRect(area, Ground);
    const QRect plot = plotRect(area);
    // A plot under 8 px in either direction gets only the ground.
    if (plot.width() < 8 || plot.height() < 8)
        return;
    drawGrid(p, plot);
    if (m_scaleX)
        drawScale(p, area, plot);
    // The grid and the scale are drawn even when there is nothing to show.
    if (m_samples.empty())
        return;
    p.save();
    // Clipping keeps glows, caps and curve rims inside the plot.
    p.setClipRect(plot);
    switch (m_mode) {
    case Mode::Analog: drawScope(p, plot); break;
    case Mode::Linear:
    case Mode::Normal: drawBars(p, plot); break;
    case Mode::Fire: drawFire(p, plot); break;
    case Mode::Glass: drawGlass(p, plot); break;
    case Mode::Kryptonite: drawKryptonite(p, plot); break;
    }
    p.restore();
}

void Visualizer::drawGrid(QPainter& p, const QRect& plot) const
{
    p.setPen(GridLine);
    p.setFont(smallFont());
    // There are five lines, at 0, 25, 50, 75 and 100% of the grid range.
    for (int step = 0; step <= 4; ++step) {
        const int y = int(std::lround(gridY(step / 4.0, plot)));
        p.drawLine(plot.left(), y, plot.right(), y);
        // Only steps 0, 2 and 4 get a label, and none in Analog, where the vertical axis is
        // amplitude rather than level.
        if (step % 2 == 0 && m_mode != Mode::Analog) {
            p.setPen(GridText);
            // Each label sits above its line, except the top one (step 4), which sits below. The
            // percentage uses integer division, so 0..100 reads 0%, 50% and 100%.
            p.drawText(QRect(plot.right() - 40, y - (step == 4 ? 0 : 11), 40, 11), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(m_gridStart + (m_gridEnd - m_gridStart) * step / 4) + QLatin1Char('%'));
            p.setPen(GridLine);
        }
    }
}

void Visualizer::drawScale(QPainter& p, const QRect& area, const QRect& plot) const
{
    p.setFont(smallFont());
    const QFontMetrics metrics(p.font());
    std::vector<double> ticks;
    if (logarithmic()) {
        // Ticks fall at 1, 2 and 5 of each decade. Those below 1.5 times the lowest frequency (30
        // Hz) are skipped, so 20 Hz gets none.
        for (double decade = 10; decade < highestFrequency(); decade *= 10)
            for (double m : {1.0, 2.0, 5.0})
                if (decade * m >= lowestFrequency() * 1.5 && decade * m <= highestFrequency())
                    ticks.push_back(decade * m);
    } else {
        // The step is the first of 1k, 2k, 5k and 10k spaced at least 44 px apart, else 10k. At
        // 400 px and a top of 22050 Hz, 1k gives 18 px, 2k 36 px and 5k 91 px, so 5k is used.
        double step = 1000;
        for (double s : {1000.0, 2000.0, 5000.0, 10000.0}) {
            step = s;
            if (plot.width() * s / highestFrequency() >= 44)
                break;
        }
        for (double f = 0; f <= highestFrequency(); f += step)
            ticks.push_back(f);
    }
    const int top = plot.bottom() + 2;
    // Starting far to the left lets the first label always fit.
    int lastRight = area.left() - 100;
    const int unitWidth = metrics.horizontalAdvance(QStringLiteral("Hz")) + 4;
    for (double f : ticks) {
        const int x = int(std::lround(xForFrequency(f, plot)));
        const QString text = hzText(f);
        const int w = metrics.horizontalAdvance(text);
        // Labels are kept inside the plot and clear of the "Hz" unit at the right end.
        const int left = std::clamp(x - w / 2, plot.left(), plot.right() - unitWidth - w);
        p.setPen(GridLine);
        p.drawLine(x, plot.top(), x, plot.bottom());
        p.setPen(ScaleText);
        p.drawLine(x, top, x, top + 3);
        // A label closer than 4 px to the previous one is skipped, but its tick is still drawn.
        if (left > lastRight + 4) {
            p.drawText(QRect(left, top + 3, w + 2, ScaleHeight - 3), Qt::AlignLeft | Qt::AlignTop, text);
            lastRight = left + w;
        }
    }
    p.drawText(QRect(plot.right() - unitWidth + 2, top + 3, unitWidth, ScaleHeight - 3), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("Hz"));
}

void Visualizer::drawScope(QPainter& p, const QRect& plot) const
{
    // Steadied on the first rising zero crossing of the first channel within the first half.
    const int frames = m_frameSize;
    int start = 0;
    // The search covers only the first half, so start + frames/2 never runs past the buffer.
    // Without a crossing the trace starts at frame 0.
    for (int i = 1; i < frames / 2; ++i)
        if (m_samples[size_t((i - 1) * m_channels)] < 0 && m_samples[size_t(i * m_channels)] >= 0) {
            start = i;
            break;
        }
    const int shown = frames / 2;
    // Full scale spans the grid range, with the zero line in its middle.
    const double mid = (gridY(0, plot) + gridY(1, plot)) / 2;
    const double half = (gridY(0, plot) - gridY(1, plot)) / 2;
    p.setPen(QPen(GridText, 1, Qt::DotLine));
    p.drawLine(QPointF(plot.left(), mid), QPointF(plot.right(), mid));
    // One polyline per channel: a faint glow (the trace drawn a pixel above and below) under a thin bright
    // trace. Only one-pixel pens: a wider stroke of a long polyline costs some fifty times as much.
    QPolygonF trace(shown);
    // Channels are drawn last to first, so the left trace ends up on top.
    for (int c = m_channels - 1; c >= 0; --c) {
        for (int i = 0; i < shown; ++i)
            trace[i] = QPointF(plot.left() + double(i) * plot.width() / (shown - 1),
                               mid - m_samples[size_t((start + i) * m_channels + c)] / 32768.0 * half);
        QColor colour = c == 0 ? LeftTrace : RightTrace;
        colour.setAlpha(70);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(colour, 0));
        p.drawPolyline(trace.translated(0, -1));
        p.drawPolyline(trace.translated(0, 1));
        colour.setAlpha(255);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(colour, 0));
        p.drawPolyline(trace);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

void Visualizer::drawBars(QPainter& p, const QRect& plot) const
{
    // Linear uses 96 equal bands from 0 Hz, Normal 48 geometric bands from 20 Hz.
    const int bars = m_mode == Mode::Linear ? LinearBars : NormalBars;
    const double lo = lowestFrequency(), hi = highestFrequency();
    const double bottom = gridY(0, plot);
    QLinearGradient fill(0, gridY(1, plot), 0, bottom);
    if (m_mode == Mode::Linear) {
        fill.setColorAt(0, QColor(0xFF, 0x40, 0x40));
        fill.setColorAt(0.4, QColor(0xFF, 0xE0, 0x40));
        fill.setColorAt(1, QColor(0x20, 0xC0, 0x40));
    } else {
        fill.setColorAt(0, QColor(0xE0, 0x60, 0xFF));
        fill.setColorAt(0.5, QColor(0x40, 0x90, 0xFF));
        fill.setColorAt(1, QColor(0x10, 0x30, 0x90));
    }
    for (int b = 0; b < bars; ++b) {
        const double f0 = m_mode == Mode::Linear ? hi * b / bars : lo * std::pow(hi / lo, double(b) / bars);
        const double f1 = m_mode == Mode::Linear ? hi * (b + 1) / bars : lo * std::pow(hi / lo, double(b + 1) / bars);
        double level = 0;
        for (int c = 0; c < m_channels; ++c)
            level = std::max(level, levelAt(c, f0, f1));
        const double x0 = xForFrequency(std::max(f0, lo), plot), x1 = xForFrequency(f1, plot);
        // A one-pixel gap between bars appears only where a bar is wider than 4 px.
        const double gap = (x1 - x0) > 4 ? 1.0 : 0.0;
        p.fillRect(QRectF(x0 + gap, gridY(level, plot), std::max(1.0, x1 - x0 - gap), bottom - gridY(level, plot)),
                   fill);
    }
}

void Visualizer::drawFire(QPainter& p, const QRect& plot)
{
    if (m_fireRows.empty())
        return;
    const int rows = int(m_fireRows.size());
    // There is one image row per analysed block, oldest at the top, and the image is scaled to the
    // plot.
    QImage image(FireColumns, rows, QImage::Format_RGB32);
    for (int r = 0; r < rows; ++r) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(r));
        const std::vector<float>& levels = m_fireRows[size_t(r)];
        for (int x = 0; x < FireColumns; ++x)
            line[x] = firePalette(levels[size_t(x)]);
    }
    const double top = gridY(1, plot), bottom = gridY(0, plot);
    // Row height is fixed by FireRows, so a history not yet full sits at the bottom of the grid
    // and grows upward.
    const double rowHeight = (bottom - top) / FireRows;
    p.drawImage(QRectF(plot.left(), bottom - rows * rowHeight, plot.width(), rows * rowHeight), image);
}

void Visualizer::drawGlass(QPainter& p, const QRect& plot) const
{
    const double lo = lowestFrequency(), hi = highestFrequency();
    const double bottom = gridY(0, plot);
    for (int c = m_channels - 1; c >= 0; --c) {
        QPainterPath curve;
        QPointF previous;
        for (int i = 0; i <= GlassPoints; ++i) {
            // The loop draws 161 points, one at the geometric centre of each band, with 161 bands
            // in all.
            const double f0 = lo * std::pow(hi / lo, double(i) / (GlassPoints + 1));
            const double f1 = lo * std::pow(hi / lo, double(i + 1) / (GlassPoints + 1));
            const QPointF point(xForFrequency(std::sqrt(f0 * f1), plot), gridY(levelAt(c, f0, f1), plot));
            // The path starts at the bottom-left and rises to the first point, so the fill reaches
            // the grid's floor.
            if (i == 0) {
                curve.moveTo(plot.left(), bottom);
                curve.lineTo(plot.left(), point.y());
                curve.lineTo(point);
            } else {
                // Each quadratic segment bends towards the previous point and ends midway to the
                // next, which gives a smooth curve through the levels.
                const QPointF mid = (previous + point) / 2;
                curve.quadTo(previous, mid);
            }
            previous = point;
        }
        // The path closes along the right edge and the bottom, so the fill forms a closed shape.
        curve.lineTo(previous);
        curve.lineTo(plot.right(), previous.y());
        curve.lineTo(plot.right(), bottom);
        curve.closeSubpath();
        const QColor tint = c == 0 ? QColor(0x40, 0xD0, 0xFF) : QColor(0xC0, 0x70, 0xFF);
        // The glass: a tinted fill, lighter towards the top as a sheen, and a bright rim.
        QLinearGradient glass(0, gridY(1, plot), 0, bottom);
        glass.setColorAt(0, QColor(qMin(255, tint.red() + 90), qMin(255, tint.green() + 90), qMin(255, tint.blue() + 90), 190));
        glass.setColorAt(0.3, QColor(tint.red(), tint.green(), tint.blue(), 150));
        glass.setColorAt(0.7, QColor(tint.red() / 2, tint.green() / 2, tint.blue() / 2, 100));
        glass.setColorAt(1, QColor(tint.red() / 4, tint.green() / 4, tint.blue() / 4, 60));
        // The fill is drawn without antialiasing and only the thin rim with it.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillPath(curve, glass);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(tint.lighter(140), 0));   // one pixel: a wider rim costs far more
        p.drawPath(curve);
    }
}

void Visualizer::drawKryptonite(QPainter& p, const QRect& plot)
{
    const double lo = lowestFrequency(), hi = highestFrequency();
    const double top = gridY(1, plot), bottom = gridY(0, plot);
    const double centre = (top + bottom) / 2, half = (bottom - top) / 2;
    QLinearGradient up(0, top, 0, centre), down(0, centre, 0, bottom);
    up.setColorAt(0, QColor(0xB0, 0xFF, 0x90));
    up.setColorAt(1, QColor(0x10, 0x60, 0x10));
    down.setColorAt(0, QColor(0x10, 0x60, 0x10));
    down.setColorAt(1, QColor(0x70, 0xE0, 0x50));
    for (int b = 0; b < KryptoniteBars; ++b) {
        const double f0 = lo * std::pow(hi / lo, double(b) / KryptoniteBars);
        const double f1 = lo * std::pow(hi / lo, double(b + 1) / KryptoniteBars);
        const double x0 = xForFrequency(f0, plot), x1 = xForFrequency(f1, plot);
        const double w = std::max(1.0, x1 - x0 - 2);
        for (int side = 0; side < 2; ++side) {
            const double level = levelAt(std::min(side, m_channels - 1), f0, f1);
            // With no caps yet, the cap sits at the bar's own level.
            const double peak = m_peaks.empty() ? level : m_peaks[size_t(b * 2 + side)];
            const double h = level * half, cap = peak * half;
            if (side == 0) {
                p.fillRect(QRectF(x0 + 1, centre - h, w, h), up);
                // The upper cap is 2 px tall and leaves a 1 px gap above the cap level; the lower
                // cap mirrors it below the centre.
                p.fillRect(QRectF(x0 + 1, centre - cap - 3, w, 2), QColor(0xE0, 0xFF, 0xD0));
            } else {
                p.fillRect(QRectF(x0 + 1, centre, w, h), down);
                p.fillRect(QRectF(x0 + 1, centre + cap + 1, w, 2), QColor(0xE0, 0xFF, 0xD0));
            }
        }
    }
    // A 1 px line marks the centre that both halves of the bars grow from.
    p.fillRect(QRectF(plot.left(), centre - 0.5, plot.width(), 1), QColor(0x40, 0xFF, 0x40));
}

} // namespace tonvera::visual
