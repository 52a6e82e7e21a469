// Fatal-error reporting. A hardware fault (SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP) is named by the
// exception code it corresponds to and becomes application error 10000 ("MyExceptionFilter", the
// name) in the innermost guarded procedure (RunGuarded). With none running, the process writes the
// error to standard error and ends by the fault's signal.
#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace modErrHandler {

struct AppError {
    int number = 0;
    QString source;
    QString description;
};

constexpr int FaultErrorNumber = 10000;

// An exception record and the pointers handed to the filter; a record may point to a nested one.
struct EXCEPTION_RECORD {
    uint32_t ExceptionCode;
    uint32_t ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    uint32_t NumberParameters;
    uintptr_t ExceptionInformation[15];
};
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    void* ContextRecord;
};

// The fault's name by exception code; "Unknown (&HXXXXXXXX)" for a code outside the table.
QString ExceptionName(uint32_t code);
// The exception code for a signal and its si_code; stackOverflow marks a SIGSEGV beside the stack.
uint32_t ExceptionCodeForSignal(int signo, int siCode, bool stackOverflow = false);

// Names the fault of the last record of the chain and raises error 10000 with it: control goes to
// the innermost guarded procedure and does not come back. Returns 0 only when none is running
// (after writing the report), and the fault then ends the process. Safe inside a signal handler.
long MyExceptionFilter(const EXCEPTION_POINTERS* pointers);

// Installs the filter for the five fault signals, on an alternate stack of this thread (so that a
// stack overflow is reported too), or removes it again.
void SetUnhandledExceptionFilter(bool install);

// Runs body as a guarded procedure: its own error, or error 10000 for a fault inside it. A fault
// unwinds without destructors, so body keeps what must be released in its caller's frame.
std::optional<AppError> RunGuarded(const std::function<std::optional<AppError>()>& body);

} // namespace modErrHandler
