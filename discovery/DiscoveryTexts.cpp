#include "discovery/DiscoveryTexts.h"

#include "app/base/XmlInterface.h"

QString DiscoveryTexts::offline()
{
    XmlInterface *table = XmlInterface::instance();
    QString text = table->getValue(QStringLiteral("httpErrors"), QStringLiteral("Offline"));
    return text.replace(QLatin1String("%s"), table->getValue(QStringLiteral("ControllerModule"),
                                                             QStringLiteral("EchoRequestName")));
}
