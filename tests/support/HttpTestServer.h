// An HTTP/1.1 server on 127.0.0.1 for the tests of network look-ups: it answers GETs by path with
// recorded or crafted responses (any status, a body, a redirect, an answer that comes late or breaks
// off) and records the paths asked. It runs on a thread of its own from construction to destruction, one
// connection at a time; a path it was not given gets 404.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace testtools {

class HttpTestServer {
public:
    struct Response {
        Response(int status_ = 200, QByteArray body_ = {}, QByteArray location_ = {}, int delayMs_ = 0,
                 qint64 contentLength_ = -1, bool ranges_ = false)
            : status(status_), body(std::move(body_)), location(std::move(location_)), delayMs(delayMs_),
              contentLength(contentLength_), ranges(ranges_)
        {
        }
        int status;
        QByteArray body;
        QByteArray location;   // sent as Location: for a redirect
        int delayMs;           // waits this long before answering (less when the client or the server goes)
        qint64 contentLength;  // the Content-Length sent, when not -1 (the body's size); a larger one: a cut answer
        bool ranges;           // a request with "Range: bytes=a-b" gets 206 and that part of a 200's body
    };

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // False when no port could be had.
    bool isListening() const { return m_socket >= 0; }
    // "http://127.0.0.1:PORT"
    QString address() const;
    void serve(const QString& path, const Response& response);
    QStringList requestedPaths() const;
    // The Range header of each request, in order ("" for none).
    QList<QByteArray> requestedRanges() const;

private:
    void run();
    void answer(int client);

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::condition_variable m_stopped;
    std::map<QString, Response> m_responses;
    QStringList m_requested;
    QList<QByteArray> m_ranges;
    std::thread m_thread;
};

} // namespace testtools
