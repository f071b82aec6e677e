#pragma once

#include <QCheckBox>

// The check box of one table row; reports its state together with its row.
// The table's owner renumbers `row` (setRow) after every re-sort.
class CustomCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit CustomCheckBox(int row, QWidget *parent = nullptr);

    void setRow(int row);
    int currentRow() const { return row; }

signals:
    void setSelectedRow(bool checked, int row);

public slots:
    void emitRowSignal(bool checked);

private:
    int row;
};
