#pragma once

#include "device/HttpWorkerThread.h"

#include <QNetworkReply>

class QTimer;

// Fetches a URL from a device on a thread of its own (the snapshot, the
// description), or posts the device's login form. Used as a descriptor by
// HttpRequestHandler; see HttpWorkerThread.
class HttpGetHandler : public HttpWorkerThread
{
    Q_OBJECT

public:
    // Devices of this platform get the session cookie with every snapshot
    // request and may be logged in through their login form.
    static constexpr int SessionPlatform = 2;

    HttpGetHandler() = default;
    explicit HttpGetHandler(const QString &url);
    ~HttpGetHandler() override;

    void setIPAddress(const QString &ipAddress) { m_ipAddress = ipAddress; }
    void setDevicePlatform(int platform) { m_devicePlatform = platform; }
    void setTagList(const QString &tagList) { m_tagList = tagList; }
    int devicePlatform() const { return m_devicePlatform; }
    QString getResult() const { return m_result; }

    // Runs the request on a worker thread and waits for it: 1 success,
    // 2 refused, 3 failed, 600 cancelled. A URL of another scheme than http
    // or https is not fetched at all: 3 with code 1004.
    int execute(const QString &url);

    // The snapshot file of a device: only a dotted IPv4 address names one.
    static QString snapshotPath(const QString &ipAddress);

protected:
    void takeResultFrom(const HttpWorkerThread &worker) override;
    // Handles a finished reply by request type; false (with a code where one
    // applies) when it is not what the request needed.
    bool processReply(QNetworkReply *reply);

private slots:
    void timeout();
    void downloadFinished(QNetworkReply *reply);
    void handleError(QNetworkReply::NetworkError code);

private:
    void exchange() override;
    void replyOverLimit() override;
    bool saveSnapshot(const QByteArray &bytes);
    bool readDescription(const QByteArray &bytes);

    int m_devicePlatform = 1;
    QString m_result;
    QString m_ipAddress;
    QString m_tagList;
    QTimer *m_timer = nullptr;
};
