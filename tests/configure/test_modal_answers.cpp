// The configuration tests' dialog answerer: one answer per dialog, also when
// the machine is slow.

#include "ConfigureFixture.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestModalAnswers : public QObject
{
    Q_OBJECT

private slots:
    // Once its replace question is answered, a save dialog is the active modal
    // again for an instant before it closes: the answer meant for the dialog
    // after it must not go to it.
    void aDialogClosingAfterItsQuestionIsAnsweredOnce()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("earlier.csv"));
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();

        ModalAnswers answers;
        answers.then(ModalAnswers::chooseFile(path));
        answers.then([](QWidget *question) {
            auto *box = qobject_cast<QMessageBox *>(question);
            QVERIFY(box);
            QMetaObject::invokeMethod(box->button(QMessageBox::Yes), "click", Qt::QueuedConnection);
            // The answerer's poll falls due before the click is handled, as
            // it does on a loaded machine.
            QThread::msleep(20);
        });
        answers.then(ModalAnswers::accept());

        QFileDialog save(nullptr, QStringLiteral("Export"));
        save.setAcceptMode(QFileDialog::AcceptSave);
        save.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(save.exec(), int(QDialog::Accepted));
        QCOMPARE(answers.shown.size(), 2);

        QMessageBox notice(QMessageBox::Information, QStringLiteral("Export"),
                           QStringLiteral("the dialog after it"));
        notice.setWindowModality(Qt::ApplicationModal);
        notice.show();
        QTRY_VERIFY(notice.isHidden());
        QVERIFY(answers.allUsed());
        QCOMPARE(answers.shown.size(), 3);
        QVERIFY(answers.shown.last().contains(QStringLiteral("the dialog after it")));
    }
};

QTEST_MAIN(TestModalAnswers)
#include "test_modal_answers.moc"
