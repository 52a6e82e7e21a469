// tonvera-cli verify --recursive: the library check's options, run and output.
#pragma once
#include <QStringList>

namespace tonvera::cli {

// args: verify's arguments, --recursive among them; returns an ExitCode.
int runVerifyLibrary(const QStringList& args);

} // namespace tonvera::cli
