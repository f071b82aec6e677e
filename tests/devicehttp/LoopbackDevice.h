#pragma once

// One simulated device (tests/fakedev/fakedev.py) on a 127.0.0.x address of the
// test's private network namespace, with its control socket and request log.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

class LoopbackDevice
{
public:
    LoopbackDevice() = default;
    LoopbackDevice(const LoopbackDevice &) = delete;
    LoopbackDevice &operator=(const LoopbackDevice &) = delete;
    ~LoopbackDevice() { stop(); }

    // Starts the device with `settings` (see fakedev.py's DEFAULTS); the
    // reason for a failure goes to `why`.
    bool start(const QString &address, const QJsonObject &settings, QString *why)
    {
        m_address = address;
        m_dir = std::make_unique<QTemporaryDir>();
        const QString config = file("config.json");
        QFile out(config);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(settings).toJson()) < 0) {
            *why = QStringLiteral("cannot write %1").arg(config);
            return false;
        }
        out.close();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(QStringLiteral("python3"),
                         {QStringLiteral(OVEXA_SOURCE_DIR "/tests/fakedev/fakedev.py"), "--config",
                          config, "--address", address, "--log", logPath(), "--control",
                          file("control.sock"), "--ready-file", file("ready"), "--state-dir",
                          m_dir->path(), "--die-with-parent"});
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(file("ready"))) {
            if (m_process->state() == QProcess::NotRunning || clock.elapsed() > 20000) {
                m_process->waitForFinished(1000);
                *why = QStringLiteral("device on %1 did not start: %2")
                           .arg(address, QString::fromLocal8Bit(m_process->readAll()));
                return false;
            }
            QThread::msleep(20);
        }
        return true;
    }

    void stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    QString address() const { return m_address; }

    // One control command ({"cmd": ...}); the answer, empty when it failed.
    QJsonObject control(const QJsonObject &command) const
    {
        QLocalSocket socket;
        socket.connectToServer(file("control.sock"));
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
        socket.waitForBytesWritten(5000);
        QByteArray answer;
        while (!answer.endsWith('\n') && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        const QJsonObject reply = QJsonDocument::fromJson(answer).object();
        return reply.value("ok").toBool() ? reply : QJsonObject();
    }
    bool set(const QJsonObject &values) const
    {
        return !control({{"cmd", "set"}, {"values", values}}).isEmpty();
    }
    bool fault(const QJsonObject &rule) const
    {
        QJsonObject command = rule;
        command["cmd"] = "fault";
        return !control(command).isEmpty();
    }
    bool refuse(int port) const { return !control({{"cmd", "refuse"}, {"port", port}}).isEmpty(); }

    // The logged HTTP and SOAP requests, oldest first.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> entries;
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return entries;
        while (!log.atEnd()) {
            const QJsonObject entry = QJsonDocument::fromJson(log.readLine()).object();
            if (entry.value("kind").toString() == QLatin1String("request"))
                entries << entry;
        }
        return entries;
    }
    // "<method> <scheme>:<port> <operation>" per request, e.g. "GET https:443 jpeg".
    QStringList requestLines() const
    {
        QStringList lines;
        for (const QJsonObject &entry : requests())
            lines << QStringLiteral("%1 %2:%3 %4")
                         .arg(entry.value("method").toString(),
                              entry.value("port").toInt() == 443 ? "https" : "http")
                         .arg(entry.value("port").toInt())
                         .arg(entry.value("operation").toString());
        return lines;
    }
    void clearLog() const { QFile(logPath()).resize(0); }

private:
    QString file(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    QString logPath() const { return file("requests.jsonl"); }

    QString m_address;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
};
