// The HTTP GET component against the test server on 127.0.0.1: answers of any status, redirects within
// and beyond the limit, a late answer past the timeout, a body over the size limit, an answer that breaks
// off, nobody listening.
#include "components/net/HttpGet.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

using tonvera::net::HttpLimits;
using tonvera::net::httpGet;
using testtools::HttpTestServer;

TEST(HttpGet, AnswersRedirectsAndLimits)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const QString at = server.address();
    server.serve("/entry", {200, "entry bytes"});
    server.serve("/broken", {500, "oops"});
    server.serve("/moved", {302, {}, (at + "/entry").toUtf8()});
    server.serve("/loop", {302, {}, (at + "/loop").toUtf8()});
    server.serve("/late", {200, "late", {}, 3000});
    server.serve("/big", {200, QByteArray(70000, 'x')});

    const auto ok = httpGet(QUrl(at + "/entry"));
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.body, "entry bytes");
    const auto missing = httpGet(QUrl(at + "/nothing"));
    EXPECT_TRUE(missing.answered);
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.ok());
    const auto broken = httpGet(QUrl(at + "/broken"));
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.body, "oops");
    const auto moved = httpGet(QUrl(at + "/moved"));
    EXPECT_TRUE(moved.ok());
    EXPECT_EQ(moved.body, "entry bytes");

    HttpLimits tight;
    tight.timeoutMs = 500;
    tight.maxBytes = 65536;
    tight.maxRedirects = 3;
    const auto loop = httpGet(QUrl(at + "/loop"), tight);
    EXPECT_FALSE(loop.answered);
    EXPECT_EQ(loop.error, "127.0.0.1 redirected more than 3 times.");
    const auto late = httpGet(QUrl(at + "/late"), tight);
    EXPECT_FALSE(late.answered);
    EXPECT_EQ(late.error, "127.0.0.1 did not answer within 0.5 seconds.");
    const auto big = httpGet(QUrl(at + "/big"), tight);
    EXPECT_FALSE(big.answered);
    EXPECT_EQ(big.error, "The answer from 127.0.0.1 is larger than 65536 bytes.");
    EXPECT_TRUE(server.requestedPaths().contains("/entry"));

    const auto refused = httpGet(QUrl("http://127.0.0.1:9/x"));
    EXPECT_FALSE(refused.answered);
    EXPECT_TRUE(refused.error.startsWith("127.0.0.1 could not be reached: ")) << refused.error.toStdString();
    const auto notHttp = httpGet(QUrl("file:///etc/passwd"));
    EXPECT_FALSE(notHttp.answered);
    EXPECT_EQ(notHttp.error, "file:///etc/passwd is not an http or https address.");
}

// A body shorter than its Content-Length (the server closed the connection) is no answer, whatever its
// status; a whole one of the same status is.
TEST(HttpGet, AnAnswerThatBreaksOffIsAFailure)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(4000, 'j');
    server.serve("/cut", {200, jpeg.left(1500), {}, 0, jpeg.size()});
    server.serve("/cut-error", {500, "half an err", {}, 0, 400});
    server.serve("/whole", {200, jpeg, {}, 0, jpeg.size()});
    for (const char* cut : {"/cut", "/cut-error"}) {
        SCOPED_TRACE(cut);
        const auto r = httpGet(QUrl(server.address() + cut));
        EXPECT_FALSE(r.answered);
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_TRUE(r.error.startsWith("The answer from 127.0.0.1 broke off")) << r.error.toStdString();
    }
    const auto whole = httpGet(QUrl(server.address() + "/whole"));
    EXPECT_TRUE(whole.ok());
    EXPECT_EQ(whole.body, jpeg);
}

TEST(HttpGet, ACancelEndsTheWait)
{
    HttpTestServer server;
    server.serve("/late", {200, "late", {}, 5000});
    HttpLimits limits;
    limits.cancelled = [] { return true; };
    const auto r = httpGet(QUrl(server.address() + "/late"), limits);
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(r.error, "The request to 127.0.0.1 was cancelled.");
}

// A range asked for goes out as the Range header: a server that has ranges answers 206 with that part,
// one without sends the whole body; a request without a range sends no Range header.
TEST(HttpGet, ARangeIsAskedForAndEitherAnswerIsTaken)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/ranges", {200, "0123456789", {}, 0, -1, true});
    server.serve("/whole", {200, "0123456789"});
    HttpLimits part;
    part.range = "bytes=2-5";
    const auto ranged = httpGet(QUrl(server.address() + "/ranges"), part);
    EXPECT_TRUE(ranged.ok());
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.body, "2345");
    const auto whole = httpGet(QUrl(server.address() + "/whole"), part);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, "0123456789");
    EXPECT_EQ(httpGet(QUrl(server.address() + "/whole")).body, "0123456789");
    EXPECT_EQ(server.requestedRanges(), (QList<QByteArray>{"bytes=2-5", "bytes=2-5", ""}));
}
