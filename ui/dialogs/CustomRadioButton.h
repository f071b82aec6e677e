#pragma once

#include <QRadioButton>

// The radio button of one table row; reports its state together with its row.
// The table's owner renumbers `row` (setRow) after every re-sort.
class CustomRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit CustomRadioButton(int row, QWidget *parent = nullptr);

    void setRow(int row);
    int currentRow() const { return row; }

signals:
    void setSelectedRow(bool checked, int row);

public slots:
    void emitRowSignal(bool checked);

private:
    int row;
};
