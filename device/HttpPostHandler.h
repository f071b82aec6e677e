#pragma once

#include "device/HttpWorkerThread.h"

#include <QNetworkReply>

// Uploads a Lua script to a device's "/inject.cgi" on a thread of its own.
// Used as a descriptor by HttpRequestHandler; see HttpWorkerThread.
class HttpPostHandler : public HttpWorkerThread
{
    Q_OBJECT

public:
    HttpPostHandler() = default;
    explicit HttpPostHandler(const QString &url);
    ~HttpPostHandler() override;

    // For request type 57 the name of a script in the "Scripts" folder; for
    // 37 the script text itself.
    void setScriptName(const QString &script) { m_script = script; }

    // Runs the upload on a worker thread and waits for it: 1 success,
    // 2 refused, 3 failed, 600 cancelled, 0 when the script could not be read.
    int execute(const QString &url);

    // The form body that carries a script: its Base64 form, percent-encoded.
    static QByteArray formBody(const QByteArray &script);

private slots:
    void uploadFinished(QNetworkReply *reply);
    void handleError(QNetworkReply::NetworkError code);

private:
    void exchange() override;
    bool readScript(QByteArray *bytes) const;

    QString m_script;
};
