#include "app/GeneralUtilities.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

// Hands key and mouse presses of an address field to the shared handling, as
// the windows' event filters do.
class AddressFieldFilter : public QObject
{
public:
    int swallowed = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *field = qobject_cast<QLineEdit *>(watched);
        bool handled = false;
        if (field && event->type() == QEvent::KeyPress)
            handled =
                GeneralUtilities::handleIPEditKeyPress(field, static_cast<QKeyEvent *>(event));
        else if (field && event->type() == QEvent::MouseButtonPress)
            handled =
                GeneralUtilities::handleIPEditMouseClick(field, static_cast<QMouseEvent *>(event));
        swallowed += handled ? 1 : 0;
        return handled;
    }
};

class TestMaskedIpEdit : public QObject
{
    Q_OBJECT

    QLineEdit *m_field = nullptr;
    AddressFieldFilter m_filter;

    // The point inside the field where a click lands before character `p`.
    QPoint pointBefore(int p)
    {
        m_field->setCursorPosition(p);
        const QRect r = m_field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        return QPoint(r.center().x() + 1, r.center().y());
    }

private slots:
    void init()
    {
        m_field = new QLineEdit;
        m_field->setInputMask("xxx.xxx.xxx.xxx; ");
        m_field->resize(300, 30);
        m_field->installEventFilter(&m_filter);
        m_field->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_field));
        m_field->setText("192.168.1  .5  ");
        QCOMPARE(m_field->text(), QString("192.168.1.5"));
        QCOMPARE(m_field->displayText(), QString("192.168.1  .5  "));
    }
    void cleanup()
    {
        delete m_field;
        m_field = nullptr;
    }

    // Cursor moves on "192.168.1  .5  ": (start position, key, where it lands).
    void arrowKeysAndEnd_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("right over the blanks to the next group") << 9 << int(Qt::Key_Right) << 12;
        QTest::newRow("right inside a full group") << 4 << int(Qt::Key_Right) << 5;
        QTest::newRow("right at a group's end skips the stop") << 2 << int(Qt::Key_Right) << 4;
        QTest::newRow("right after the last typed character stays")
            << 13 << int(Qt::Key_Right) << 13;
        QTest::newRow("left back over the stop and blanks") << 12 << int(Qt::Key_Left) << 8;
        QTest::newRow("left inside a group") << 6 << int(Qt::Key_Left) << 5;
        QTest::newRow("left at the start stays") << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("end after the last typed character") << 0 << int(Qt::Key_End) << 13;
    }
    void arrowKeysAndEnd()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        m_field->setCursorPosition(start);
        QCOMPARE(m_field->cursorPosition(), start);
        QTest::keyClick(m_field, Qt::Key(key));
        QCOMPARE(m_field->cursorPosition(), expected);
        QCOMPARE(m_field->text(), QString("192.168.1.5"));
    }

    void endWithAFullLastGroup()
    {
        m_field->setText("10 .1  .2  .123");
        QTest::keyClick(m_field, Qt::Key_End);
        QCOMPARE(m_field->cursorPosition(), 15);
        // Control+End acts as End.
        m_field->setCursorPosition(0);
        QTest::keyClick(m_field, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_field->cursorPosition(), 15);
    }

    void spaceIsSwallowed()
    {
        m_field->setCursorPosition(9);
        const int before = m_filter.swallowed;
        QTest::keyClick(m_field, Qt::Key_Space);
        QTest::keyClick(m_field, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(m_filter.swallowed, before + 2);
        QCOMPARE(m_field->text(), QString("192.168.1.5"));
        QCOMPARE(m_field->cursorPosition(), 9);
    }

    void otherKeysReachTheField()
    {
        m_field->clear();
        m_field->setCursorPosition(0);
        QTest::keyClicks(m_field, "10");
        QCOMPARE(m_field->text(), QString("10..."));
    }

    void pasteWithControlV()
    {
        QApplication::clipboard()->setText("  10.1.2.3 \n");
        QTest::keyClick(m_field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_field->text(), QString("10.1.2.3"));

        QApplication::clipboard()->setText("camera");
        QTest::keyClick(m_field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_field->text(), QString("..."));
    }

    // Where a left click puts the cursor on "192.168.1  .5  ".
    void leftClick_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("expected");
        QTest::newRow("blank after a short group") << 10 << 9;
        QTest::newRow("blank after the last group") << 14 << 13;
        QTest::newRow("on a typed character") << 5 << 6;
        QTest::newRow("at the very start") << 0 << 0;
    }
    void leftClick()
    {
        QFETCH(int, at);
        QFETCH(int, expected);
        const QPoint point = pointBefore(at);
        QCOMPARE(m_field->cursorPositionAt(point), at);
        m_field->setCursorPosition(0);
        QTest::mouseClick(m_field, Qt::LeftButton, {}, point);
        QCOMPARE(m_field->cursorPosition(), expected);
        QVERIFY(!m_field->hasSelectedText());
    }

    void rightClickIsSwallowed()
    {
        const QPoint point = pointBefore(12);
        m_field->setCursorPosition(2);
        const int before = m_filter.swallowed;
        QTest::mousePress(m_field, Qt::RightButton, {}, point);
        QCOMPARE(m_filter.swallowed, before + 1);
        QCOMPARE(m_field->cursorPosition(), 2);
        QTest::mouseRelease(m_field, Qt::RightButton, {}, point);
    }
};

QTEST_MAIN(TestMaskedIpEdit)
#include "test_masked_ip_edit.moc"
