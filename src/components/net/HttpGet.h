// One HTTP(S) GET over Qt Network, made on the calling thread and waited for there (a worker's: the
// call runs an event loop of its own until the answer is in). Bounded in time, size and redirects, and
// every failure comes back as a sentence the user can read.
#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace tonvera::net {

struct HttpLimits {
    int timeoutMs = 20000;            // the whole exchange, from the request to the last byte
    qint64 maxBytes = 4 << 20;        // a longer body is refused
    int maxRedirects = 5;             // to the same or a safer scheme only
    std::function<bool()> cancelled;  // polled while waiting; true ends the request (may be empty)
    QByteArray userAgent;             // empty: "Tonvera/<version>"
    QByteArray range;                 // sent as the Range header when set ("bytes=0-94079"); the server may
                                      // answer 206 with that part or 200 with the whole body
};

struct HttpResult {
    bool answered = false;   // a response came (any status); false: error says why
    bool reached = false;    // a status line came, even when the answer then failed (too large, broken off)
    int status = 0;          // the HTTP status, e.g. 200, 404, 206 (a part, when a range was asked)
    QByteArray body;         // the body of a complete answer
    QString error;           // empty when answered
    bool ok() const { return answered && status >= 200 && status < 300; }
};

// Whether url is an address httpGet takes: a valid http or https URL with a host. Addresses given by
// the user (the options, the command line) are checked with it before they are kept.
bool isWebAddress(const QUrl& url);

// The body at url. A status outside 2xx is answered with its body; error is set only when no complete
// answer came: unreachable host, refused connection, a body that breaks off before its Content-Length
// (the connection closed or reset), timeout, too large, too many redirects, cancelled.
HttpResult httpGet(const QUrl& url, const HttpLimits& limits = {});

} // namespace tonvera::net
