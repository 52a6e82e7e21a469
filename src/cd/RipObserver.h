// What a CD extraction needs from whoever runs it: the progress window in the program, the terminal
// in tonvera-cli. Progress fractions are frames done over the track's frames.
#pragma once
#include "common/JobObserver.h"

#include <QString>

namespace tonvera::cd {

enum class RipResult {
    Complete,   // every frame of the range is in the file
    Stopped,    // a Cancel ended the track (the file is kept or deleted as the user answered)
    Failed,     // the file could not be written, a read kept failing, or an error ended the track
};

// The answers to "Do you want to delete the extracted file?".
enum class DeleteAnswer { OK, NO, Close };

enum class MessageKind {
    Plain,      // the drive library's error text: OK button, no icon, the application's title
    Critical,   // the box titled "Critical error..." with the critical icon
};

class RipObserver : public JobObserver {
public:
    // A track's extraction begins (the progress window is shown) and ends (it is unloaded).
    virtual void trackBegins(const QString& path) { (void)path; }
    virtual void trackEnds(RipResult result) { (void)result; }
    // A finished (or kept) track got its final name in the output folder.
    virtual void trackSaved(const QString& path) { (void)path; }
    // Polled after every block: the program is ending; the run stops after the next block without asking.
    virtual bool endRequested() { return false; }
    // Asked once when stopRequested() turns true during a track: delete the unfinished file?
    virtual DeleteAnswer askDeleteUnfinished(const QString& path) { (void)path; return DeleteAnswer::NO; }
    virtual void showMessage(const QString& text, MessageKind kind) { (void)text; (void)kind; }
};

} // namespace tonvera::cd
