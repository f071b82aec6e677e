#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class DatabaseOperation;

// MAC addresses are stored in one form, upper-case pairs joined by ":"
// (`LocalNetwork::storedMac`). Rows written before that hold the address as
// their device sent it ("cc:00:...", "CC-00-...", "cc0011223344"); such a row
// is still the device's row. Comparing every row in a form without separators
// would cost a scan of the table, so the compared form is applied only to the
// rows that are not in the stored form, which the database layer keeps a list
// of (OtherForms).
namespace ComparedMac {

// The SQL text of `operand` (a column or a placeholder) without the
// separators ":", "-", "." and blanks, in upper case.
inline QString sql(const QString &operand)
{
    return QStringLiteral(
               "UPPER(REPLACE(REPLACE(REPLACE(REPLACE(%1,':',''),'-',''),'.',''),' ',''))")
        .arg(operand);
}

// Whether rows in another form are recognised at all (on unless switched off
// to measure what the recognition costs).
bool enabled();
void setEnabled(bool on);

// The rows of the database file whose MAC text is neither NULL, nor empty
// (a device without a MAC address), nor in the stored form: rows written
// before there was one form, or with a text that is not an address. The
// empty text compares as itself in both forms, so its rows need no list
// (searchCondition matches them directly).
// The first catchUp reads the table, later ones only the rows with a DeviceID
// above the highest read; writes of the program are noted (UpdateDevice), a
// removed row is forgotten, and a rolled-back transaction starts it afresh.
// A row that another program rewrites in place while the file is open keeps
// the place it had in the list: SQLite's data_version would tell that
// another connection committed, but every thread of this program has a
// connection of its own, each new one and each other thread's commit would
// look the same, and reading the list afresh scans the table (about as long
// as an insert takes ten times over at 10,000 devices).
// Used under the connection's lock only.
class OtherForms
{
public:
    // Reads the rows not read yet. False when the statement failed.
    bool catchUp(DatabaseOperation &op);
    // The ids of the rows whose text has the twelve hex digits `digits`
    // (upper case) in another form than the stored one.
    QList<int> candidates(const QString &digits) const { return m_byDigits.value(digits); }
    // Every listed row, in ascending DeviceID.
    QList<int> rows() const;
    // The row now holds `text` (written by this program).
    void written(int deviceId, const QString &text);
    void forget(int deviceId);
    // Everything is read again at the next catchUp.
    void reset();

    // For the device search: of the listed rows, those that the stored-form
    // LIKE of a MAC pattern takes although their compared form does not
    // match, and those it misses although it does. Kept per pattern until
    // the list changes.
    struct Outcome
    {
        QList<int> excluded;
        QList<int> included;
    };
    bool outcome(const QString &pattern, Outcome &outcome) const;
    void keepOutcome(const QString &pattern, const Outcome &outcome);

private:
    void note(int deviceId, const QString &text);

    qint64 m_lastReadId = 0;
    QHash<int, QString> m_rows; // id → its twelve hex digits, empty when it has none
    QHash<QString, QList<int>> m_byDigits;
    QHash<QString, Outcome> m_outcomes;
};

// The device search's condition on the MAC column `column` (ids in
// `idColumn`) for the LIKE pattern of the search's MAC field: what comparing
// both in the compared form finds. Stored-form rows are matched by one LIKE;
// the rows that OtherForms lists are compared in a statement of their own
// first, and the condition names those whose outcome differs, by id (a JSON
// list bound as one value).
struct Condition
{
    QString sql;
    QList<std::pair<QString, QVariant>> values;
};
// False when a statement failed.
bool searchCondition(DatabaseOperation &op, const QString &column, const QString &idColumn,
                     const QString &pattern, Condition &condition);

// `pattern` without the separators that the compared form drops.
QString withoutSeparators(QString pattern);
// The stored form's LIKE pattern for the compared pattern `compared` (twelve
// hex digits or "_"); empty when `compared` is not twelve such characters.
QString storedFormPattern(const QString &compared);
// Whether `text` is in the stored form.
bool isStoredForm(const QString &text);

} // namespace ComparedMac
