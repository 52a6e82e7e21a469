/*
 * Checks the fault guard: faultName's table of exception codes and its Unknown text, and the
 * mapping from a signal and its si_code to such a code. In death tests, once
 * installFaultHandlers(true) is in place, a real fault or a raised FaultRecord must print
 * "Run-time error '10000':" and the fault's name on standard error, then end the process. The last
 * test checks that a SIGSEGV handler present before ours is called after the report and comes back
 * when ours is removed.
 */
#include "cd/FaultGuard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

using namespace tonvera::cd;

TEST(FaultNames, TableAndUnknownCodes)
{
    // A code missing from the table is written as Unknown with its value in eight upper-case hex
    // digits after &H, so 0x1234 becomes &H00001234.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x80000001, "Guard Page Violation"}, {0xC0000005, "Access Violation"}, {0xC000001D, "Illegal Instruction"},
        {0xC0000094, "Integer Divide By Zero"}, {0xC00000FD, "Stack Overflow"}, {0xC000013A, "Control-C Exit"},
        {0xC0000409, "Unknown (&HC0000409)"}, {0xC0000420, "Unknown (&HC0000420)"}, {0x1234, "Unknown (&H00001234)"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(faultName(code), name) << std::hex << code;
}

TEST(FaultNames, SignalsMapToExceptionCodes)
{
    // The third field says whether the fault hit the stack: the same SEGV_MAPERR gives Access
    // Violation's code without it and Stack Overflow's with it.
    const std::tuple<int, int, bool, uint32_t> cases[] = {
        {SIGFPE, FPE_INTDIV, false, 0xC0000094}, {SIGFPE, FPE_INTOVF, false, 0xC0000095},
        {SIGFPE, FPE_FLTDIV, false, 0xC000008E}, {SIGFPE, FPE_FLTINV, false, 0xC0000090},
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005}, {SIGSEGV, SEGV_MAPERR, true, 0xC00000FD},
        {SIGBUS, BUS_ADRALN, false, 0x80000002}, {SIGBUS, BUS_ADRERR, false, 0xC0000006},
        {SIGILL, ILL_ILLOPC, false, 0xC000001D}, {SIGILL, ILL_PRVOPC, false, 0xC0000096},
        {SIGTRAP, TRAP_BRKPT, false, 0x80000003}, {SIGTRAP, TRAP_TRACE, false, 0x80000004},
    };
    for (const auto& [signo, code, stack, expected] : cases)
        EXPECT_EQ(faultCodeForSignal(signo, code, stack), expected) << signo << " " << code;
}

namespace {
// volatile on the pointer and on the divisor keeps the compiler from seeing the null write or the
// zero division and folding it away, so the CPU really faults.
int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_sink = 0;
// The sanitizers are turned off here so that the fault reaches the installed handler instead of a
// sanitizer's report.
__attribute__((no_sanitize("address", "undefined"))) void writeThroughNull() { *g_nowhere = 1; }
__attribute__((no_sanitize("undefined"))) void divideByZero() { g_sink = 7 / g_zero; }   // 1 / x compiles to no division at all

// Uses write rather than stdio because it runs inside a signal handler. sizeof minus one leaves
// out the terminating zero, and the (void)! cast drops write's result without a warning.
void previousHandler(int, siginfo_t*, void*)
{
    constexpr char said[] = "the previous handler had its say\n";
    (void)!::write(STDERR_FILENO, said, sizeof said - 1);
}
} // namespace

// A fault is reported on standard error by its name, then ends the process - wherever it happens, the
// main thread or a worker, and whatever that thread was doing: nothing jumps back into frames that may
// hold a lock. A record is named after the last of its chain.
TEST(FaultFilterDeathTest, AFaultIsNamedAndEndsTheProcess)
{
    // The threadsafe style runs the child as a fresh start of the test binary, which these tests
    // need because they start threads inside the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ASSERT_TRUE(installFaultHandlers(true).ok());
            writeThroughNull();
        },
        "Run-time error '10000':\n\nAccess Violation");
    EXPECT_DEATH(
        {
            ASSERT_TRUE(installFaultHandlers(true).ok());
            std::thread encoder([] { divideByZero(); });
            encoder.join();
        },
        "Run-time error '10000':\n\nInteger Divide By Zero");
    EXPECT_DEATH(
        {
            ASSERT_TRUE(installFaultHandlers(true).ok());
            std::thread worker([] { raise(SIGTRAP); });
            worker.join();
        },
        "Run-time error '10000':\n\nBreakpoint");
    // Only the innermost record's code, 0xC0000094, names the report. The abort makes the child
    // die even if raiseFault returned, and in that case the expected text would be missing.
    const auto reportAChain = [] {
        const FaultRecord last{0xC0000094, nullptr, nullptr};
        const FaultRecord middle{0xC0000005, &last, nullptr};
        const FaultRecord outer{0x80000003, &middle, nullptr};
        raiseFault(outer);
        std::abort();
    };
    EXPECT_DEATH(reportAChain(), "Run-time error '10000':\n\nInteger Divide By Zero");
}

// The handler that was there before (a sanitizer's, a crash reporter's) still hears of the fault, after
// the report; removing ours puts it back.
TEST(FaultFilterDeathTest, ThePreviousHandlerIsCalledAndPutBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Installed before ours, so installFaultHandlers finds it as the handler to chain to and to
    // restore.
    const auto installPrevious = [] {
        struct sigaction action{};
        action.sa_sigaction = previousHandler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, nullptr);
    };
    EXPECT_DEATH(
        {
            installPrevious();
            ASSERT_TRUE(installFaultHandlers(true).ok());
            writeThroughNull();
        },
        "Run-time error '10000':\n\nAccess Violation\nthe previous handler had its say");
    // The child prints "put back" only if removing our handlers restored the previous one, then
    // aborts so that the death test can match the text.
    EXPECT_DEATH(
        {
            installPrevious();
            ASSERT_TRUE(installFaultHandlers(true).ok());
            ASSERT_TRUE(installFaultHandlers(false).ok());
            struct sigaction now{};
            sigaction(SIGSEGV, nullptr, &now);
            if (now.sa_sigaction == previousHandler)
                std::fputs("put back\n", stderr);
            std::abort();
        },
        "put back");
}
