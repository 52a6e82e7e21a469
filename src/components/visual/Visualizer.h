// The drawing core of the live visualisation: takes one block of recent samples at a time and draws a
// picture of it in one of six modes. No widgets: a window paints it into its own area, a screenshot or
// a test into a QImage.
//
//   Analog      a waveform scope, one trace per channel, steadied on a rising zero crossing
//   Linear      spectrum bars on a linear frequency axis
//   Normal      spectrum bars on a logarithmic frequency axis
//   Fire        a scrolling spectrogram (newest row at the bottom) in a fire palette, logarithmic axis
//   Glass       the spectrum of each channel as a smooth glassy curve with its reflection, logarithmic axis
//   Kryptonite  mirrored bars (left channel up, right channel down) with falling peak caps
//
// Spectra: FFTW over the block with a Blackman-Harris window, in dB relative to a full-scale sine; -90 dB to 0 dB
// fill the grid from its start to its end (percent of the plot's height, 0 to 100 by default).
// Units: samples are signed 16-bit, channels interleaved; a picture is made from frameSize() frames
// (fewer are padded with silence, more are cut to the most recent ones).
#pragma once
#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QVector>

#include <deque>
#include <memory>
#include <vector>

class QPainter;

namespace tonvera::visual {

enum class Mode { Analog = 0, Linear, Normal, Fire, Glass, Kryptonite };
constexpr int ModeCount = 6;

// The modes' names as the mode list shows them, in Mode order.
QStringList modeNames();

// The fixed signal pictures are shown with when no file plays (screenshots): a 440 Hz and a 5 kHz sine,
// each at a quarter of full scale, on every channel; frames [firstFrame, firstFrame + frames).
QVector<qint16> referenceSignal(int rate, int channels, qint64 firstFrame, int frames);

class Spectrum;

class Visualizer {
public:
    Visualizer();
    ~Visualizer();
    Visualizer(const Visualizer&) = delete;
    Visualizer& operator=(const Visualizer&) = delete;

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setScaleXVisible(bool visible) { m_scaleX = visible; }
    bool scaleXVisible() const { return m_scaleX; }
    // Vertical extent of the grid in percent of the plot height (0 and 100 fill it).
    void setGridRange(int startPercent, int endPercent);
    void setFrameSize(int frames);
    int frameSize() const { return m_frameSize; }
    // A change of format clears the picture.
    void setInputFormat(int rate, int channels);
    int inputRate() const { return m_rate; }
    int inputChannels() const { return m_channels; }

    // Takes one picture's samples; an empty block clears the picture (and the spectrogram's history).
    void showSamples(const QVector<qint16>& samples);
    bool isClear() const { return m_samples.empty(); }

    // Draws the current picture into area (the ground, grid, picture and, when visible, the scale).
    void render(QPainter& painter, const QRect& area);
    QImage picture(const QSize& size);

    // The plot inside area (the scale strip and margins left out), and the frequency axis of the
    // spectral modes: x within that plot for a frequency in Hz and back.
    QRect plotRect(const QRect& area) const;
    double xForFrequency(double hz, const QRect& plot) const;
    double frequencyAtX(double x, const QRect& plot) const;

private:
    bool logarithmic() const { return m_mode != Mode::Linear; }
    double lowestFrequency() const;
    double highestFrequency() const { return m_rate / 2.0; }
    void analyse();   // levels, and the history of the mode, from m_samples
    double levelAt(int channel, double fromHz, double toHz) const;  // 0..1 over the dB range
    double gridY(double level, const QRect& plot) const;             // y of a level 0..1

    void drawGrid(QPainter& p, const QRect& plot) const;
    void drawScale(QPainter& p, const QRect& area, const QRect& plot) const;
    void drawScope(QPainter& p, const QRect& plot) const;
    void drawBars(QPainter& p, const QRect& plot) const;
    void drawFire(QPainter& p, const QRect& plot);
    void drawGlass(QPainter& p, const QRect& plot) const;
    void drawKryptonite(QPainter& p, const QRect& plot);

    Mode m_mode = Mode::Analog;
    bool m_scaleX = false;
    int m_gridStart = 0;
    int m_gridEnd = 100;
    int m_frameSize = 1024;
    int m_rate = 44100;
    int m_channels = 2;
    std::vector<qint16> m_samples;                  // the picture's frames, interleaved
    std::unique_ptr<Spectrum> m_spectrum;
    std::vector<std::vector<float>> m_levels;       // per channel, per FFT bin: 0..1 over the dB range
    std::deque<std::vector<float>> m_fireRows;      // spectrogram history, newest at the back
    std::vector<float> m_peaks;                     // Kryptonite's peak caps, per bar and channel
};

} // namespace tonvera::visual
