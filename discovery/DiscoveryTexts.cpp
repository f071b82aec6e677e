#include "discovery/DiscoveryTexts.h"

#include "app/base/TableText.h"

QString DiscoveryTexts::offline()
{
    QString text = tableText(TextSection::httpErrors, "Offline");
    return text.replace(QLatin1String("%s"),
                        tableText(TextSection::ControllerModule, "EchoRequestName"));
}
