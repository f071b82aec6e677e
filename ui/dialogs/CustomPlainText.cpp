#include "ui/dialogs/CustomPlainText.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

CustomPlainText::CustomPlainText(QWidget *parent) : QPlainTextEdit(parent) {}

void CustomPlainText::keyPressEvent(QKeyEvent *event)
{
    emit plainTextEdited();
    // A key that pastes (Ctrl+V) has been reported already.
    inKeyPress = true;
    QPlainTextEdit::keyPressEvent(event);
    inKeyPress = false;
}

void CustomPlainText::insertFromMimeData(const QMimeData *source)
{
    QPlainTextEdit::insertFromMimeData(source);
    if (!inKeyPress)
        emit plainTextEdited();
}

void CustomPlainText::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Paste goes through insertFromMimeData; the other editing entries change
    // the text directly, so report those that did.
    for (QAction *action : menu->actions()) {
        const QString name = action->objectName();
        if (name != QLatin1String("edit-undo") && name != QLatin1String("edit-redo") &&
            name != QLatin1String("edit-cut") && name != QLatin1String("edit-delete"))
            continue;
        connect(action, &QAction::triggered, this, [this, before = toPlainText()] {
            if (toPlainText() != before)
                emit plainTextEdited();
        });
    }
    menu->popup(event->globalPos());
}
