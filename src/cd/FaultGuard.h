// Fatal-error reporting. A hardware fault (SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP) is named by the
// exception code it corresponds to: the process writes "Run-time error '10000':" and the name to standard
// error, hands the signal to the handler that was there before (a sanitizer's, a crash reporter's) and
// otherwise ends by the fault's default action, which leaves a core where the system keeps them. Nothing
// jumps out of the handler: a fault may come while the faulting thread holds the allocator's or a
// library's lock, so no part of the program is trusted to go on.
#pragma once
#include "common/Result.h"

#include <QString>

#include <cstdint>

namespace tonvera::cd {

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

// Writes the report of the fault of the last record of the chain to standard error. Safe inside a signal
// handler.
void raiseFault(const FaultRecord& record);

// Installs the handler of the five fault signals (with an alternate stack for the installing thread, so
// that a stack overflow is reported too), or puts back the handlers that were there before. Process-wide.
// A failure when the system refused: the handlers are then as they were.
Result<> installFaultHandlers(bool install);

} // namespace tonvera::cd
