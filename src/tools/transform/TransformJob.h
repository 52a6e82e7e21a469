// A run of the workbench as a job on a worker thread (common/Job.h): the window hands it a
// TransformRequest, shows the rows of the run's log as they come and the step's progress, and reads
// the report once the runner has finished.
#pragma once
#include "common/Job.h"
#include "tools/transform/Workbench.h"

#include <QMutex>

namespace tonvera::transform {

// The rows of a running job's log: appended on the worker, read on the window's thread.
class RunLog {
public:
    void append(const LogRow& row);
    // The rows from first on (the rows a reader has not taken yet).
    QVector<LogRow> rowsFrom(qsizetype first) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QVector<LogRow> m_rows;
};

// Runs request on the calling thread: each row goes to log and asks for a progress delivery; the
// context's fraction is the current step's (0 to 1), its status the row's operation; the context's
// cancel token is polled after every block and ends the run after the block in hand. The messages of
// a refused run (no input, bad format) are the report's to give, after the job.
TransformReport runTransformJob(const TransformRequest& request, JobContext& context, RunLog& log);

} // namespace tonvera::transform
