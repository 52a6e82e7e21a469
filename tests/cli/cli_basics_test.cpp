/*
 * Checks tonvera-cli's top-level handling: --help and --version exit 0 and print the usage line
 * and the version built in as TONVERA_VERSION, while running with no command or with an unknown
 * command exits 2.
 */
#include "support/Tools.h"

#include <gtest/gtest.h>

using namespace testtools;

TEST(CliBasics, HelpVersionAndUnknownCommand)
{
    const ToolResult help = run(tonveraCliPath(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: tonvera-cli"));

    const ToolResult version = run(tonveraCliPath(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("tonvera-cli " TONVERA_VERSION));

    EXPECT_EQ(run(tonveraCliPath(), {}).exitCode, 2);
    const ToolResult unknown = run(tonveraCliPath(), {"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("unknown command"));
}
