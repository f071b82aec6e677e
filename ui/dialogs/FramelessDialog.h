#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;
class QMovie;

// The pattern every dialog of the program follows: no window frame, a
// translucent background under the form's own shadow image, the shared look,
// a title label by which the user drags the dialog, and the form's default
// texts again on a language change.
//
// A dialog builds its form (setupUi), calls makeFrameless(), sets its texts
// from the string table, then dragBy(its title label).
class FramelessDialog : public QDialog
{
    Q_OBJECT

public:
    ~FramelessDialog() override;

    // The style sheet shared by all dialogs (":/UI/styles/dialog.qss").
    static QString sharedStyleSheet();

protected:
    explicit FramelessDialog(QWidget *parent);

    // Frameless dialog window with a translucent background (opaque where
    // nothing blends windows), the shared look placed before the form's own
    // style sheet.
    void makeFrameless();
    // The label by which the dialog is dragged; the dialog filters its events.
    void dragBy(QLabel *titleLabel);
    // Activates and raises the dialog's window and gives the dialog the
    // keyboard focus, so that it opens in front of its owner.
    void bringToFront();
    // Moves the keyboard focus to `widget` afresh (Enter or Space then press
    // it, when it is a button).
    static void focusAfresh(QWidget *widget);
    // Starts the spinner animation in `label` (making `movie` on first use,
    // owned by the dialog) or stops it and empties the label.
    void turnSpinner(QLabel *label, QMovie *&movie, bool running);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

    // The form's retranslateUi (its English default texts).
    virtual void retranslate() {}

    // Where the pointer was, relative to the dialog's top-left corner, at the
    // last left-button press on the title label.
    QPoint dragPosition;

private:
    QLabel *titleLabel = nullptr;
    bool frameless = false;
};
