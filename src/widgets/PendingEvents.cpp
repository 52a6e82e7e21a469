#include "widgets/PendingEvents.h"

#include <QCoreApplication>

namespace tonvera::widgets {

namespace {

void clearUpperVectorRegisters()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Only where the processor and the system have AVX: elsewhere the instruction does not exist.
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx)
        asm volatile("vzeroupper" ::: "memory");
#endif
}

} // namespace

void runPendingEvents()
{
    QCoreApplication::processEvents();
    clearUpperVectorRegisters();
}

} // namespace tonvera::widgets
