#include "cd/FaultGuard.h"

#include <gtest/gtest.h>

#include <csignal>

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
    const std::optional<AppError> error = runGuarded([&]() -> std::optional<AppError> {
        raiseFault(outer);
        return AppError{1, "not reached", ""};
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, 10000);
    EXPECT_EQ(error->source, "MyExceptionFilter");
    EXPECT_EQ(error->description, "Integer Divide By Zero");
}

namespace {
int* volatile g_nowhere = nullptr;
__attribute__((no_sanitize("address", "undefined"))) void writeThroughNull() { *g_nowhere = 1; }
} // namespace

TEST(FaultFilter, RealFaultsReachTheInnermostGuardAndItsOwnErrorsPassThrough)
{
    installFaultHandlers(true);
    const std::optional<AppError> segv = runGuarded([]() -> std::optional<AppError> {
        writeThroughNull();
        return std::nullopt;
    });
    ASSERT_TRUE(segv);
    EXPECT_EQ(segv->description, "Access Violation");

    const std::optional<AppError> nested = runGuarded([]() -> std::optional<AppError> {
        const std::optional<AppError> inner = runGuarded([]() -> std::optional<AppError> {
            raise(SIGTRAP);
            return std::nullopt;
        });
        EXPECT_EQ(inner ? inner->description : QString(), "Breakpoint");
        return AppError{2, "Lame", "Invalid format parameters"};
    });
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->number, 2);
    EXPECT_EQ(nested->description, "Invalid format parameters");
    installFaultHandlers(false);
}

TEST(FaultFilterDeathTest, WithoutAGuardTheProcessReportsAndEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            installFaultHandlers(true);
            writeThroughNull();
        },
        "Run-time error '10000':\n\nAccess Violation");
}
