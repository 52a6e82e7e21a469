#include "cd/FaultGuard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <unistd.h>

namespace tonvera::cd {

namespace {

struct NamedCode {
    uint32_t code;
    const char* name;
};
constexpr NamedCode Names[] = {
    {0x80000001, "Guard Page Violation"}, {0x80000002, "Data Type Misalignment"}, {0x80000003, "Breakpoint"},
    {0x80000004, "Single Step"}, {0xC0000005, "Access Violation"}, {0xC0000006, "In Page Error"},
    {0xC0000008, "Invalid Handle"}, {0xC000001D, "Illegal Instruction"}, {0xC0000025, "Non Continuable Exception"},
    {0xC0000026, "Invalid Disposition"}, {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"}, {0xC000008E, "Divide By Zero"},
    {0xC000008F, "Floating Point Inexact Result"}, {0xC0000090, "Invalid Operation"},
    {0xC0000091, "Float Overflow"}, {0xC0000092, "Float Stack Check"}, {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide By Zero"}, {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"}, {0xC00000FD, "Stack Overflow"}, {0xC000013A, "Control-C Exit"},
};

// The name into out (at least 30 bytes: "Floating Point Inexact Result"), without allocating: usable in a signal handler.
void nameInto(uint32_t code, char* out)
{
    for (const NamedCode& n : Names) {
        if (n.code == code) {
            std::strcpy(out, n.name);
            return;
        }
    }
    std::strcpy(out, "Unknown (&H");
    char* hex = out + std::strlen(out);
    for (int i = 0; i < 8; ++i)
        hex[i] = "0123456789ABCDEF"[(code >> (28 - 4 * i)) & 0xF];
    std::strcpy(hex + 8, ")");
}

thread_local uintptr_t t_stackLow = 0;    // lowest address of this thread's stack, once known

// This thread's alternate signal stack, so that a stack overflow can still be reported; removed again
// before its memory goes with the thread.
class AltStack {
public:
    // False, with errno set, when the system refused the stack.
    bool ensure()
    {
        if (m_memory)
            return true;
        const size_t size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
        std::unique_ptr<char[]> memory(new char[size]);
        stack_t stack{};
        stack.ss_sp = memory.get();
        stack.ss_size = size;
        if (sigaltstack(&stack, nullptr) != 0)
            return false;
        m_memory = std::move(memory);

        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* low = nullptr;
            size_t stackSize = 0;
            if (pthread_attr_getstack(&attr, &low, &stackSize) == 0)
                t_stackLow = reinterpret_cast<uintptr_t>(low);
            pthread_attr_destroy(&attr);
        }
        return true;
    }
    ~AltStack()
    {
        if (!m_memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }

private:
    std::unique_ptr<char[]> m_memory;
};
thread_local AltStack t_altStack;

constexpr int FaultSignals[] = {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP};
struct sigaction g_previous[std::size(FaultSignals)];
bool g_installed = false;

bool besideStack(const void* address)
{
    constexpr uintptr_t margin = 64 * 1024;
    const auto a = reinterpret_cast<uintptr_t>(address);
    return t_stackLow != 0 && a + margin >= t_stackLow && a < t_stackLow + margin;
}

void onFault(int signo, siginfo_t* info, void* context)
{
    FaultRecord record;
    record.code = faultCodeForSignal(signo, info->si_code, signo == SIGSEGV && besideStack(info->si_addr));
    record.address = info->si_addr;
    raiseFault(record);
    // The handler that was there before has its say (a sanitizer reports, a crash reporter writes its
    // dump); then, or when there was none, the fault's default action ends the process with a core.
    const size_t index = size_t(std::find(std::begin(FaultSignals), std::end(FaultSignals), signo) - std::begin(FaultSignals));
    const struct sigaction& previous = g_previous[index];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction)
            previous.sa_sigaction(signo, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signo);
    }
    signal(signo, SIG_DFL);
    raise(signo);   // delivered once this handler returns; a hardware fault also comes again at its instruction
}

void writeStderr(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

} // namespace

QString faultName(uint32_t code)
{
    char name[32];
    nameInto(code, name);
    return QString::fromLatin1(name);
}

uint32_t faultCodeForSignal(int signo, int siCode, bool stackOverflow)
{
    switch (signo) {
    case SIGSEGV:
        return stackOverflow ? 0xC00000FD : 0xC0000005;
    case SIGBUS:
        return siCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
        return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGTRAP:
        return siCode == TRAP_TRACE ? 0x80000004 : 0x80000003;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
        }
    default:
        return 0;
    }
}

void raiseFault(const FaultRecord& first)
{
    const FaultRecord* record = &first;
    while (record->nested)
        record = record->nested;
    char name[32];
    nameInto(record->code, name);
    writeStderr("Run-time error '10000':\n\n");
    writeStderr(name);
    writeStderr("\n");
}

Result<> installFaultHandlers(bool install)
{
    if (install == g_installed)
        return {};
    const auto failed = [](const char* what) {
        return Failure{QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)))};
    };
    if (install && !t_altStack.ensure())
        return failed("no alternate signal stack");
    struct sigaction action{};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(FaultSignals); ++i) {
        if (sigaction(FaultSignals[i], install ? &action : &g_previous[i], install ? &g_previous[i] : nullptr) != 0) {
            // Put back what this call had changed, so that the handlers stay all ours or all the earlier ones.
            const int saved = errno;
            for (size_t j = 0; j < i; ++j)
                sigaction(FaultSignals[j], install ? &g_previous[j] : &action, nullptr);
            errno = saved;
            return failed("the fault handlers cannot be changed");
        }
    }
    g_installed = install;
    return {};
}

} // namespace tonvera::cd
