#pragma once

#include <QTableWidget>

// A table that reports the Space key (its owners toggle the current row's
// check box with it) and does not pick a current cell on gaining focus.
class CustomTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit CustomTable(QWidget *parent = nullptr);

signals:
    void space_key_pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
};
