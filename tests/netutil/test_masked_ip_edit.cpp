#include "app/services/GeneralUtilities.h"
#include "ui/dialogs/IPV4Validator.h"
#include "ui/dialogs/MaskedAddressField.h"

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
            handled = MaskedAddressField::handleKeyPress(field, static_cast<QKeyEvent *>(event));
        else if (field && event->type() == QEvent::MouseButtonPress)
            handled =
                MaskedAddressField::handleMouseClick(field, static_cast<QMouseEvent *>(event));
        swallowed += handled ? 1 : 0;
        return handled;
    }
};

// Hands the mouse presses of a MAC address field to the shared handling, as
// the windows' event filters do.
class MacFieldFilter : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *field = qobject_cast<QLineEdit *>(watched);
        return field && event->type() == QEvent::MouseButtonPress &&
               MaskedAddressField::handleMacMouseClick(field, static_cast<QMouseEvent *>(event));
    }
};

class TestMaskedIpEdit : public QObject
{
    Q_OBJECT

    QLineEdit *m_field = nullptr;
    AddressFieldFilter m_filter;

    // The point inside `field` where a click lands before character `p`.
    static QPoint pointBefore(QLineEdit *field, int p)
    {
        // The cursor never rests before a separator of the mask: measure from
        // the position after it.
        const QString shown = field->displayText();
        const bool separator = p < shown.size() &&
                               (shown.at(p) == QLatin1Char('.') || shown.at(p) == QLatin1Char(':'));
        field->setCursorPosition(separator ? p + 1 : p);
        const QRect r = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int back = separator ? field->fontMetrics().horizontalAdvance(shown.at(p)) : 0;
        return QPoint(r.center().x() + 1 - back, r.center().y());
    }
    QPoint pointBefore(int p) { return pointBefore(m_field, p); }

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

    // Where a left click before each character puts the cursor, on
    // "192.168.1  .5  " (the octet rule; a cursor put before a dot rests after
    // it) and on an empty field (the first octet, wherever the click lands).
    void leftClick_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("expected");
        const int filled[16] = {0, 2, 4, 4, 5, 6, 8, 8, 9, 9, 9, 12, 13, 13, 13, 13};
        for (int at = 0; at <= 15; ++at) {
            QTest::addRow("filled, before %d", at) << "192.168.1  .5  " << at << filled[at];
            QTest::addRow("empty, before %d", at) << "" << at << 0;
        }
    }
    void leftClick()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(int, expected);
        m_field->setText(text);
        const QPoint point = pointBefore(at);
        QCOMPARE(m_field->cursorPositionAt(point), at);
        m_field->setCursorPosition(at == 0 ? 15 : 0);
        QTest::mouseClick(m_field, Qt::LeftButton, {}, point);
        QCOMPARE(m_field->cursorPosition(), expected);
        QVERIFY(!m_field->hasSelectedText());
    }

    // A user clicks into the middle of the empty field and types an address,
    // dots and all (the windows' validator closes an octet at a typed dot).
    void typingAfterAClickIntoAnEmptyField()
    {
        m_field->setValidator(new IPV4Validator(4, m_field));
        m_field->clear();
        QTest::mouseClick(m_field, Qt::LeftButton, {}, pointBefore(6));
        QTest::keyClicks(m_field, "10.77.0.20");
        QCOMPARE(m_field->text(), QString("10.77.0.20"));
    }

    // A MAC address field: a click past the characters typed puts the cursor
    // right after them (the first pair when none is), elsewhere the field
    // places it as usual.
    void macFieldClick_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("expected");
        for (int at = 0; at <= 17; ++at)
            QTest::addRow("empty, before %d", at) << "" << at << 0;
        QTest::newRow("past a half-typed pair") << "AB:C" << 9 << 4;
        QTest::newRow("past the mask's end") << "AB:C" << 17 << 4;
        QTest::newRow("inside the typed part") << "AB:CD:EF" << 4 << 4;
        QTest::newRow("full, at the end") << "00:11:22:33:44:55" << 17 << 17;
    }
    void macFieldClick()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(int, expected);
        QLineEdit mac;
        mac.setInputMask("HH:HH:HH:HH:HH:HH; ");
        mac.resize(300, 30);
        MacFieldFilter filter;
        mac.installEventFilter(&filter);
        mac.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mac));
        mac.setText(text);
        const QPoint point = pointBefore(&mac, at);
        QCOMPARE(mac.cursorPositionAt(point), at);
        mac.setCursorPosition(at == 0 ? 17 : 0);
        QTest::mouseClick(&mac, Qt::LeftButton, {}, point);
        QCOMPARE(mac.cursorPosition(), expected);
        if (text.isEmpty()) {
            QTest::keyClicks(&mac, "001122aabbcc");
            QCOMPARE(mac.text(), QString("00:11:22:aa:bb:cc"));
        }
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
