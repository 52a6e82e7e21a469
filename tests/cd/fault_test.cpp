#include "cd/FaultGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace tonvera::cd;

TEST(FaultNames, TableAndUnknownCodes)
{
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

TEST(FaultFilter, NestedRecordIsNamedAfterTheLastOfTheChain)
{
    const FaultRecord last{0xC0000094, nullptr, nullptr};
    const FaultRecord middle{0xC0000005, &last, nullptr};
    const FaultRecord outer{0x80000003, &middle, nullptr};
    bool returned = false;
    auto call = [&] {
        raiseFault(outer);
        returned = true;
    };
    const std::optional<AppError> error = runGuarded(call);
    ASSERT_TRUE(error);
    EXPECT_FALSE(returned);
    EXPECT_EQ(error->number, 10000);
    EXPECT_EQ(error->source, "MyExceptionFilter");
    EXPECT_EQ(error->description, "Integer Divide By Zero");
}

namespace {
int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_sink = 0;
__attribute__((no_sanitize("address", "undefined"))) void writeThroughNull() { *g_nowhere = 1; }
__attribute__((no_sanitize("undefined"))) void divideByZero() { g_sink = 7 / g_zero; }   // 1 / x compiles to no division at all
} // namespace

// Real faults inside guarded calls, on worker threads as the encoder runs them: each is named in its own
// thread's guard, a call that returns reports nothing, and nested guards hand a fault to the innermost.
TEST(FaultFilter, RealFaultsOnWorkersReachTheirOwnThreadsGuard)
{
    installFaultHandlers(true);
    std::optional<AppError> segv, fpe, clean, inner, outer;
    std::thread first([&] {
        auto call = [] { writeThroughNull(); };
        segv = runGuarded(call);
        auto fine = [] {};
        clean = runGuarded(fine);
    });
    std::thread second([&] {
        auto call = [] { divideByZero(); };
        fpe = runGuarded(call);
        auto nested = [&] {
            auto trap = [] { raise(SIGTRAP); };
            inner = runGuarded(trap);
        };
        outer = runGuarded(nested);
    });
    first.join();
    second.join();
    ASSERT_TRUE(segv && fpe && inner);
    EXPECT_EQ(segv->description, "Access Violation");
    EXPECT_EQ(fpe->description, "Integer Divide By Zero");
    EXPECT_EQ(inner->description, "Breakpoint");
    EXPECT_FALSE(clean);
    EXPECT_FALSE(outer);
    installFaultHandlers(false);
}

// A fault outside any guarded call - here on a thread whose neighbour is inside one - is reported on
// standard error by its name and ends the process: no jump crosses frames that were not made for it.
TEST(FaultFilterDeathTest, WithoutAGuardTheProcessReportsAndEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            installFaultHandlers(true);
            writeThroughNull();
        },
        "Run-time error '10000':\n\nAccess Violation");
    EXPECT_DEATH(
        {
            installFaultHandlers(true);
            std::atomic<bool> guarded{false};
            std::thread encoder([&] {
                auto call = [&] {
                    guarded = true;
                    while (true)
                        std::this_thread::yield();
                };
                runGuarded(call);
            });
            while (!guarded)
                std::this_thread::yield();
            divideByZero();
        },
        "Run-time error '10000':\n\nInteger Divide By Zero");
}
