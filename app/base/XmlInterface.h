#pragma once

#include <QMap>
#include <QRecursiveMutex>
#include <QString>

#include <array>

class QDomElement;

// The string table "Ovexa.xml" beside the program: texts, tuning values,
// folder names and formats, looked up by context and key. Each context is read
// from the file on its first look-up and kept for the life of the process.
class XmlInterface
{
public:
    static constexpr int ContextCount = 20;

    virtual ~XmlInterface();

    // The single instance, created on first use (safe from any thread).
    static XmlInterface *instance();
    static bool createInstance();
    static void deleteInstance();

    // The value of `key` in `context`, or the empty string when the file, the
    // context or the key is missing. A context that is none of the twenty
    // (compared ignoring case) yields the empty string.
    QString getValue(QString context, QString key);

    // The platform number of a device model (the model's key in
    // "boreaDeviceModelList", looked up in "devicePlatform"); 1 when the model
    // is not listed. Reads only what earlier look-ups have loaded.
    int getDevicePlatform(QString modelName);

    // The twenty context names, in look-up order.
    static const std::array<const char *, ContextCount> &contextNames();

private:
    XmlInterface() = default;

    bool loadContext(QString context);
    void readContext(QDomElement &root, QString context);
    void readElement(QDomElement &element, QString context);

    static int contextIndex(const QString &context);

    std::array<QMap<QString, QString>, ContextCount> m_maps;
    QMap<QString, QString> *m_currentMap = nullptr;
    QRecursiveMutex m_mutex;
};
