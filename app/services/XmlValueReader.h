#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QStringList>

class QDomElement;

// Reads single values out of a small XML document (a device's description, a
// firmware package's manifest): the text of the first element whose tag name
// matches, ignoring case, among the children and grandchildren of the
// document element.
//
// The document comes from the network, so it is parsed once, when it is set,
// and refused (read as saying nothing) when it is larger than MaxDocumentBytes
// or nests deeper than MaxDepth elements.
class XmlValueReader
{
public:
    static constexpr int MaxDocumentBytes = 256 * 1024;
    static constexpr int MaxDepth = 32;

    void setData(const QByteArray &data);
    void clear();
    // False for an empty, unparsable or refused document.
    bool isReadable() const { return m_readable; }

    // The element's text, or the empty text (unreadable document, no such
    // element, empty tag).
    QString value(const QString &tag) const;

    // One value per tag, in the order of the tags.
    QStringList valueList(const QStringList &tags) const;

    // The values of a "|"-joined tag list, joined with "|" in the same order.
    // A "|" inside a value is written as the long escape that names carry, so
    // a value never spills into the next field. The empty text when not one
    // tag yields a value, so that a document that says nothing is told apart
    // from one that was read.
    QString values(const QString &tagList) const;

private:
    static bool withinLimits(const QByteArray &data);
    static QString findInElement(const QDomElement &element, const QString &upperTag);
    static QString findElement(const QDomElement &element, const QString &upperTag);

    QDomDocument m_document;
    bool m_readable = false;
};
