#pragma once

#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>

// One row of the main window's widget table (ui/shell/form/mainwindow-widgets.tsv),
// from which the form file is generated.
struct FormRow
{
    QString name;
    QString className;
    QString parent;
    QRect geometry; // null when the table gives none
    QString text;   // the default-text column as written
    QStringList signalNames;
};

inline QList<FormRow> readFormTable()
{
    QList<FormRow> rows;
    QFile file(QStringLiteral(OVEXA_SOURCE_DIR "/ui/shell/form/mainwindow-widgets.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split('\t');
        if (cells.size() != 8)
            continue;
        FormRow row;
        row.name = cells[0];
        row.className = cells[1];
        row.parent = cells[2];
        const QStringList g = cells[3].split(' ', Qt::SkipEmptyParts);
        if (g.size() == 4)
            row.geometry = QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
        row.text = cells[6];
        row.signalNames = cells[7].split(' ', Qt::SkipEmptyParts);
        rows << row;
    }
    return rows;
}

// The text of a default-text cell that is one quoted text, or a null string.
inline QString plainDefaultText(const QString &cell)
{
    if (cell.size() < 2 || !cell.startsWith('"') || !cell.endsWith('"'))
        return QString();
    QString text = cell.mid(1, cell.size() - 2);
    static const QRegularExpression unescapedQuote(QStringLiteral(R"re((^|[^\\])")re"));
    if (text.contains(unescapedQuote))
        return QString(); // several quoted texts
    text.replace(QLatin1String("\\\""), QLatin1String("\"")).replace(QLatin1String("\\n"), "\n");
    return text;
}
