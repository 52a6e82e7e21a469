#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testtools {

namespace {

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

HttpTestServer::HttpTestServer()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_socket, 8) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

HttpTestServer::~HttpTestServer()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

QString HttpTestServer::address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void HttpTestServer::serve(const QString& path, const Response& response)
{
    std::lock_guard lock(m_lock);
    m_responses[path] = response;
}

QStringList HttpTestServer::requestedPaths() const
{
    std::lock_guard lock(m_lock);
    return m_requested;
}

QList<QByteArray> HttpTestServer::requestedRanges() const
{
    std::lock_guard lock(m_lock);
    return m_ranges;
}

void HttpTestServer::run()
{
    while (!m_stop) {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        answer(client);
        ::close(client);
    }
}

void HttpTestServer::answer(int client)
{
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n") && request.size() < 65536) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 2000) <= 0)
            return;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        request.append(buffer, got);
    }
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = QString::fromUtf8(words.value(1));
    QByteArray range;
    for (const QByteArray& line : request.left(request.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith("range:"))
            range = line.mid(6).trimmed();
    Response response{404, "not found"};
    {
        std::lock_guard lock(m_lock);
        m_requested << path;
        m_ranges << range;
        if (const auto found = m_responses.find(path); found != m_responses.end())
            response = found->second;
    }
    QByteArray contentRange;
    if (response.ranges && response.status == 200 && range.startsWith("bytes=")) {
        const QList<QByteArray> ends = range.mid(6).split('-');
        const qint64 first = ends.value(0).toLongLong(), last = std::min<qint64>(ends.value(1).toLongLong(), response.body.size() - 1);
        if (first <= last) {
            contentRange = "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                           + QByteArray::number(response.body.size());
            response.status = 206;
            response.body = response.body.mid(first, last - first + 1);
        } else {
            response = Response{416, {}};
        }
    }
    // A late answer: wait in slices, ending when the client hangs up or the server stops.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(response.delayMs);
    while (std::chrono::steady_clock::now() < until) {
        std::unique_lock lock(m_lock);
        if (m_stopped.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop.load(); }))
            return;
        lock.unlock();
        pollfd gone{client, POLLRDHUP, 0};
        if (::poll(&gone, 1, 0) > 0)
            return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n"
                    + "Content-Length: " + QByteArray::number(response.contentLength >= 0 ? response.contentLength : response.body.size()) + "\r\nConnection: close\r\n";
    if (!response.location.isEmpty())
        head += "Location: " + response.location + "\r\n";
    if (!contentRange.isEmpty())
        head += "Content-Range: " + contentRange + "\r\n";
    const QByteArray all = head + "\r\n" + response.body;
    for (qsizetype sent = 0; sent < all.size();) {
        const ssize_t n = ::send(client, all.constData() + sent, size_t(all.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace testtools
