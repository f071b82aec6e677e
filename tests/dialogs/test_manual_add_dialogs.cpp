/*
 * Drives the manual-add dialogs as a user would, by typing, clicking and pressing keys, and checks
 * the texts and results they show. Each test first picks the string table with DialogStrings. With
 * useKeyNames, a label shows its key in brackets, and some keys can be overridden with given
 * patterns, so an expectation can name the text a label took. With useShipped, the normal texts
 * are loaded. runDialog gives back the dialog's result code after the given steps have acted on
 * it. initTestCase must install the resources before any dialog is built, and cleanupTestCase
 * frees the shared XmlInterface instance at the end.
 */
#include "DialogFixture.h"
#include "support/ModalAnswers.h"

#include "ui/dialogs/AddDeviceAuthenticateDialog.h"
#include "ui/dialogs/AddDeviceContinueDialog.h"
#include "ui/dialogs/AddDeviceWarningDialog.h"
#include "ui/dialogs/ManualAddResultDialogs.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// The warning and credentials dialogs of a manual add, and the progress and
// result dialogs of a run over several addresses.
class TestManualAddDialogs : public QObject
{
    Q_OBJECT

    static QString labelText(QObject *dialog, const char *name)
    {
        return child<QLabel>(dialog, name)->text();
    }

private slots:
    // Every dialog below reads its texts through these resources, and a failed check in
    // initTestCase stops the whole test case.
    void initTestCase() { QVERIFY(AppResources::install()); }

    // --- warning --------------------------------------------------------------

    void warningFillsMarkersInOrder()
    {
        // The overridden pattern puts each of the four arguments in a visible place, so the check
        // shows that the first argument went to %1, the second to %2, and so on.
        DialogStrings::useKeyNames(
            {{"manageDeviceTabPaneWidget/addingDeviceMessageLabel", "from %1 to %2: %3 in %4"}});
        AddDeviceWarningDialog dialog;
        dialog.setMessage("10.0.0.1", "10.0.0.40", "40", QString::number(2) + " minute(s)");
        QCOMPARE(labelText(&dialog, "addingDeviceMessageLabel"),
                 "from 10.0.0.1 to 10.0.0.40: 40 in 2 minute(s)");

        // Markers out of order still take the values lowest first.
        DialogStrings::useKeyNames(
            {{"manageDeviceTabPaneWidget/addingDeviceMessageLabel", "%4 %3 %2 %1"}});
        // With the pattern reversed, "a" lands at %1 and "d" at %4, which gives "d c b a".
        // Arguments are bound by marker number, not by where the marker sits in the text.
        AddDeviceWarningDialog reversed;
        reversed.setMessage("a", "b", "c", "d");
        QCOMPARE(labelText(&reversed, "addingDeviceMessageLabel"), "d c b a");
    }

    // --- credentials ------------------------------------------------------------

    void okNeedsBothFields_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        // Each row types a user name and a password; enabled says whether OK should be on
        // afterwards. Blanks count as empty: "   " leaves OK off, while "  admin " with "x" turns
        // it on.
        QTest::newRow("both empty") << ""
                                    << "" << false;
        QTest::newRow("blanks only") << "   "
                                     << "  " << false;
        QTest::newRow("user only") << "admin"
                                   << "" << false;
        QTest::newRow("password only") << ""
                                       << "secret" << false;
        QTest::newRow("user in blanks, password") << "  admin "
                                                  << "x" << true;
        QTest::newRow("password of blanks") << "admin"
                                            << "   " << false;
    }
    void okNeedsBothFields()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        DialogStrings::useShipped();
        AddDeviceAuthenticateDialog dialog;
        // The fields and the button are found by object name, so renaming them in the dialog
        // breaks these tests.
        auto *name = child<QLineEdit>(&dialog, "userNameAuthenticateDialogText");
        auto *secret = child<QLineEdit>(&dialog, "passwordAuthenticateDialogText");
        auto *ok = child<QPushButton>(&dialog, "okAuthenticateButton");
        // OK starts off before anything is typed, whatever the row.
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(name, user);
        QTest::keyClicks(secret, password);
        QFETCH(bool, enabled);
        QCOMPARE(ok->isEnabled(), enabled);
        // The getters return trimmed text; for "  admin ", userName() gives "admin".
        QCOMPARE(dialog.userName(), user.trimmed());
        QCOMPARE(dialog.password(), password.trimmed());
        if (enabled) {
            // Clearing either field disables OK again.
            secret->selectAll();
            // selectAll makes a single Backspace remove the whole password (for example "x"),
            // while the user name stays filled.
            QTest::keyClick(secret, Qt::Key_Backspace);
            QVERIFY(!ok->isEnabled());
        }
    }

    void credentialFieldLimitsAndPaste()
    {
        DialogStrings::useShipped();
        AddDeviceAuthenticateDialog dialog;
        auto *name = child<QLineEdit>(&dialog, "userNameAuthenticateDialogText");
        auto *secret = child<QLineEdit>(&dialog, "passwordAuthenticateDialogText");
        // Typing 31 characters leaves only 30 in the user name, which shows a 30-character limit.
        QTest::keyClicks(name, QString(31, QLatin1Char('u')));
        QCOMPARE(name->text().size(), 30);
        QCOMPARE(secret->echoMode(), QLineEdit::Password);
        // 32767 is QLineEdit's default maximum, so the password keeps no tighter limit of its own.
        QCOMPARE(secret->maxLength(), 32767);
        QCOMPARE(secret->contextMenuPolicy(), Qt::NoContextMenu);

        // The key presses go to the dialog's window handle, which exists once the dialog is shown,
        // so these steps run inside runDialog.
        const int result = runDialog(&dialog, [&] {
            QApplication::clipboard()->setText(QStringLiteral("pasted"));
            name->clear();
            name->setFocus();
            QTest::keyClick(dialog.windowHandle(), Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(name->text(), "pasted");
            secret->setFocus();
            // Ctrl+V fills the user name with "pasted" but leaves the password field empty, while
            // a typed P still reaches it.
            QTest::keyClick(dialog.windowHandle(), Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(secret->text(), QString());
            QTest::keyClick(dialog.windowHandle(), Qt::Key_P);
            QCOMPARE(secret->text(), "p");
            // Return ends the dialog as Accepted, and password() reports the typed "p", not the
            // clipboard text.
            QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.password(), "p");
    }

    // --- progress -------------------------------------------------------------

    void progressTexts_data()
    {
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QStringList>("shown");
        // The progress text is split on '|' into the searching, found and not-found values.
        // Missing fields show as 0, fields past the third are dropped, an empty middle field shows
        // as empty, and an empty text leaves the previous values in place.
        QTest::newRow("start") << "25|0|0" << QStringList{"25", "0", "0"};
        QTest::newRow("midway") << "25|3|4" << QStringList{"25", "3", "4"};
        QTest::newRow("one field") << "7" << QStringList{"7", "0", "0"};
        QTest::newRow("two fields") << "7|2" << QStringList{"7", "2", "0"};
        QTest::newRow("fourth ignored") << "7|2|1|9" << QStringList{"7", "2", "1"};
        QTest::newRow("empty middle") << "7||1" << QStringList{"7", "", "1"};
        QTest::newRow("empty text keeps") << "" << QStringList{"1", "2", "3"};
    }
    void progressTexts()
    {
        QFETCH(QString, progress);
        DialogStrings::useKeyNames();
        AddDeviceContinueDialog dialog;
        // Before the first text the labels hold the table texts, unfilled.
        QCOMPARE(labelText(&dialog, "searchingForLabel"),
                 "[manageDeviceTabPaneWidget/searchingForLabel] %1");
        // "1|2|3" is set first so the empty-text row has old values to keep. Every other row
        // replaces all three labels; for example, "7" sets found and not found back to 0.
        dialog.updateProgress("1|2|3");
        dialog.updateProgress(progress);
        QFETCH(QStringList, shown);
        QCOMPARE(labelText(&dialog, "searchingForLabel"),
                 "[manageDeviceTabPaneWidget/searchingForLabel] " + shown[0]);
        QCOMPARE(labelText(&dialog, "foundDeviceLabel"),
                 "[manageDeviceTabPaneWidget/foundDeviceLabel] " + shown[1]);
        QCOMPARE(labelText(&dialog, "notFoundDeviceLabel"),
                 "[manageDeviceTabPaneWidget/notFoundDeviceLabel] " + shown[2]);
    }

    // QWidget::setParent(parent) resets the window flags, so this checks that the dialog is still
    // a frameless dialog window over mainWindow afterwards.
    void progressDialogKeepsItsWindowWhenReparented()
    {
        DialogStrings::useShipped();
        QWidget mainWindow;
        mainWindow.resize(800, 600);
        mainWindow.show();
        AddDeviceContinueDialog dialog;
        dialog.setParent(&mainWindow);
        QVERIFY(dialog.isWindow());
        QCOMPARE(dialog.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
        QCOMPARE(dialog.parentWidget(), &mainWindow);
        // Cancel (the default) accepts: the owner stops the run.
        QCOMPARE(
            runDialog(&dialog, [&] { QTest::keyClick(dialog.windowHandle(), Qt::Key_Return); }),
            int(QDialog::Accepted));
        // Escape and closing the window both reject, unlike Return.
        QCOMPARE(
            runDialog(&dialog, [&] { QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape); }),
            int(QDialog::Rejected));
        QCOMPARE(runDialog(&dialog, [&] { dialog.close(); }), int(QDialog::Rejected));
    }

    // --- results ----------------------------------------------------------------

    void resultDialogChosenBySummary_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("range");
        // a and n are the bracketed key prefixes that useKeyNames shows for each dialog's labels.
        const QString a = "[addDeviceResponseTitleLabel/";
        const QString n = "[noDeviceResponseTitleLabel/";
        QTest::newRow("three found")
            << "3|10.0.0.1|10.0.0.20"
            << "AddDeviceResponseDialog" << a + "multipleAddDeviceResponseLabel] 3"
            << "10.0.0.1 to 10.0.0.20";
        QTest::newRow("one found")
            << "1|10.0.0.1|10.0.0.20"
            << "AddDeviceResponseDialog" << a + "singlemultipleAddDeviceResponseLabel] 1"
            << "10.0.0.1 to 10.0.0.20";
        QTest::newRow("none found") << "0|10.0.0.1|10.0.0.20"
                                    << "NoDeviceResponseDialog" << n + "noDeviceResponseLabel]"
                                    << "10.0.0.1 to 10.0.0.20";
        QTest::newRow("not a number") << "x|10.0.0.1|10.0.0.20"
                                      << "NoDeviceResponseDialog" << n + "noDeviceResponseLabel]"
                                      << "10.0.0.1 to 10.0.0.20";
        QTest::newRow("failed run") << ""
                                    << "NoDeviceResponseDialog" << n + "errorMessage]"
                                    << "";
        QTest::newRow("two fields")
            << "2|10.0.0.1"
            << "AddDeviceResponseDialog" << a + "multipleAddDeviceResponseLabel] 2"
            << "10.0.0.1 to ";
        QTest::newRow("count only, none")
            << "0"
            << "NoDeviceResponseDialog" << n + "noDeviceResponseLabel]"
            << " to ";
    }
    void resultDialogChosenBySummary()
    {
        QFETCH(QString, summary);
        // Only the range pattern gets real markers; every other label shows its bracketed key,
        // with the count after a space where the dialog fills one in.
        DialogStrings::useKeyNames(
            {{"addDeviceResponseTitleLabel/ipAddressRangeLabel", "%1 to %2"},
             {"noDeviceResponseTitleLabel/ipAddressRangeLabel", "%1 to %2"}});
        QWidget owner;
        // The returned pointer owns the dialog. It is declared after owner, so it is destroyed
        // first while still parented to it.
        std::unique_ptr<FramelessDialog> dialog = ManualAddResult::makeDialog(summary, &owner);
        QFETCH(QString, kind);
        // The meta-object's class name tells which of the two dialog kinds was chosen.
        QCOMPARE(QString::fromLatin1(dialog->metaObject()->className()), kind);
        QCOMPARE(dialog->parentWidget(), &owner);
        const bool added = kind == "AddDeviceResponseDialog";
        QFETCH(QString, upper);
        QCOMPARE(labelText(dialog.get(),
                           added ? "multipleAddDeviceResponseLabel" : "noDeviceResponseLabel"),
                 upper);
        QFETCH(QString, range);
        QCOMPARE(labelText(dialog.get(), "ipAddressRangeLabel"), range);
        // The title and the line under the range follow the count line's number.
        if (added) {
            // Whether the count was 1 is read back from the "single" prefix of the count line's
            // key, as in the "one found" row.
            const bool one = upper.startsWith(QLatin1String("[addDeviceResponseTitleLabel/single"));
            QCOMPARE(labelText(dialog.get(), "message1Label"),
                     one ? "[addDeviceResponseTitleLabel/singlemessage1Label]"
                         : "[addDeviceResponseTitleLabel/message1Label]");
            QCOMPARE(labelText(dialog.get(), "addDeviceResponseTitleLabel"),
                     one ? "[addDeviceResponseTitleLabel/singleaddDeviceResponseTitleLabel]"
                         : "[addDeviceResponseTitleLabel/addDeviceResponseTitleLabel]");
        }
        // A failed run has no range to show.
        QCOMPARE(child<QLabel>(dialog.get(), "ipAddressRangeLabel")->isVisibleTo(dialog.get()),
                 !summary.isEmpty());
    }

    void addedDialogWithEmptySummary()
    {
        // The chooser never sends it one, but the dialog shows the error text
        // and keeps the zeros it was built with.
        DialogStrings::useKeyNames(
            {{"addDeviceResponseTitleLabel/ipAddressRangeLabel", "%1 to %2"}});
        AddDeviceResponseDialog dialog;
        dialog.setResult(QString());
        QCOMPARE(labelText(&dialog, "multipleAddDeviceResponseLabel"),
                 "[addDeviceResponseTitleLabel/errorMessage]");
        QCOMPARE(labelText(&dialog, "ipAddressRangeLabel"), "0 to 0");
    }

    void resultDialogsCloseFromKeyboard()
    {
        DialogStrings::useShipped();
        // Each key is tried on a fresh dialog, both for a found summary and for the empty
        // failed-run summary: Return and Space accept, while Escape and close() reject.
        for (const QString &summary : {QStringLiteral("3|10.0.0.1|10.0.0.20"), QString()}) {
            std::unique_ptr<FramelessDialog> enter = ManualAddResult::makeDialog(summary, nullptr);
            QCOMPARE(runDialog(enter.get(),
                               [&] { QTest::keyClick(enter->windowHandle(), Qt::Key_Return); }),
                     int(QDialog::Accepted));
            std::unique_ptr<FramelessDialog> space = ManualAddResult::makeDialog(summary, nullptr);
            QCOMPARE(runDialog(space.get(),
                               [&] { QTest::keyClick(space->windowHandle(), Qt::Key_Space); }),
                     int(QDialog::Accepted));
            std::unique_ptr<FramelessDialog> escape = ManualAddResult::makeDialog(summary, nullptr);
            QCOMPARE(runDialog(escape.get(),
                               [&] { QTest::keyClick(escape->windowHandle(), Qt::Key_Escape); }),
                     int(QDialog::Rejected));
            std::unique_ptr<FramelessDialog> closed = ManualAddResult::makeDialog(summary, nullptr);
            QCOMPARE(runDialog(closed.get(), [&] { closed->close(); }), int(QDialog::Rejected));
        }
    }

    // Frees the shared XmlInterface instance that the dialogs' texts came from, once all tests are
    // done.
    void cleanupTestCase() { XmlInterface::deleteInstance(); }
};

// QTEST_MAIN creates the application object the widgets need and runs the private slots in
// declaration order, starting with initTestCase.
QTEST_MAIN(TestManualAddDialogs)
#include "test_manual_add_dialogs.moc"
