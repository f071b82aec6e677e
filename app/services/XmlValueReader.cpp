#include "app/services/XmlValueReader.h"

#include "request/command/Command.h"

#include <QXmlStreamReader>

#include <algorithm>

void XmlValueReader::setData(const QByteArray &data)
{
    clear();
    if (!withinLimits(data))
        return;
    m_readable = static_cast<bool>(m_document.setContent(data, false));
    if (!m_readable)
        m_document.clear();
}

void XmlValueReader::clear()
{
    m_document.clear();
    m_readable = false;
}

// A cheap streaming pass before the tree is built: a hostile document must not
// cost more than its size to refuse.
bool XmlValueReader::withinLimits(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > MaxDocumentBytes)
        return false;
    QXmlStreamReader stream(data);
    int depth = 0;
    while (!stream.atEnd()) {
        switch (stream.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !stream.hasError();
}

QString XmlValueReader::value(const QString &tag) const
{
    if (tag.isEmpty() || !m_readable)
        return QString();
    return findInElement(m_document.documentElement(), tag.toUpper());
}

QStringList XmlValueReader::valueList(const QStringList &tags) const
{
    QStringList found;
    found.reserve(tags.size());
    for (const QString &tag : tags)
        found << value(tag);
    return found;
}

QString XmlValueReader::values(const QString &tagList) const
{
    QStringList found = valueList(FieldList::split(tagList));
    if (std::all_of(found.cbegin(), found.cend(), [](const QString &v) { return v.isEmpty(); }))
        return QString();
    for (QString &v : found)
        v = FieldList::escapeLong(v);
    return FieldList::join(found);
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
