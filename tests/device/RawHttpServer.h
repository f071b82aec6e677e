#pragma once

// A one-connection-at-a-time TCP server on loopback that records the bytes of
// each request and answers with canned bytes: the exact request the program
// puts on the wire, and answers no device would give.

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class RawHttpServer
{
public:
    ~RawHttpServer() { stop(); }

    bool listen(const char *address, int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 ||
            ::listen(m_socket, 8) != 0)
            return false;
        m_thread = std::thread([this] { serve(); });
        return true;
    }

    void setAnswer(const QByteArray &answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answer = answer;
    }
    QList<QByteArray> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.clear();
    }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd wait{m_socket, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            QByteArray request = readRequest(client);
            QByteArray answer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests << request;
                answer = m_answer;
            }
            if (!answer.isEmpty())
                ::send(client, answer.constData(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }

    static QByteArray readRequest(int client)
    {
        QByteArray data;
        char buffer[4096];
        for (;;) {
            pollfd wait{client, POLLIN, 0};
            if (::poll(&wait, 1, 2000) <= 0)
                break;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            data.append(buffer, int(got));
            const int end = data.indexOf("\r\n\r\n");
            if (end >= 0) {
                const int at = data.toLower().indexOf("content-length:");
                const int length =
                    at >= 0 ? data.mid(at + 15, data.indexOf('\r', at) - at - 15).trimmed().toInt()
                            : 0;
                if (data.size() >= end + 4 + length)
                    break;
            }
        }
        return data;
    }

    int m_socket = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QByteArray m_answer;
    QList<QByteArray> m_requests;
};
