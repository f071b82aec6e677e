/*
 * Qt Test suite for the dialog widgets. It checks that the application resources install and the
 * embedded font stands in for Arial. It checks that IPV4Validator repairs and judges masked
 * address text, both when called directly and while typing into a QLineEdit. It checks that
 * IPSortFilterProxyModel and QFirmwareItem sort addresses and version strings by value, and that
 * the table, plain text, check box, radio button and delegate emit or paint as expected. Each
 * *_data slot feeds rows to the slot of the same name through QFETCH, and blanks() turns the "_"
 * in those rows into the spaces a mask blank holds.
 */
#include "resources/AppResources.h"
#include "ui/dialogs/CustomCheckBox.h"
#include "ui/dialogs/CustomPlainText.h"
#include "ui/dialogs/CustomRadioButton.h"
#include "ui/dialogs/CustomTable.h"
#include "ui/dialogs/IPSortFilterProxyModel.h"
#include "ui/dialogs/IPV4Validator.h"
#include "ui/dialogs/ItemDelegate.h"
#include "ui/dialogs/QFirmwareItem.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

// The custom widgets, the address validator and the two sort orders.
class TestCustomWidgets : public QObject
{
    Q_OBJECT

    // The examples write a blank of the mask as "_".
    static QString blanks(QString text) { return text.replace(QLatin1Char('_'), QLatin1Char(' ')); }

private slots:
    // QtTest runs initTestCase before every other slot, and a failed install stops the suite, so
    // the font and pixmap checks always run with the resources present.
    void initTestCase() { QVERIFY(AppResources::install()); }

    void embeddedFontStandsInForArial()
    {
        // QFontInfo reports the family that was actually resolved, so asking for Arial yields the
        // embedded family only if the installed font substitutes for it.
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Arial"), 9)).family(),
                 QString::fromLatin1(AppResources::embeddedFamily()));
        QFont bold(QStringLiteral("Arial"), 9);
        bold.setBold(true);
        QVERIFY(QFontInfo(bold).bold());
        QVERIFY(!QPixmap(QStringLiteral(":/UI/images/base_bg.png")).isNull());
        QVERIFY(!QPixmap(QStringLiteral(":/UI/images/Alert Icon@2x.png")).isNull());
    }

    // The rows show that firstWildcard is the zero-based index of the first group that may hold
    // "*": 2 allows the third and fourth groups, 3 only the fourth, and 4 none.
    void validate_data()
    {
        QTest::addColumn<int>("firstWildcard");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("outPos");
        // The states are stored as int so every row fits one column type.
        const int I = QValidator::Invalid, M = QValidator::Intermediate, A = QValidator::Acceptable;
        // clang-format off
        QTest::newRow("empty") << 2 << "" << 0 << A << "" << 0;
        QTest::newRow("complete") << 2 << "192.168.1__.5__" << 9 << A << "192.168.1__.5__" << 9;
        // Each group loses its leading zeros and is left-aligned, so "010" becomes "10_" and "000"
        // becomes "0__", while the cursor stays at 15.
        QTest::newRow("leading zeros") << 2 << "010.001.000.255" << 15 << A << "10_.1__.0__.255" << 15;
        // A blank before a digit is squeezed out, giving "7__". The result is only Intermediate
        // because the other groups are still empty.
        QTest::newRow("blank inside group") << 2 << "_7_.___.___.___" << 2 << M << "7__.___.___.___" << 2;
        QTest::newRow("all blank") << 2 << "___.___.___.___" << 0 << M << "___.___.___.___" << 0;
        // A value above 255, a sign or a letter makes the text Invalid and leaves both the text
        // and the cursor untouched.
        QTest::newRow("256") << 2 << "256.1__.1__.1__" << 3 << I << "256.1__.1__.1__" << 3;
        QTest::newRow("negative") << 2 << "-1_.1__.1__.1__" << 2 << I << "-1_.1__.1__.1__" << 2;
        QTest::newRow("letter") << 2 << "1a_.1__.1__.1__" << 2 << I << "1a_.1__.1__.1__" << 2;
        QTest::newRow("wildcards 3 and 4") << 2 << "10_.1__.*__.*__" << 13 << A << "10_.1__.*__.*__" << 13;
        QTest::newRow("wildcard first group") << 2 << "*__.1__.1__.1__" << 1 << I << "*__.1__.1__.1__" << 1;
        QTest::newRow("3: fourth") << 3 << "10_.1__.1__.*__" << 13 << A << "10_.1__.1__.*__" << 13;
        QTest::newRow("3: third") << 3 << "10_.1__.*__.1__" << 9 << I << "10_.1__.*__.1__" << 9;
        QTest::newRow("4: fourth") << 4 << "10_.1__.1__.*__" << 13 << I << "10_.1__.1__.*__" << 13;
        // A dot typed after "1" pads the group to "1__" and moves the cursor from 2 to 4, the
        // start of the next group.
        QTest::newRow("dot closes group") << 2 << "1._.___.___.___" << 2 << M << "1__.___.___.___" << 4;
        // A second dot at the start of a group is dropped, and the cursor stays at 4.
        QTest::newRow("dot at group start") << 2 << "192..__.___.___" << 5 << M << "192.___.___.___" << 4;
        QTest::newRow("dot after two digits") << 2 << "12..___.___.___" << 3 << M << "12_.___.___.___" << 4;
        // Text without the mask is also accepted. More than four parts is Invalid, while fewer
        // parts stay Intermediate only if every part is in range, so "300" fails.
        QTest::newRow("six parts") << 2 << "1.2.3.4.5.6" << 3 << I << "1.2.3.4.5.6" << 3;
        QTest::newRow("fewer groups") << 2 << "10.1" << 4 << M << "10.1" << 4;
        QTest::newRow("fewer groups, bad") << 2 << "10.300" << 6 << I << "10.300" << 6;
        // clang-format on
    }
    void validate()
    {
        QFETCH(int, firstWildcard);
        QFETCH(QString, input);
        QFETCH(int, pos);
        IPV4Validator validator(firstWildcard);
        // validate() edits its arguments in place, so the text and cursor are checked again after
        // the call.
        QString text = blanks(input);
        QFETCH(int, state);
        QCOMPARE(int(validator.validate(text, pos)), state);
        QFETCH(QString, output);
        QFETCH(int, outPos);
        QCOMPARE(text, blanks(output));
        QCOMPARE(pos, outPos);
    }

    // The keys are typed from cursor 0. The expected text is the field text with the mask blanks
    // removed, which leaves the mask's dots in place.
    void typingIntoMaskedField_data()
    {
        QTest::addColumn<int>("firstWildcard");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("dots close groups") << 2 << "10.1.0.255"
                                           << "10.1.0.255" << true;
        QTest::newRow("full groups") << 2 << "192168001005"
                                     << "192.168.1.5" << true;
        // "3" and "0" are taken, but the last "0" would make 300 and is refused. The three empty
        // groups keep the input from being acceptable.
        QTest::newRow("too large refused") << 2 << "300"
                                           << "30..." << false;
        // "x" is refused and the "2" lands in the same group, giving "12". The dot then moves on
        // to the group that receives "5".
        QTest::newRow("letters refused") << 2 << "1x2.5"
                                         << "12.5.." << false;
        QTest::newRow("wildcards") << 2 << "10.1.*.*"
                                   << "10.1.*.*" << true;
        // With 4, the "*" is refused. The dot typed next falls at the start of the third group and
        // is dropped, so "1" fills that group.
        QTest::newRow("wildcard refused") << 4 << "10.1.*.1"
                                          << "10.1.1." << false;
    }
    void typingIntoMaskedField()
    {
        QFETCH(int, firstWildcard);
        QFETCH(QString, keys);
        QLineEdit field;
        field.setInputMask(IPV4Validator::inputMask());
        field.setValidator(new IPV4Validator(firstWildcard, &field));
        // The field is shown and focused so the key clicks reach it, and the cursor is reset so
        // typing starts in the first group.
        field.show();
        field.setFocus();
        field.setCursorPosition(0);
        QTest::keyClicks(&field, keys);
        QFETCH(QString, text);
        QCOMPARE(field.text().remove(QLatin1Char(' ')), text);
        QFETCH(bool, acceptable);
        QCOMPARE(field.hasAcceptableInput(), acceptable);
    }

    // The texts are placed only in the given column. Column 2 is sorted as addresses, and any
    // other column is sorted as text.
    void addressOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("numeric") << 2 << QStringList{"10.0.0.10", "10.0.0.2", "9.255.255.255"}
                                 << QStringList{"9.255.255.255", "10.0.0.2", "10.0.0.10"};
        QTest::newRow("short and empty count as 0")
            << 2 << QStringList{"10.0.0.1", "10.0.1", "0.0.0.1", ""}
            << QStringList{"10.0.1", "", "0.0.0.1", "10.0.0.1"};
        QTest::newRow("other column by text") << 1 << QStringList{"b", "10.0.0.2", "a", "10.0.0.10"}
                                              << QStringList{"10.0.0.10", "10.0.0.2", "a", "b"};
    }
    void addressOrder()
    {
        QFETCH(int, column);
        QFETCH(QStringList, texts);
        // The model has three columns so that column 2 exists. The cells outside the given column
        // stay empty.
        QStandardItemModel model(texts.size(), 3);
        for (int row = 0; row < texts.size(); ++row)
            model.setItem(row, column, new QStandardItem(texts[row]));
        IPSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.sort(column, Qt::AscendingOrder);
        QStringList result;
        for (int row = 0; row < proxy.rowCount(); ++row)
            result << proxy.index(row, column).data().toString();
        // The tie handling below reorders only the first two entries of both lists. The comma
        // joins the two sort calls, so both run only under the if.
        QFETCH(QStringList, sorted);
        // Texts that count as the same number keep no particular order.
        if (QTest::currentDataTag() == QByteArray("short and empty count as 0"))
            std::sort(result.begin(), result.begin() + 2),
                std::sort(sorted.begin(), sorted.begin() + 2);
        QCOMPARE(result, sorted);
    }

    void firmwareOrder_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("less");
        QTest::newRow("1.9 < 1.10") << "1.9"
                                    << "1.10" << true;
        QTest::newRow("1.10 !< 1.9") << "1.10"
                                     << "1.9" << false;
        QTest::newRow("2.0.1 > 1.99.99") << "1.99.99"
                                         << "2.0.1" << true;
        // A part that is not a number counts as 0, so "2.a" ranks as 2.0 and comes before 2.1.
        QTest::newRow("2.a is 2.0") << "2.a"
                                    << "2.1" << true;
        // When the values are equal, the text decides: "2.0" < "2.a" because '0' < 'a'.
        QTest::newRow("2.a vs 2.0: then text") << "2.0"
                                               << "2.a" << true;
        // Empty text ranks below "1.0", and the next row checks that the reverse pair is not less.
        QTest::newRow("empty by text") << ""
                                       << "1.0" << true;
        QTest::newRow("empty not greater") << "1.0"
                                           << "" << false;
        // When one version is a prefix of the other, the shorter one comes first.
        QTest::newRow("prefix first") << "1.2"
                                      << "1.2.0" << true;
        QTest::newRow("longer after") << "1.2.0"
                                      << "1.2" << false;
        QTest::newRow("equal") << "3.1"
                               << "3.1" << false;
        // 1.01 and 1.1 are equal as numbers, so the text decides, and '0' < '1'.
        QTest::newRow("same number, text decides") << "1.01"
                                                   << "1.1" << true;
        // Both parts exceed the 32-bit int range. As numbers 9999999999 < 10000000000, although as
        // text "1.10000000000" would come first.
        QTest::newRow("large parts") << "1.9999999999"
                                     << "1.10000000000" << true;
    }
    void firmwareOrder()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, less);
        QCOMPARE(QFirmwareItem(left) < QFirmwareItem(right), less);
        // The item reports the base QTableWidgetItem::Type rather than a user type.
        QCOMPARE(QFirmwareItem(left).type(), int(QTableWidgetItem::Type));
    }

    void firmwareColumnSortsBothWays()
    {
        // The list mixes duplicates, an equal-valued longer form "1.9.0", an empty string and a
        // letter part.
        const QStringList versions{"1.10", "1.9", "2.0.1", "", "1.99.99", "1.9.0", "1.9", "1.a"};
        QTableWidget table(versions.size(), 1);
        for (int row = 0; row < versions.size(); ++row)
            table.setItem(row, 0, new QFirmwareItem(versions[row]));
        auto column = [&] {
            QStringList texts;
            for (int row = 0; row < table.rowCount(); ++row)
                texts << table.item(row, 0)->text();
            return texts;
        };
        // Traced through the rules above: "" first, then "1.a" as 1.0, then the two "1.9", then
        // "1.9.0" because it is longer, then 1.10, 1.99.99 and 2.0.1.
        table.sortItems(0, Qt::AscendingOrder);
        const QStringList ascending = column();
        QCOMPARE(ascending,
                 (QStringList{"", "1.a", "1.9", "1.9", "1.9.0", "1.10", "1.99.99", "2.0.1"}));
        // The equal entries have identical text, so the descending order can be checked as the
        // exact reverse of the ascending one.
        table.sortItems(0, Qt::DescendingOrder);
        QStringList reversed = ascending;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(column(), reversed);
    }

    void tableReportsSpace()
    {
        CustomTable table;
        table.setRowCount(3);
        table.setColumnCount(1);
        table.show();
        // The spy counts one space_key_pressed for each press of space.
        QSignalSpy space(&table, &CustomTable::space_key_pressed);
        // A current cell in row 1 gives the keys a target and leaves room for Down to reach row 2.
        table.setCurrentCell(1, 0);
        QTest::keyClick(&table, Qt::Key_Space);
        QTest::keyClick(&table, Qt::Key_Space);
        QCOMPARE(space.count(), 2);
        QTest::keyClick(&table, Qt::Key_Down); // other keys still move, and emit nothing
        QCOMPARE(space.count(), 2);
        QCOMPARE(table.currentRow(), 2);
    }

    void tableTakesFocusWithoutCurrentCell()
    {
        QWidget window;
        QLineEdit before(&window);
        CustomTable table(&window);
        table.setRowCount(3);
        table.setColumnCount(1);
        window.show();
        window.activateWindow();
        // Focus and Tab handling need the window to be active, so the test waits before moving
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before.setFocus();
        QTest::keyClick(&before, Qt::Key_Tab);
        QVERIFY(table.hasFocus());
        // The table gains focus from Tab without choosing a current row, so currentRow() stays -1.
        QCOMPARE(table.currentRow(), -1);
    }

    void plainTextReportsEdits()
    {
        CustomPlainText text;
        text.show();
        QSignalSpy edited(&text, &CustomPlainText::plainTextEdited);
        text.setPlainText(QStringLiteral("abc"));
        QCOMPARE(edited.count(), 0); // set by the program

        // Even a key that changes no text counts as one edit, so the signal follows key presses
        // rather than text changes.
        QTest::keyClick(&text, Qt::Key_Left);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(text.toPlainText(), QStringLiteral("abc"));

        QApplication::clipboard()->setText(QStringLiteral("XY"));
        QTest::keyClick(&text, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edited.count(), 3); // Control, then V; the paste is not reported again

        // The event is sent to the viewport, with a local position and the matching global
        // position.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    text.viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(text.viewport(), &menuEvent);
        // The menu is expected to be the active popup, and its standard actions are found by
        // object name.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
        QVERIFY(paste);
        paste->trigger();
        menu->close();
        // Pasting from the menu is reported once, and the two pastes of "XY" leave "XYXY" in the
        // text.
        QCOMPARE(edited.count(), 4);
        QVERIFY(text.toPlainText().contains(QStringLiteral("XYXY")));

        QApplication::sendEvent(text.viewport(), &menuEvent);
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // Undo from the same menu counts as one more edit.
        menu->findChild<QAction *>(QStringLiteral("edit-undo"))->trigger();
        menu->close();
        QCOMPARE(edited.count(), 5);
    }

    void rowButtonsReportTheirRow()
    {
        // Each setSelectedRow emission carries the checked state and the row the box was given.
        // Setting the same state again emits nothing.
        CustomCheckBox box(4);
        QSignalSpy boxSpy(&box, &CustomCheckBox::setSelectedRow);
        box.setChecked(true);
        box.setChecked(true); // no change, no signal
        QCOMPARE(boxSpy.count(), 1);
        QCOMPARE(boxSpy.at(0), (QVariantList{true, 4}));
        // setRow changes the row reported by later emissions.
        box.setRow(7);
        box.setChecked(false);
        QCOMPARE(boxSpy.at(1), (QVariantList{false, 7}));
        // A box built from a row alone has no parent.
        QVERIFY(!box.parent());

        CustomRadioButton radio(2);
        QSignalSpy radioSpy(&radio, &CustomRadioButton::setSelectedRow);
        radio.setChecked(true);
        QCOMPARE(radioSpy.count(), 1);
        QCOMPARE(radioSpy.at(0), (QVariantList{true, 2}));
    }

    // Column 0 uses the default delegate and shows the red selection highlight. Column 1, with
    // ItemDelegate, must not.
    void delegateNeverPaintsSelection()
    {
        QTableWidget table(1, 2);
        table.setItemDelegateForColumn(1, new ItemDelegate(&table));
        QPalette palette = table.palette();
        palette.setColor(QPalette::Highlight, Qt::red);
        // The inactive highlight is also red, because the window may not be active when it is
        // grabbed.
        palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::red);
        table.setPalette(palette);
        table.resize(300, 80);
        table.show();
        table.selectRow(0);
        const QImage image = table.viewport()->grab().toImage();
        const QRect plain = table.visualRect(table.model()->index(0, 0));
        const QRect delegated = table.visualRect(table.model()->index(0, 1));
        QCOMPARE(image.pixelColor(plain.center()), QColor(255, 0, 0));
        QVERIFY(image.pixelColor(delegated.center()) != QColor(255, 0, 0));
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs the slots in order. The moc
// include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestCustomWidgets)
#include "test_custom_widgets.moc"
