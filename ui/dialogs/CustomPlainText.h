#pragma once

#include <QPlainTextEdit>

// A plain text box that tells its owner when the user edits it: on every key
// press (before the key is handled, whether or not it changes the text), and
// after a change made without a key (paste or drop, undo, redo, cut or delete
// from the context menu). Text set by the program emits nothing.
class CustomPlainText : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CustomPlainText(QWidget *parent = nullptr);

signals:
    void plainTextEdited();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool inKeyPress = false;
};
