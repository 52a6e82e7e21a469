/*
 * Checks the address, sends one GET with redirect, size, time and cancel limits, and runs a local
 * event loop until the reply finishes or is aborted. Each abort path goes through abortWith, which
 * keeps only the first reason. After the loop, the status attribute, the reply's error and the
 * declared length are sorted into one result: a complete answer, or a single sentence saying why
 * there is none.
 */
#include "components/net/HttpGet.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tonvera::net {

namespace {

// Whether the connection failed under an answer whose status line came: it was closed or reset early, so
// the body is not the whole answer. (Errors from the status itself, 4xx and 5xx, are answers.)
bool transportFailed(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    // Qt numbers its connection and proxy errors below ContentAccessDenied and its content and
    // protocol errors from there on, so only the lower ranges mean that the transfer itself broke.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QString cutShort(const QUrl& url, qint64 received, qint64 declared)
{
    return QStringLiteral("The answer from %1 broke off after %2 of its %3 bytes.").arg(url.host()).arg(received).arg(declared);
}

} // namespace

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

HttpResult httpGet(const QUrl& url, const HttpLimits& limits)
{
    HttpResult result;
    if (!isWebAddress(url)) {
        result.error = QStringLiteral("%1 is not an http or https address.").arg(url.toDisplayString());
        return result;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.maxRedirects);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      limits.userAgent.isEmpty() ? QByteArray("Tonvera/" TONVERA_VERSION) : limits.userAgent);
    if (!limits.range.isEmpty())
        request.setRawHeader("Range", limits.range);
    QNetworkReply* reply = manager.get(request);

    QEventLoop loop;
    QString abortReason;
    // Only the first reason is kept, so a size abort that is followed by the deadline firing
    // before the loop ends still reports the size.
    const auto abortWith = [&](const QString& why) {
        if (abortReason.isEmpty())
            abortReason = why;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        // total is the declared length, or -1 when unknown, which never exceeds the limit. With
        // the default 4 MiB (4194304 bytes), a Content-Length of 5000000 aborts at the first
        // progress signal, before the body arrives.
        if (received > limits.maxBytes || total > limits.maxBytes)
            abortWith(QStringLiteral("The answer from %1 is larger than %2 bytes.").arg(url.host()).arg(limits.maxBytes));
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);   // a coarse timer may fire early, inside a caller's own deadline
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        abortWith(QStringLiteral("%1 did not answer within %2 seconds.").arg(url.host()).arg(limits.timeoutMs / 1000.0));
    });
    deadline.start(limits.timeoutMs);
    QTimer poll;
    if (limits.cancelled) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (limits.cancelled())
                abortWith(QStringLiteral("The request to %1 was cancelled.").arg(url.host()));
        });
        // A cancellation is noticed within about 50 ms of cancelled() turning true.
        poll.start(50);
    }
    // A reply already finished would not emit finished into the loop, so exec is skipped rather
    // than waiting for the deadline.
    if (!reply->isFinished())
        loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // This is set before any branch, so it is also true when an abort came after the status line.
    result.reached = status.isValid();
    if (!abortReason.isEmpty()) {
        result.error = abortReason;
    } else if (reply->error() == QNetworkReply::TooManyRedirectsError) {
        result.error = QStringLiteral("%1 redirected more than %2 times.").arg(url.host()).arg(limits.maxRedirects);
    } else if (reply->error() == QNetworkReply::InsecureRedirectError) {
        result.error = QStringLiteral("%1 redirected to a less safe address.").arg(url.host());
    } else if (status.isValid() && !transportFailed(*reply)) {
        result.body = reply->readAll();
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        // A body with a Content-Encoding may differ in size from its declared length, so only
        // unencoded bodies are compared. For example, with 1000 declared and 600 read, this gives
        // "broke off after 600 of its 1000 bytes" and an empty body.
        if (declared.isValid() && reply->rawHeader("Content-Encoding").isEmpty() && result.body.size() < declared.toLongLong()) {
            result.error = cutShort(url, result.body.size(), declared.toLongLong());
            result.body.clear();
        } else {
            result.answered = true;
            result.status = status.toInt();
        }
    } else if (status.isValid()) {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        // The bytes still unread in the reply serve as the count that arrived.
        result.error = declared.isValid() ? cutShort(url, reply->bytesAvailable(), declared.toLongLong())
                                          : QStringLiteral("The answer from %1 broke off: %2").arg(url.host(), reply->errorString());
    } else {
        result.error = QStringLiteral("%1 could not be reached: %2").arg(url.host(), reply->errorString());
    }
    // The reply is deleted while the manager that made it still exists.
    delete reply;
    return result;
}

} // namespace tonvera::net
