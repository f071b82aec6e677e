#include "DialogFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>

// Shows every dialog with the shipped texts and saves what it looks like as
// build/artifacts/dialogs/<factor>x/<dialog>.png for people to look at; ctest
// runs it at QT_SCALE_FACTOR 1 and 2. Checks only the size of each grab and
// that no text is cut off.
class TestDialogScreens : public QObject
{
    Q_OBJECT

    static int factor() { return qMax(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR")); }

    static QString plain(const QWidget *widget, const QString &text)
    {
        if (qobject_cast<const QAbstractButton *>(widget))
            return QString(text).remove(QLatin1Char('&'));
        return text;
    }

private slots:
    void initTestCase() { QVERIFY(AppResources::install()); }

    void screenshot_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const QString &name : dialogNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void screenshot()
    {
        QFETCH(QString, dialog);
        DialogStrings::useShipped();
        std::unique_ptr<QDialog> shown = makeDialog(dialog);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

        const QPixmap grab = shown->grab();
        QCOMPARE(grab.size(), shown->size() * factor());
        const QString folder =
            QStringLiteral(OVEXA_BINARY_DIR "/artifacts/dialogs/%1x").arg(factor());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(grab.save(folder + '/' + dialog + ".png"));

        QStringList clipped;
        for (QWidget *widget : shown->findChildren<QWidget *>()) {
            if (!widget->isVisible())
                continue;
            const QString text = widget->property("text").toString();
            if (text.isEmpty() || qobject_cast<QLineEdit *>(widget))
                continue;
            const auto *label = qobject_cast<QLabel *>(widget);
            const QRect room = widget->contentsRect();
            if (label && label->wordWrap()) {
                // Wrapped text must fit the label's height.
                if (label->heightForWidth(label->width()) > label->height())
                    clipped << QStringLiteral("%1 (needs %2 px height, has %3)")
                                   .arg(widget->objectName())
                                   .arg(label->heightForWidth(label->width()))
                                   .arg(label->height());
                continue;
            }
            QString shownText = plain(widget, text);
            if (label && Qt::mightBeRichText(text) && label->textFormat() != Qt::PlainText) {
                QTextDocument document;
                document.setHtml(text);
                shownText = document.toPlainText();
            }
            int needed = 0;
            for (const QString &line : shownText.split(QLatin1Char('\n')))
                needed = qMax(needed, widget->fontMetrics().horizontalAdvance(line));
            if (auto *box = qobject_cast<QAbstractButton *>(widget);
                box && !qobject_cast<QPushButton *>(box))
                needed += 18; // the indicator and its spacing
            if (needed > room.width())
                clipped << QStringLiteral("%1 (needs %2 px, has %3)")
                               .arg(widget->objectName())
                               .arg(needed)
                               .arg(room.width());
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));
    }

    void embeddedFontInUse()
    {
        DialogStrings::useShipped();
        MessageDialog dialog;
        dialog.show();
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
        QCOMPARE(QFontInfo(ok->font()).family(),
                 QString::fromLatin1(AppResources::embeddedFamily()));
        QCOMPARE(ok->font().pointSize(), 9);
    }

    void cleanupTestCase() { XmlInterface::deleteInstance(); }
};

QTEST_MAIN(TestDialogScreens)
#include "test_dialog_screens.moc"
