#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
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
