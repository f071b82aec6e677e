#pragma once

// A simulated device (tests/fakedev/fakedev.py) for device tests: started on
// a 127.0.0.x address in the test's private network namespace
// (support/PrivateNetwork.h), or device N of scripts/lab (its LAB_*
// variables). Sends control commands and reads the device's request log.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStorageInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class SimulatedDevice
{
public:
    SimulatedDevice() = default;
    SimulatedDevice(const SimulatedDevice &) = delete;
    SimulatedDevice &operator=(const SimulatedDevice &) = delete;
    ~SimulatedDevice() { stop(); }

    // Starts a device on `address` with `settings` ("key=value", the value
    // read as JSON when it parses) and `timeScale` real milliseconds per
    // device second. Waits until the device says that every port listens, or
    // until it ends, however long a loaded machine takes.
    bool start(const QString &address, const QStringList &settings = {}, QString *why = nullptr,
               double timeScale = 1000)
    {
        m_dir = std::make_unique<QTemporaryDir>(memoryFolder() + "/fakedev.XXXXXX");
        m_address = address;
        m_logPath = m_dir->filePath("requests.jsonl");
        m_controlPath = m_dir->filePath("control.sock");
        QStringList arguments{QStringLiteral(OVEXA_SOURCE_DIR "/tests/fakedev/fakedev.py"),
                              "--address",
                              address,
                              "--log",
                              m_logPath,
                              "--control",
                              m_controlPath,
                              "--ready-fd",
                              "1",
                              "--time-scale",
                              QString::number(timeScale),
                              "--die-with-parent"};
        for (const QString &setting : settings)
            arguments << "--set" << setting;
        QString program = QStringLiteral("python3");
        if (!m_namespace.isEmpty()) {
            arguments << "--netns-interface" << m_interface;
            arguments.prepend(program);
            arguments = QStringList{"netns", "exec", m_namespace} + arguments;
            program = QStringLiteral("ip");
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(program, arguments);
        // Its first line on standard output is the ready line.
        while (!m_process->canReadLine() && m_process->waitForReadyRead(-1)) {
        }
        if (m_process->canReadLine() && m_process->readLine().startsWith('{'))
            return true;
        if (why)
            *why = QStringLiteral("the simulated device on %1 did not start").arg(address);
        stop();
        return false;
    }

    // start() runs the device in the named network namespace `name` ("ip
    // netns"), owning `interfaceName` there: the address it takes moves to
    // that interface.
    void inNamespace(const QString &name, const QString &interfaceName)
    {
        m_namespace = name;
        m_interface = interfaceName;
    }

    // Device `index` (from 1) of the lab this test runs in, if any.
    bool attachLab(int index, QString *why = nullptr)
    {
        const QString dir = qEnvironmentVariable("LAB_DIR");
        const QStringList addresses =
            qEnvironmentVariable("LAB_DEVICE_ADDRS").split(' ', Qt::SkipEmptyParts);
        if (dir.isEmpty() || index < 1 || index > addresses.size()) {
            if (why)
                *why = QStringLiteral("no lab device %1").arg(index);
            return false;
        }
        const QString deviceDir = dir + QStringLiteral("/dev%1").arg(index);
        m_address = addresses.at(index - 1);
        m_logPath = deviceDir + "/requests.jsonl";
        m_controlPath = deviceDir + "/control.sock";
        return true;
    }
    static bool inLab() { return !qEnvironmentVariable("LAB_DIR").isEmpty(); }

    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            control({{"cmd", "stop"}});
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
        m_process.reset();
    }

    QString address() const { return m_address; }
    QString logPath() const { return m_logPath; }

    // Where a device's folder goes: a memory file system when there is one.
    // The device appends to its request log before each answer; on a disk
    // that other work keeps busy the append can outlast the program's scaled
    // time-out (see scripts/lab).
    static QString memoryFolder()
    {
        const QString shm = QStringLiteral("/dev/shm");
        const QStorageInfo storage(shm);
        if (storage.isValid() && storage.rootPath() == shm && !storage.isReadOnly() &&
            storage.fileSystemType() == "tmpfs")
            return shm;
        return QDir::tempPath();
    }

    // Sends one control command; the device's answer, or an object without
    // "ok" when the channel failed.
    QJsonObject control(const QJsonObject &command) const
    {
        QLocalSocket socket;
        socket.connectToServer(m_controlPath);
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        socket.waitForBytesWritten(5000);
        QByteArray answer;
        while (!answer.endsWith('\n') && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        return QJsonDocument::fromJson(answer).object();
    }
    bool command(const QJsonObject &command) const { return control(command).value("ok").toBool(); }
    // A fault rule: `action` for operation `op` (any operation when empty)
    // and any further fields ("port", "count", ...).
    bool fault(const QString &op, const QString &action, QJsonObject fields = {}) const
    {
        fields["cmd"] = "fault";
        if (!op.isEmpty())
            fields["op"] = op;
        fields["action"] = action;
        return command(fields);
    }
    bool clearFaults() const { return command({{"cmd", "clear_faults"}}); }
    bool set(const QJsonObject &values) const
    {
        return command({{"cmd", "set"}, {"values", values}});
    }
    bool refuse(int port) const { return command({{"cmd", "refuse"}, {"port", port}}); }
    bool accept(int port) const { return command({{"cmd", "accept"}, {"port", port}}); }

    // The log's entries of `kind` ("request", "event", ...) written since the
    // last mark(), in order.
    QList<QJsonObject> log(const QString &kind = QStringLiteral("request")) const
    {
        QList<QJsonObject> entries;
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        int line = 0;
        while (!file.atEnd()) {
            const QByteArray text = file.readLine();
            if (line++ < m_mark)
                continue;
            const QJsonObject entry = QJsonDocument::fromJson(text).object();
            if (kind.isEmpty() || entry.value("kind").toString() == kind)
                entries << entry;
        }
        return entries;
    }
    // Requests since the last mark, as "operation@port" ("GetLocation@80").
    QStringList requests() const
    {
        QStringList out;
        for (const QJsonObject &entry : log())
            out << QStringLiteral("%1@%2").arg(entry.value("operation").toString(),
                                               QString::number(entry.value("port").toInt()));
        return out;
    }
    // Later reads of the log start after what it holds now.
    void mark()
    {
        QFile file(m_logPath);
        int lines = 0;
        if (file.open(QIODevice::ReadOnly))
            while (!file.atEnd()) {
                file.readLine();
                ++lines;
            }
        m_mark = lines;
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_address;
    QString m_logPath;
    QString m_controlPath;
    QString m_namespace;
    QString m_interface;
    int m_mark = 0;
};
