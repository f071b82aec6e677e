#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QProcess;

// Hands a URL (the help page, a device's web page) to the desktop and says when
// it could not be opened. QDesktopServices counts an opener that merely
// started as success, so where the desktop has an opener program (xdg-open)
// it runs as a process of its own and its exit code decides; elsewhere
// QDesktopServices does the work and its answer decides.
class UrlOpener : public QObject
{
    Q_OBJECT

public:
    explicit UrlOpener(QObject *parent = nullptr);
    // An opener still running goes on without its owner: it may be the
    // browser itself, which must not close with the window.
    ~UrlOpener() override;

    // Starts opening `url` and returns at once; the outcome comes as opened()
    // or failed().
    void open(const QUrl &url);
    // An opener started by open() has neither ended nor reached its limit.
    bool isOpening() const { return m_watched > 0; }

    // An opener still running after this long has handed the page over: a
    // browser started in the opener's foreground keeps it running until the
    // browser closes.
    static constexpr int HandOverLimitMs = 15000;

    // The opener program looked up on PATH: "xdg-open" on Linux and other
    // freedesktop systems, empty (QDesktopServices) elsewhere. Tests set it.
    static QString openerProgram();
    static void setOpenerProgram(const QString &program);

signals:
    void opened(const QUrl &url);
    void failed(const QUrl &url);

private:
    void watch(QProcess *process, const QUrl &url);
    void settle(QProcess *process, const QUrl &url, bool success);

    int m_watched = 0;
};
