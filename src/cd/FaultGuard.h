// Fatal-error reporting. A hardware fault (SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP) is named by the
// exception code it corresponds to and becomes application error 10000 ("MyExceptionFilter", the
// name) in the innermost guarded procedure (runGuarded). With none running, the process writes the
// error to standard error and ends by the fault's signal.
#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tonvera::cd {

struct AppError {
    int number = 0;
    QString source;
    QString description;
};

constexpr int FaultErrorNumber = 10000;

// A fault: its exception code (see faultName) and where it happened; a record may point to a nested one.
struct FaultRecord {
    uint32_t code = 0;
    const FaultRecord* nested = nullptr;
    void* address = nullptr;
};

// The fault's name by exception code; "Unknown (&HXXXXXXXX)" for a code outside the table.
QString faultName(uint32_t code);
// The exception code for a signal and its si_code; stackOverflow marks a SIGSEGV beside the stack.
uint32_t faultCodeForSignal(int signo, int siCode, bool stackOverflow = false);

// Names the fault of the last record of the chain and raises error 10000 with it: control goes to
// the innermost guarded procedure and does not come back. Returns only when none is running (after
// writing the report to standard error), and the fault then ends the process. Safe inside a signal
// handler.
void raiseFault(const FaultRecord& record);

// Installs the handler of the five fault signals, on an alternate stack of this thread (so that a
// stack overflow is reported too), or removes it again.
void installFaultHandlers(bool install);

// Runs body as a guarded procedure: its own error, or error 10000 for a fault inside it. A fault
// unwinds without destructors, so body keeps what must be released in its caller's frame.
std::optional<AppError> runGuarded(const std::function<std::optional<AppError>()>& body);

} // namespace tonvera::cd
