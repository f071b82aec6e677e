#include "app/base/XmlInterface.h"

#include "app/base/AppPaths.h"

#include <QDomDocument>
#include <QFile>
#include <QMutex>
#include <QTextStream>

#include <atomic>

namespace {
std::atomic<XmlInterface *> theInstance{nullptr};
QMutex instanceMutex;

const char *const kModelListContext = "boreaDeviceModelList";
const char *const kPlatformContext = "devicePlatform";

void writeError(const QString &line)
{
    QTextStream err(stderr);
    err << line << Qt::endl;
}
} // namespace

const std::array<const char *, XmlInterface::ContextCount> &XmlInterface::contextNames()
{
    static const std::array<const char *, ContextCount> names = {
        "manageDeviceTabPaneWidget",
        "configureVexaTabPaneWidget",
        "runReportTabPaneWidget",
        kModelListContext,
        "deviceType",
        kPlatformContext,
        "ActivityLogText",
        "aboutVexaTitleLabel",
        "addDeviceResponseTitleLabel",
        "noDeviceResponseTitleLabel",
        "IDS_String",
        "deleteProjectTitleLabel",
        "loginDialogTitleLabel",
        "ControllerModule",
        "ToolTip",
        "vexaDefaultLocation",
        "httpErrors",
        "webServiceError",
        "httpModule",
        "webServiceModule",
    };
    return names;
}

XmlInterface::~XmlInterface() = default;

XmlInterface *XmlInterface::instance()
{
    XmlInterface *current = theInstance.load(std::memory_order_acquire);
    if (current)
        return current;
    createInstance();
    return theInstance.load(std::memory_order_acquire);
}

bool XmlInterface::createInstance()
{
    QMutexLocker locker(&instanceMutex);
    if (!theInstance.load(std::memory_order_acquire))
        theInstance.store(new XmlInterface, std::memory_order_release);
    return true;
}

void XmlInterface::deleteInstance()
{
    QMutexLocker locker(&instanceMutex);
    delete theInstance.exchange(nullptr, std::memory_order_acq_rel);
}

int XmlInterface::contextIndex(const QString &context)
{
    const auto &names = contextNames();
    for (int i = 0; i < ContextCount; ++i) {
        if (context.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString XmlInterface::getValue(QString context, QString key)
{
    QMutexLocker locker(&m_mutex);
    const int index = contextIndex(context);
    if (index < 0)
        return QString();
    m_currentMap = &m_maps[index];

    QString result;
    if (m_currentMap->isEmpty())
        loadContext(context);
    const auto found = m_currentMap->constFind(key);
    if (found != m_currentMap->constEnd())
        result = found.value();
    return result;
}

int XmlInterface::getDevicePlatform(QString modelName)
{
    QMutexLocker locker(&m_mutex);
    const QMap<QString, QString> &models = m_maps[contextIndex(QLatin1String(kModelListContext))];
    const QMap<QString, QString> &platforms = m_maps[contextIndex(QLatin1String(kPlatformContext))];

    QString modelKey;
    bool found = false;
    for (auto it = models.constBegin(); it != models.constEnd(); ++it) {
        if (it.value() == modelName) {
            modelKey = it.key();
            found = true;
        }
    }
    if (!found)
        return 1;
    const auto platform = platforms.constFind(modelKey);
    if (platform == platforms.constEnd())
        return 1;
    return platform.value().toInt(nullptr, 10);
}

bool XmlInterface::loadContext(QString context)
{
    const QString path = AppPaths::stringTable();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        writeError(QStringLiteral("Error: Cannot read file ") + path + QStringLiteral(": ") +
                   file.errorString());
        return false;
    }

    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(&file, false, &message, &line, &column)) {
        writeError(QStringLiteral("Error: Parse error at line %1, column %2: %3")
                       .arg(line)
                       .arg(column)
                       .arg(message));
        return false;
    }

    QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("xml")) {
        writeError(QStringLiteral("Error: Not a Ovexa file"));
        return false;
    }
    readContext(root, context);
    return true;
}

void XmlInterface::readContext(QDomElement &root, QString context)
{
    // Context elements stand on two levels only: below the root's first child
    // (the section) and below the section's first child (the inner section).
    const QDomNode section = root.firstChild();
    const QDomNode innerSection = section.firstChild();
    for (const QDomNode &level : {innerSection, section}) {
        for (QDomNode node = level.firstChild(); !node.isNull(); node = node.nextSibling()) {
            QDomElement element = node.toElement();
            if (!element.isNull() && element.tagName() == context)
                readElement(element, context);
        }
    }
}

void XmlInterface::readElement(QDomElement &element, QString context)
{
    if (!element.tagName().isEmpty())
        m_currentMap->insert(element.tagName(), element.attribute(QStringLiteral("caption")));

    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        QDomElement child = node.toElement();
        if (child.isNull() || child.tagName().isEmpty())
            continue;
        if (child.tagName() == context)
            readElement(child, context);
        else
            m_currentMap->insert(child.tagName(), child.text());
    }
}
