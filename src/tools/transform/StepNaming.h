// How the workbench names things: the parts of the input's path it keeps, the output of each step, and
// the selection the position sliders mark.
#pragma once
#include <QString>

namespace tonvera::transform {

struct InputName {
    QString folder;   // the input's folder, ending in a separator ("/music/" or "C:\Music\"); empty for a bare name
    QString base;     // the file name without its extension (the part from its last "."; the whole name
                      // when it has none or starts with its only ".")
};
InputName splitInputPath(const QString& path);

// "<base>_<step in lower case>.wav": the name a step's output takes beside the input when it is free (else
// "<base>_<step> (2).wav"..., as every output of this program: convert/OutputNaming.h).
QString outputFileName(const QString& base, const QString& stepName);

// The frames a step passes through its effect, from the sliders' percentages of the input's length:
// start = round(startPercent * length / 100), length = round(endPercent * length / 100) - start
// (computed in 64 bits). A negative length means the start slider stands beyond the end slider.
struct Selection {
    qint64 start = 0;
    qint64 length = 0;
};
Selection selectionFor(int startPercent, int endPercent, qint64 length);

} // namespace tonvera::transform
