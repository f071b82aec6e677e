#pragma once

#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "resources/AppResources.h"
#include "ui/shell/MainWindow.h"

#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

// Builds a MainWindow the way the program does, against the string table in
// `dataDirectory` (the shipped data/ by default), with the embedded font.
//
// MainWindow's automatic slots are joined by connectSlotsByName, which only
// warns when a slot's name matches no signal of the widget it names: a slot
// written for a Qt 5 signal (currentIndexChanged(QString), activated(QString))
// would silently never run. The fixture turns that warning into a test failure.
class MainWindowFixture
{
public:
    explicit MainWindowFixture(const QString &dataDirectory = QStringLiteral(OVEXA_SOURCE_DIR
                                                                             "/data"))
    {
        AppResources::install();
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(dataDirectory);
        const QStringList unmatched =
            unmatchedSlotsWhile([this] { m_window.reset(new MainWindow); });
        for (const QString &message : unmatched)
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    }

    ~MainWindowFixture()
    {
        m_window.reset();
        XmlInterface::deleteInstance();
    }

    MainWindow *window() const { return m_window.get(); }

    // The form's widget of that object name and class; fails the test when absent.
    template <class T = QWidget> T *widget(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        if (!found)
            QTest::qFail(qPrintable(QStringLiteral("no widget %1").arg(QLatin1String(name))),
                         __FILE__, __LINE__);
        return found;
    }

    // The warnings of connectSlotsByName, while `build` runs, about slots whose
    // name matches no signal.
    static QStringList unmatchedSlotsWhile(const std::function<void()> &build)
    {
        s_unmatchedSlots.clear();
        s_previousHandler = qInstallMessageHandler(watchSlotWarnings);
        build();
        qInstallMessageHandler(s_previousHandler);
        return s_unmatchedSlots;
    }

private:
    static void watchSlotWarnings(QtMsgType type, const QMessageLogContext &context,
                                  const QString &message)
    {
        if (message.contains(QLatin1String("No matching signal")))
            s_unmatchedSlots << message;
        if (s_previousHandler)
            s_previousHandler(type, context, message);
    }

    std::unique_ptr<MainWindow> m_window;
    static inline QStringList s_unmatchedSlots;
    static inline QtMessageHandler s_previousHandler = nullptr;
};
