// How a long procedure of the engine (extraction, conversion, effects) talks to whoever runs it: a job's
// JobContext (common/Job.h), which hands progress on to a window or the terminal, or a test's recorder.
// Every call is made on the thread that runs the procedure, a worker's.
#pragma once
#include <QString>

namespace tonvera {

class JobObserver {
public:
    virtual ~JobObserver() = default;
    // Progress of the current item, 0.0 to 1.0.
    virtual void progress(double fraction) { (void)fraction; }
    // A status line for the user ("Converting /music/a.wav").
    virtual void status(const QString& text) { (void)text; }
    // Polled after every block; true ends the procedure after the block in hand.
    virtual bool stopRequested() { return false; }
};

} // namespace tonvera
