#pragma once

#include "ui/shell/UrlOpener.h"

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// Receives the URLs of one scheme that the program would hand to the desktop,
// for as long as it lives: the desktop's opener program is set aside, so that
// UrlOpener hands them to QDesktopServices, which hands them here.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    explicit UrlCatcher(const QString &scheme)
        : m_scheme(scheme), m_opener(UrlOpener::openerProgram())
    {
        UrlOpener::setOpenerProgram(QString());
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        QDesktopServices::unsetUrlHandler(m_scheme);
        UrlOpener::setOpenerProgram(m_opener);
    }

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }

private:
    QString m_scheme;
    QString m_opener;
};
