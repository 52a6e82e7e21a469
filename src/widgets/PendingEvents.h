// Lets a window stay alive during long work done on its own thread.
#pragma once

namespace tonvera::widgets {

// Runs the events waiting in this thread (painting, input, timers). Drawing code run there can leave the
// upper halves of the processor's AVX registers in use; the plain SSE code of LAME and libvorbis that
// runs next in the same thread then waits on them at every instruction and takes 1.6 to 1.8 times as
// long. So they are cleared again before the work goes on.
void runPendingEvents();

} // namespace tonvera::widgets
