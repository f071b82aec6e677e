/*
 * Runs one simulated device as a Python child process on a given address, and lets a test steer it
 * and read what it logged. start launches the script and passes it paths inside a private
 * temporary directory for the request log, the control socket and a ready file. It then waits for
 * the ready file to appear. control sends one JSON line over the local socket and reads one JSON
 * line back, while log reads the JSON-lines log filtered by kind. The destructor stops the
 * process, and the temporary directory is removed along with the object.
 */
#pragma once

// One simulated device (tests/fakedev/fakedev.py) on a loopback address of the
// test's own network namespace, with its control socket and request log.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

class FakeDevice
{
public:
    // Starts the device; false (with the reason in `why`) when it did not
    // come up. `settings` are --set KEY=VALUE pairs.
    bool start(const QString &address, const QStringList &settings, QString *why,
               double timeScaleMs = 1000.0)
    {
        m_address = address;
        QStringList arguments{QStringLiteral(OVEXA_SOURCE_DIR "/tests/fakedev/fakedev.py"),
                              QStringLiteral("--address"),
                              address,
                              QStringLiteral("--log"),
                              logPath(),
                              QStringLiteral("--control"),
                              controlPath(),
                              QStringLiteral("--ready-file"),
                              m_dir.filePath(QStringLiteral("ready")),
                              QStringLiteral("--time-scale"),
                              QString::number(timeScaleMs),
                              QStringLiteral("--die-with-parent")};
        // Each setting becomes its own --set pair, so {"a=1", "b=2"} gives --set a=1 --set b=2.
        for (const QString &setting : settings)
            arguments << QStringLiteral("--set") << setting;
        // The script's errors go to the test's own stderr, while its stdout goes to out.txt in the
        // temporary directory.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("out.txt")));
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        QElapsedTimer clock;
        clock.start();
        // Polls every 20 ms for up to 20 s. The ready file means the device is up, and a stopped
        // process means it failed. Either failure writes into why, so why must not be null.
        while (clock.elapsed() < 20000) {
            if (QFile::exists(m_dir.filePath(QStringLiteral("ready"))))
                return true;
            if (m_process.state() == QProcess::NotRunning) {
                *why = QStringLiteral("fakedev on %1 ended at start").arg(address);
                return false;
            }
            QThread::msleep(20);
        }
        *why = QStringLiteral("fakedev on %1 not ready").arg(address);
        return false;
    }

    ~FakeDevice()
    {
        // Only a running process is stopped: terminate first, kill if it has not ended within 5 s,
        // then wait up to 2 s more.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QString address() const { return m_address; }
    QString logPath() const { return m_dir.filePath(QStringLiteral("requests.jsonl")); }
    QString controlPath() const { return m_dir.filePath(QStringLiteral("control.sock")); }

    // One control command; the answer, or an empty object on failure.
    QJsonObject control(const QJsonObject &request) const
    {
        return controlAt(controlPath(), request);
    }

    // Static and taking the socket path, so it works without a FakeDevice object.
    static QJsonObject controlAt(const QString &socketPath, const QJsonObject &request)
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        // A connection that fails within 5 s gives an empty object.
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        QByteArray answer;
        // Reads until the answer ends with a newline or no data arrives for 10 s. A partial or
        // unparsable answer parses to an empty object.
        while (!answer.endsWith('\n') && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        return QJsonDocument::fromJson(answer).object();
    }

    bool set(const QJsonObject &values) const
    {
        // A missing or non-boolean ok, as in an empty answer, counts as false.
        return control({{"cmd", "set"}, {"values", values}}).value("ok").toBool();
    }

    // The log entries of one kind ("request", "ssdp", "event").
    QList<QJsonObject> log(const QString &kind) const { return logAt(logPath(), kind); }

    // Each line is parsed as its own JSON object. A file that can't be opened gives an empty list,
    // and unparsable lines have no kind, so they are left out.
    static QList<QJsonObject> logAt(const QString &path, const QString &kind)
    {
        QList<QJsonObject> entries;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        while (!file.atEnd()) {
            const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
            if (entry.value("kind").toString() == kind)
                entries << entry;
        }
        return entries;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
};
