#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

// Answers the dialogs that open on top of `base` while it runs, one action per
// dialog in the order given. A dialog with no action left, or one still open
// three seconds after its action, is rejected and reported in `problems`.
class ModalAnswers : public QObject
{
public:
    using Action = std::function<void(QDialog *)>;

    explicit ModalAnswers(QDialog *base, QList<Action> actions = {})
        : base(base), actions(std::move(actions))
    {
        connect(&poll, &QTimer::timeout, this, &ModalAnswers::check);
        poll.start(10);
    }

    void add(Action action) { actions << std::move(action); }

    QStringList seen;     // class names of the dialogs answered, in order
    QStringList problems; // empty when every dialog was answered as planned
    int pending() const { return int(actions.size()); }

private:
    void check()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog == base)
            return;
        // Dialogs on the stack may reuse an address: mark each one answered.
        if (dialog->property("answeredByTest").toBool()) {
            if (openFor.elapsed() > 3000) {
                problems << QStringLiteral("left open: %1").arg(dialog->metaObject()->className());
                dialog->reject();
            }
            return;
        }
        dialog->setProperty("answeredByTest", true);
        openFor.restart();
        seen << QString::fromLatin1(dialog->metaObject()->className());
        if (actions.isEmpty()) {
            problems << QStringLiteral("unexpected: %1").arg(seen.last());
            dialog->reject();
            return;
        }
        actions.takeFirst()(dialog);
    }

    QPointer<QDialog> base;
    QList<Action> actions;
    QTimer poll;
    QElapsedTimer openFor;
};

// Runs `dialog` modally and calls `whileOpen` once its window is active; a
// dialog still open afterwards ends with -1.
inline int runDialog(QDialog *dialog, std::function<void()> whileOpen)
{
    QTimer::singleShot(0, dialog, [=] {
        if (!QTest::qWaitForWindowActive(dialog))
            qWarning("dialog not active");
        whileOpen();
        if (dialog->isVisible())
            dialog->done(-1);
    });
    return dialog->exec();
}

// Gives the line edit `name` of `dialog` the focus as a click does and types
// `keys` into it.
inline void typeIntoField(QWidget *dialog, const char *name, const QString &keys)
{
    auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
    if (!edit)
        qFatal("no line edit %s", name);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    QTest::keyClicks(edit, keys);
}

// Types a range: `first` into the empty field `startName`, then `second` over
// whatever the end field `endName` holds (the start's octets mirrored there).
inline void typeRange(QWidget *dialog, const char *startName, const char *endName,
                      const QString &first, const QString &second)
{
    typeIntoField(dialog, startName, first);
    auto *end = dialog->findChild<QLineEdit *>(QString::fromLatin1(endName));
    end->setFocus();
    end->selectAll();
    QTest::keyClicks(end, second);
}

// Fills in the credentials dialog and presses OK.
inline ModalAnswers::Action answerCredentials(const QString &user, const QString &password)
{
    return [=](QDialog *dialog) {
        QTest::keyClicks(dialog->findChild<QLineEdit *>("userNameAuthenticateDialogText"), user);
        QTest::keyClicks(dialog->findChild<QLineEdit *>("passwordAuthenticateDialogText"),
                         password);
        QTest::keyClick(dialog, Qt::Key_Return);
    };
}
