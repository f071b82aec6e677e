#pragma once

#include <QByteArray>
#include <QString>

class QDomElement;

// Reads single values out of a small XML document (a device's description, a
// firmware package's manifest): the text of the first element whose tag name
// matches, ignoring case, among the children and grandchildren of the
// document element.
class XmlValueReader
{
public:
    void setData(const QByteArray &data) { m_data = data; }

    // The element's text, or the empty text (unparsable document, no such
    // element, empty tag).
    QString value(const QString &tag) const;

    // The values of a "|"-joined tag list, joined with "|" in the same order.
    // The empty text when not one tag yields a value, so that a document that
    // says nothing is told apart from one that was read.
    QString values(const QString &tagList) const;

private:
    static QString findInElement(const QDomElement &element, const QString &upperTag);
    static QString findElement(const QDomElement &element, const QString &upperTag);

    QByteArray m_data;
};
