// Fatal-error reporting. A hardware fault (SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP) is named by the
// exception code it corresponds to. Inside a guarded call (runGuarded) on the faulting thread it becomes
// application error 10000 ("MyExceptionFilter", the name), returned by that call. Anywhere else the
// process writes "Run-time error '10000':" and the name to standard error and ends by the fault's
// signal: a jump out of a signal handler is sound only across frames that hold no locks, no Qt state and
// nothing to unwind, so only calls made for that purpose (the MP3 encoder's, on a worker) are guarded.
#pragma once
#include <QString>

#include <cstdint>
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

// Names the fault of the last record of the chain. Inside a guarded call of this thread, control goes
// to that call's end and does not come back. Otherwise it writes the report to standard error and
// returns, and the fault then ends the process. Safe inside a signal handler.
void raiseFault(const FaultRecord& record);

// Installs the handler of the five fault signals (with an alternate stack for the installing thread, so
// that a stack overflow is reported too), or removes it again. Process-wide.
void installFaultHandlers(bool install);

// Runs call(context) as a guarded call on this thread: nullopt when it returned, error 10000 with the
// fault's name when a fault ended it. A fault leaves call by a jump, without unwinding: call must hold no
// lock, allocate nothing, touch no Qt object and own nothing that needs releasing, and whatever state it
// was changing must be treated as lost. Guarded calls may nest. The thread gets an alternate signal stack
// of its own on first use.
std::optional<AppError> runGuarded(void (*call)(void* context), void* context);

template <typename Call>
std::optional<AppError> runGuarded(Call& call)
{
    return runGuarded([](void* c) { (*static_cast<Call*>(c))(); }, &call);
}

} // namespace tonvera::cd
