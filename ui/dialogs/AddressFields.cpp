/*
 * Stateless helpers for the paired dotted-address line edits. They copy leading octets from one
 * end of a range into the other, test that both ends are complete, and pass key and mouse presses
 * on to GeneralUtilities' handlers.
 */
#include "ui/dialogs/AddressFields.h"

#include "app/GeneralUtilities.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

void AddressFields::copyLeadingOctets(const QString &edited, QLineEdit *other, int count)
{
    const QStringList parts = edited.split(QLatin1Char('.'));
    QStringList otherParts = other->text().split(QLatin1Char('.'));
    // Example: editing "10.1.  .  " gives four parts. The other field must also split into exactly
    // four parts, or it is left as it is.
    if (parts.size() < count || otherParts.size() != 4)
        return;
    for (int i = 0; i < count; ++i)
        otherParts[i] = parts[i];
    const QString mirrored = otherParts.join(QLatin1Char('.'));
    // Rewriting a field with its own text would only move its cursor.
    if (mirrored == other->text())
        return;
    const int cursor = other->cursorPosition();
    // setText moves the cursor to the end, so the cursor is saved first and put back afterwards.
    other->setText(GeneralUtilities::toMaskedIPText(mirrored));
    other->setCursorPosition(cursor);
}

bool AddressFields::rangeComplete(const QStringList &start, const QStringList &end)
{
    // value(i) gives an empty string past the end of a shorter list, so ends of unequal length
    // count as incomplete. An octet of only blanks trims to empty and also fails.
    for (int i = 0; i < qMax(start.size(), end.size()); ++i)
        if (start.value(i).trimmed().isEmpty() || end.value(i).trimmed().isEmpty())
            return false;
    return true;
}

bool AddressFields::handleInput(QLineEdit *field, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return GeneralUtilities::handleIPEditKeyPress(field, static_cast<QKeyEvent *>(event));
    if (event->type() == QEvent::MouseButtonPress)
        return GeneralUtilities::handleIPEditMouseClick(field, static_cast<QMouseEvent *>(event));
    return false;
}
