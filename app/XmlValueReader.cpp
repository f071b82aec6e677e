#include "app/XmlValueReader.h"

#include <QDomDocument>
#include <QStringList>

QString XmlValueReader::value(const QString &tag) const
{
    if (tag.isEmpty())
        return QString();
    QDomDocument document;
    if (!document.setContent(m_data, false))
        return QString();
    return findInElement(document.documentElement(), tag.toUpper());
}

QString XmlValueReader::values(const QString &tagList) const
{
    const QStringList tags = tagList.split(QLatin1Char('|'));
    QStringList found;
    bool any = false;
    for (const QString &tag : tags) {
        found << value(tag);
        any = any || !found.constLast().isEmpty();
    }
    return any ? found.join(QLatin1Char('|')) : QString();
}

// The children of `element` in document order: a matching child gives its own
// text; otherwise its matching children are tried. The first text that is not
// empty wins.
QString XmlValueReader::findInElement(const QDomElement &element, const QString &upperTag)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString text = findElement(child, upperTag);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString XmlValueReader::findElement(const QDomElement &element, const QString &upperTag)
{
    if (element.tagName().toUpper() == upperTag)
        return element.text();
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName().toUpper() == upperTag && !child.text().isEmpty())
            return child.text();
    }
    return QString();
}
