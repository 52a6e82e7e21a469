// How a long procedure of the engine (extraction, conversion, effects) talks to whoever runs it.
// The window implements it with a bar, labels, processEvents() and a Cancel flag; tonvera-cli with a
// terminal progress bar. Every call is made on the thread that runs the procedure.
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
    // Called after every block: the window lets pending events run here.
    virtual void letEventsRun() {}
    // Polled after every block; true ends the procedure after the block in hand.
    virtual bool stopRequested() { return false; }
};

} // namespace tonvera
