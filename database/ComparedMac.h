#pragma once

#include <QHash>
#include <QList>
#include <QString>

class DatabaseOperation;

// MAC addresses are stored in one form, upper-case pairs joined by ":"
// (`LocalNetwork::storedMac`). Rows written before that hold the address as
// their device sent it ("cc:00:...", "CC-00-...", "cc0011223344"); such a row
// is still the device's row. Comparing every row in a form without separators
// would cost a scan of the table, so the compared form is applied only to the
// rows that are not in the stored form.
namespace ComparedMac {

// The SQL text of `operand` (a column or a placeholder) without the
// separators ":", "-", "." and blanks, in upper case.
inline QString sql(const QString &operand)
{
    return QStringLiteral(
               "UPPER(REPLACE(REPLACE(REPLACE(REPLACE(%1,':',''),'-',''),'.',''),' ',''))")
        .arg(operand);
}

// The GLOB that exactly the stored form matches: twelve upper-case hex digits
// in pairs joined by ":".
inline QString storedFormGlob()
{
    return QStringLiteral("[0-9A-F][0-9A-F]:[0-9A-F][0-9A-F]:[0-9A-F][0-9A-F]:"
                          "[0-9A-F][0-9A-F]:[0-9A-F][0-9A-F]:[0-9A-F][0-9A-F]");
}

// Whether rows in another form are recognised at all (on unless switched off
// to measure what the recognition costs).
bool enabled();
void setEnabled(bool on);

// The condition of the device search on the MAC address column `column`
// for the LIKE pattern `pattern` of the search's MAC field, as if both were
// compared without separators: a stored-form row is matched with one GLOB,
// only the other rows through the compared form. `bind` takes a
// placeholder's name and its value and returns the name.
template <typename Bind>
QString searchCondition(const QString &column, const QString &pattern, Bind &&bind);

// The rows of the database file whose MAC address has twelve hex digits in
// another form than the stored one, by that address's twelve digits. The
// program never writes such a row (InsertDevice and UpdateDevice store the
// stored form), so they are the rows the file held when it was opened, and
// rows another program adds later; the rows are read once, and then only
// those with a DeviceID above the highest read. Used under the connection's
// lock only.
class OtherForms
{
public:
    // Reads the rows not read yet. False when the statement failed.
    bool catchUp(DatabaseOperation &op);
    // The ids of the rows whose address has the digits `hex` (twelve, upper
    // case), as far as known.
    QList<int> candidates(const QString &hex) const { return m_byDigits.value(hex); }
    bool any() const { return !m_byId.isEmpty(); }
    // The row was rewritten (in the stored form) or removed.
    void forget(int deviceId);
    // Everything is read again at the next catchUp (a rolled-back write may
    // have brought a forgotten row back).
    void reset();

private:
    qint64 m_lastReadId = 0;
    QHash<QString, QList<int>> m_byDigits;
    QHash<int, QString> m_byId;
};

// The stored form's pairs of the twelve characters of `compared` (hex digits
// or "_"), each "_" a GLOB class of one upper-case hex digit; empty when
// `compared` is not twelve such characters.
QString storedFormPattern(const QString &compared);
// `pattern` without the separators that the compared form drops.
QString withoutSeparators(QString pattern);

template <typename Bind>
QString searchCondition(const QString &column, const QString &pattern, Bind &&bind)
{
    const QString name = bind(":Mac", pattern);
    if (!enabled())
        return column + QStringLiteral(" LIKE ") + name;
    const QString otherRows = QStringLiteral("(%1 NOT GLOB '%2' AND %3 LIKE %4)")
                                  .arg(column, storedFormGlob(), sql(column), sql(name));
    const QString compared = withoutSeparators(pattern);
    if (compared.contains(QLatin1Char('%'))) {
        // "%" spans the places of the separators: a stored-form row is
        // compared without its colons.
        return QStringLiteral("((%1 GLOB '%2' AND REPLACE(%1,':','') LIKE %3) OR %4)")
            .arg(column, storedFormGlob(), bind(":MacCompared", compared), otherRows);
    }
    const QString stored = storedFormPattern(compared);
    if (stored.isEmpty())
        return otherRows; // no stored-form address has such digits
    return QStringLiteral("(%1 GLOB %2 OR %3)").arg(column, bind(":MacStored", stored), otherRows);
}

} // namespace ComparedMac
