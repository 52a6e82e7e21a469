// Shared main of every test program: a QApplication on the offscreen platform, then GoogleTest.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

int runTests(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never touch the user's own folders: the default output folder and the per-user settings
    // lie in a home of the test program's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    // Nor the public AccurateRip database: a rip that asks it meets a refused connection here, unless a
    // test serves answers from its own server on 127.0.0.1.
    qputenv("TONVERA_ACCURATERIP_ADDRESS", "http://127.0.0.1:9/accuraterip");
    qputenv("TONVERA_CTDB_ADDRESS", "http://127.0.0.1:9/ctdb");
    // The same for MusicBrainz, gnudb and the Cover Art Archive.
    qputenv("TONVERA_MUSICBRAINZ_ADDRESS", "http://127.0.0.1:9/musicbrainz");
    qputenv("TONVERA_GNUDB_ADDRESS", "http://127.0.0.1:9/cddb");
    qputenv("TONVERA_COVERART_ADDRESS", "http://127.0.0.1:9/coverart");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace

int main(int argc, char** argv)
{
    const int result = runTests(argc, argv);
#if defined(__SANITIZE_THREAD__)
    return result;   // ThreadSanitizer gives its verdict in the exit handlers
#else
    // The program ends here, once the tests' own objects are gone, without the exit handlers: there Qt
    // Multimedia 6.4's PulseAudio engine disconnects from the server without holding its event loop's
    // lock, which now and then aborts inside libpulse while the loop's thread runs.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    _exit(result);
#endif
}
