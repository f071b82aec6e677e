// The whole-program test's steps on the reports: a refused filter, both
// reports exported as CSV and read back.
#include "E2eDriver.h"

// A report filter with "|" is refused with a message and searches nothing.
bool TestE2e::reportFilterWithSeparator()
{
    auto *filter = widget<QLineEdit>("activitySearchText");
    if (!filter)
        return run->fail(QStringLiteral("no activity report filter"));
    showPageOf(filter);
    // While the notice is expected, its name is listed as tolerated. The scope guard clears the
    // list on every return path, failures included.
    run->tolerated = QStringList{QStringLiteral("refusalNotice")};
    const auto untolerate = qScopeGuard([&] { run->tolerated.clear(); });
    typeInto(filter, QStringLiteral("Lab|site"));
    const QString refused = XmlInterface::instance()->getValue(
        QStringLiteral("IDS_String"), QStringLiteral("reportFilterRefused"));
    MessageDialog *notice = nullptr;
    if (!run->waitFor(
            [&] {
                // The notice is looked up by object name on each try and stays null until it
                // exists.
                notice = window->findChild<MessageDialog *>(QStringLiteral("refusalNotice"));
                return notice && notice->isVisible();
            },
            10000, QStringLiteral("the refusal of the filter"),
            [&] { return Driver::describe(QApplication::activeWindow()); }))
        return false;
    // The notice's described contents must contain the refusal text from the string table.
    const QString shown = Driver::describe(notice);
    run->shot(QStringLiteral("report-filter-refused"));
    if (!shown.contains(refused))
        return run->fail(QStringLiteral("the refusal shows %1, not \"%2\"").arg(shown, refused));
    // Closing the notice and emptying the filter leave the page unfiltered for later steps.
    notice->close();
    typeInto(filter, QString());
    return true;
}

// RFC 4180: fields split by commas, records by CRLF (a lone LF accepted),
// a quoted field may hold commas, line breaks and doubled quotes.
QList<QStringList> TestE2e::readCsv(const QString &text, QString *error)
{
    // The parser is a small state machine. quoted is true inside quotes, and wasQuoted marks a
    // field that began with a quote, so nothing but a comma or a line break may follow its closing
    // quote. For example, a,"b,""c""",d gives the fields a, then b,"c", then d.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false, wasQuoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes adds one quote and skips its partner.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    // A lone quote closes the field, while wasQuoted stays set until the next
                    // comma or line break.
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote may only open a field. Both ab" and "a"" are refused here.
            if (!field.isEmpty() || wasQuoted) {
                *error = QStringLiteral("a quote inside an unquoted field at %1").arg(i);
                return {};
            }
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            // Empty fields are kept, so ",," gives three empty fields.
            record << field;
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CRLF is consumed as one break, and a lone CR or LF also ends the record. For
            // example, "a\r\n\r\nb" gives the records [a], [""] and [b].
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            record << field;
            records << record;
            record.clear();
            field.clear();
            wasQuoted = false;
        } else {
            if (wasQuoted) {
                *error = QStringLiteral("text after a closing quote at %1").arg(i);
                return {};
            }
            field += c;
        }
    }
    // Text that ends inside quotes is refused, and an empty list is returned.
    if (quoted) {
        *error = QStringLiteral("a quoted field is not closed");
        return {};
    }
    // A last line without a break still forms a record. After a final break, field and record are
    // both empty, so no extra record is added.
    if (!field.isEmpty() || !record.isEmpty()) {
        record << field;
        records << record;
    }
    return records;
}

// The rows of a report table as it shows them, dates as exports write them.
QList<QStringList> TestE2e::tableRows(QTableView *table, int dateColumn)
{
    // Cells are read through the model's default data. Only the date column goes through
    // VexaReportModel::dateTimeText, so the table's values are written the same way the export
    // writes them.
    QList<QStringList> rows;
    QAbstractItemModel *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QVariant value = model->index(row, column).data();
            fields << (column == dateColumn ? VexaReportModel::dateTimeText(value.toDateTime())
                                            : value.toString());
        }
        rows << fields;
    }
    return rows;
}

// Exports one report through its button and the save dialog, reads the
// file back and compares it with the table: every row, in its order.
bool TestE2e::exportAndReadBack(const char *button, QTableView *table, int dateColumn,
                                const QString &name)
{
    // Any file left from an earlier run is removed, so the wait for a non-empty file below sees
    // only this export.
    const QString path = packages.filePath(name + QStringLiteral(".csv"));
    QFile::remove(path);
    // The save dialog, then the note of how many rows were written.
    QString summary;
    // The handler serves two dialogs. The file dialog gets the path, and the note dialog gives up
    // its text as the summary.
    if (!run->answerDialog<QDialog>(
            QStringLiteral("export-") + name,
            [&](QDialog *dialog) {
                if (auto *files = qobject_cast<QFileDialog *>(dialog))
                    files->selectFile(path);
                else if (auto *note = dialog->findChild<QLabel *>("dialogMessageLabel"))
                    summary = note->text();
                // accept is queued, so it runs only after the handler has returned and the
                // dialog's own event loop has taken over.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            },
            [&] { click(button); }))
        return false;
    QFile file(path);
    // A size above zero shows that writing has begun. The fixed 100 ms pause that follows gives it
    // time to finish.
    if (!run->waitFor([&] { return QFileInfo(path).size() > 0; }, 10000,
                      QStringLiteral("the exported file %1").arg(path)))
        return false;
    QTest::qWait(100);
    if (!file.open(QIODevice::ReadOnly))
        return run->fail(QStringLiteral("cannot read %1").arg(path));
    QString error;
    // The file is decoded as UTF-8 before parsing.
    QList<QStringList> records = readCsv(QString::fromUtf8(file.readAll()), &error);
    if (!error.isEmpty())
        return run->fail(QStringLiteral("%1 is no valid CSV: %2").arg(path, error));
    if (records.isEmpty())
        return run->fail(QStringLiteral("%1 is empty").arg(path));
    records.removeFirst(); // the header
    // The note only has to contain the row count as a substring. For 12 rows, any text containing
    // "12" passes.
    if (!summary.contains(QString::number(records.size())))
        return run->fail(
            QStringLiteral("the export said \"%1\" for %2 rows").arg(summary).arg(records.size()));
    const QList<QStringList> shown = tableRows(table, dateColumn);
    // The comparison covers every cell and the order of the rows. If one list is a prefix of the
    // other, first stops at the shorter length and value() gives an empty row for the missing
    // side.
    if (records != shown) {
        int first = 0;
        while (first < records.size() && first < shown.size() && records[first] == shown[first])
            ++first;
        return run->fail(QStringLiteral("%1 holds %2 rows, the table %3; first difference "
                                        "at row %4: [%5] against [%6]")
                             .arg(path)
                             .arg(records.size())
                             .arg(shown.size())
                             .arg(first)
                             .arg(records.value(first).join(QStringLiteral(" | ")),
                                  shown.value(first).join(QStringLiteral(" | "))));
    }
    return true;
}

// Whether the rows of a report are newest first, to the second.
bool TestE2e::newestFirst(QTableView *table, int dateColumn)
{
    // Adjacent rows are compared, and equal times are allowed. A report with zero or one row
    // counts as newest first.
    QAbstractItemModel *model = table->model();
    for (int row = 1; row < model->rowCount(); ++row)
        if (model->index(row, dateColumn).data().toDateTime() >
            model->index(row - 1, dateColumn).data().toDateTime())
            return false;
    return true;
}

// The rows of a report, each as one line of its cells.
QStringList TestE2e::reportLines(QTableView *table)
{
    // The cells are joined with " | ", so a pattern can span cells through .*.
    QStringList lines;
    QAbstractItemModel *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < model->columnCount(); ++column)
            fields << model->index(row, column).data().toString();
        lines << fields.join(QStringLiteral(" | "));
    }
    return lines;
}

// Waits until a report shows a row for each pattern; fails naming the
// first pattern nothing matches.
bool TestE2e::reportHolds(QTableView *table, const QStringList &patterns, const QString &report)
{
    // missing holds the pattern that failed on the latest try, for use in the failure message.
    QString missing;
    const auto holdsAll = [&] {
        const QStringList lines = reportLines(table);
        for (const QString &pattern : patterns) {
            // Each pattern is a regular expression. Those starting with (?i) ignore case, and each
            // needs at least one matching line.
            const QRegularExpression expression(pattern);
            if (std::none_of(lines.begin(), lines.end(), [&](const QString &line) {
                    return expression.match(line).hasMatch();
                })) {
                missing = pattern;
                return false;
            }
        }
        return true;
    };
    return run->waitFor(holdsAll, 10000, QStringLiteral("the %1 report to list it all").arg(report),
                        [&] {
                            return QStringLiteral("no row for /%1/; it holds:\n%2")
                                .arg(missing, reportLines(table).join(QLatin1Char('\n')));
                        });
}

// Step 8: both reports list what happened and every failure; exported and
// read back they hold the same rows, newest first.
bool TestE2e::reports()
{
    auto *activity = widget<QTableView>("activityReportTable");
    auto *errors = widget<QTableView>("errorReportTable");
    auto *tabs = widget<QTabWidget>("vexaMainTab");
    auto *box = widget<QToolBox>("runReportToolBox");
    if (!activity || !errors || !tabs || !box)
        return run->fail(QStringLiteral("the reports tab lacks a table"));
    // Shown again, the tab reads what was logged since it was last open.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    // The activity page is shown only after the tab click has made the tab read the log again.
    showPageOf(activity);
    const QStringList macs = labMacs();
    // MACs are escaped so that their characters match literally inside the patterns.
    const auto mac = [&](int index) { return QRegularExpression::escape(macs.value(index - 1)); };
    // The project and script lines have no (?i), so their case must match exactly.
    QStringList done{QStringLiteral("Project %1 created").arg(QLatin1String(ProjectName)),
                     QStringLiteral("Script %1 created").arg(QLatin1String(ScriptName)),
                     QStringLiteral("(?i)IP address of device .*%1").arg(mac(1)),
                     QStringLiteral("(?i)Device .*%1.* restarted").arg(mac(2)),
                     QStringLiteral("(?i)Factory defaults restored on device .*%1").arg(mac(3))};
    for (int index : {2, 3})
        done << QStringLiteral("(?i)Script %1 applied to device .*%2")
                    .arg(QLatin1String(ScriptName), mac(index));
    // Firmware starts are expected for these seven devices only. Devices 1, 6 and 10 are not
    // listed.
    for (int index : {2, 3, 4, 5, 7, 8, 9})
        done << QStringLiteral("(?i)Firmware update of .*%1.* to %2 started")
                    .arg(mac(index), QRegularExpression::escape(QLatin1String(PackageVersion)));
    if (!reportHolds(activity, done, QStringLiteral("activity")))
        return false;
    if (!newestFirst(activity, 1))
        return run->fail(QStringLiteral("the activity report is not newest first"));
    run->shot(QStringLiteral("report-activity"));
    if (!exportAndReadBack("exportActivityReportButton", activity, 1, QStringLiteral("activity")))
        return false;

    showPageOf(errors);
    QStringList failures;
    // Devices 7, 8 and 9 are the only ones whose failed updates must appear in the error report.
    for (int index : {7, 8, 9})
        failures << QStringLiteral("%1.*Firmware update failed").arg(mac(index));
    if (!reportHolds(errors, failures, QStringLiteral("error")))
        return false;
    if (!newestFirst(errors, 0))
        return run->fail(QStringLiteral("the error report is not newest first"));
    run->shot(QStringLiteral("report-errors"));
    return exportAndReadBack("exportErrorReportButton", errors, 0, QStringLiteral("errors"));
}
