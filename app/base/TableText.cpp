#include "app/base/TableText.h"

#include "app/base/XmlInterface.h"

static_assert(static_cast<int>(TextSection::webServiceModule) + 1 == XmlInterface::ContextCount,
              "one TextSection per section of the string table");

const char *sectionName(TextSection section)
{
    return XmlInterface::contextNames()[static_cast<std::size_t>(section)];
}

QString tableText(TextSection section, const QString &key)
{
    return XmlInterface::instance()->getValue(QLatin1String(sectionName(section)), key);
}

QString tableText(TextSection section, const char *key)
{
    return tableText(section, QString::fromLatin1(key));
}

QString tableText(const TextKey &text)
{
    return tableText(text.section, text.key);
}
