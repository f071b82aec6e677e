#include "FormTable.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QHash>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QSet>
#include <QStyleFactory>

// Building the main window (the program builds it before the login dialog
// shows) styles each widget where it stays. The form's pages were built apart
// and moved into their tab widgets, stacked widgets and scroll areas; every
// move repolished the whole page under each style sheet in it, so most widgets
// were polished five to twelve times before the window was first shown.
class TestMainWindowBuild : public QObject
{
    Q_OBJECT

    // The application's style, counting the widgets it polishes: a style sheet
    // polishes through it too.
    class CountingStyle : public QProxyStyle
    {
    public:
        using QProxyStyle::polish;
        using QProxyStyle::QProxyStyle;
        void polish(QWidget *widget) override
        {
            ++polished[widget];
            QProxyStyle::polish(widget);
        }
        QHash<QWidget *, int> polished;
    };

    // The named widgets that are moved to another parent after widgets have
    // been made inside them (the window's own dialogs among them).
    class BuiltPageMoves : public QObject
    {
    public:
        QSet<QString> moved;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::ParentChange && watched->isWidgetType() &&
                !watched->objectName().isEmpty() &&
                watched->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                moved << watched->objectName();
            return false;
        }
    };

    CountingStyle *m_style = nullptr;
    BuiltPageMoves m_moves;
    std::unique_ptr<MainWindowFixture> m_fixture;

private slots:
    void initTestCase()
    {
        m_style = new CountingStyle(QStyleFactory::create(QApplication::style()->name()));
        QApplication::setStyle(m_style);
        qApp->installEventFilter(&m_moves);
        m_fixture = std::make_unique<MainWindowFixture>();
        qApp->removeEventFilter(&m_moves);
    }

    void cleanupTestCase() { m_fixture.reset(); }

    // Only a tool box item is moved once filled: the tool box wraps each item
    // in a scroll area of its own as the item is added.
    void pagesAreFilledWhereTheyStay()
    {
        static const QRegularExpression toolBoxItem(QStringLiteral(" item \\d+$"));
        QSet<QString> formWidgets, toolBoxItems;
        for (const FormRow &row : readFormTable()) {
            formWidgets << row.name;
            if (toolBoxItem.match(row.parent).hasMatch())
                toolBoxItems << row.name;
        }
        QVERIFY(!toolBoxItems.isEmpty());
        QStringList unexpected;
        for (const QString &name : std::as_const(m_moves.moved))
            if (formWidgets.contains(name) && !toolBoxItems.contains(name))
                unexpected << name;
        unexpected.sort();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(' ')));
    }

    // Once each where it stays, plus a repolish of styled widgets in tool box
    // items as the tool box takes them.
    void widgetsArePolishedAboutOnceEach()
    {
        const QList<QWidget *> widgets = m_fixture->window()->findChildren<QWidget *>();
        int polishes = 0;
        for (QWidget *widget : widgets)
            polishes += m_style->polished.value(widget);
        const double perWidget = double(polishes) / widgets.size();
        QVERIFY2(
            perWidget < 2.5,
            qPrintable(
                QStringLiteral("%1 polishes for %2 widgets").arg(polishes).arg(widgets.size())));
    }
};

QTEST_MAIN(TestMainWindowBuild)
#include "test_main_window_build.moc"
