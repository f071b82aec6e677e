/*
 * Walks every widget under the root that the user can see and collects one line for each label,
 * button, group-box title or tab text that needs more pixels than it has. Two local helpers do the
 * work: one measures the widest line with the widget's own font metrics, and the other formats a
 * fault only when the need exceeds the room. The loop picks the measure and the room by widget
 * type. An empty list means every checked text fits.
 */
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>

// The texts shown under `root` that the user cannot read whole, each with the
// room it needs and has: a line wider than its label, button, group-box title or
// tab, or a wrapped label taller than the label. Uses the widgets' own fonts, so
// run it after the window is shown with the embedded font.
inline QStringList textsThatDoNotFit(QWidget *root)
{
    QStringList faults;
    // A fault is recorded only when the need is strictly larger, so a text that fits exactly
    // passes. A button named okButton whose text needs 48 px in 40 px gives okButton: "Save" needs
    // 48 px wide, has 40.
    const auto check = [&faults](const QWidget *w, const QString &text, int needed, int room,
                                 const char *unit) {
        if (needed > room)
            faults << QStringLiteral("%1: \"%2\" needs %3 px %4, has %5")
                          .arg(w->objectName(), text)
                          .arg(needed)
                          .arg(QLatin1String(unit))
                          .arg(room);
    };
    // Each '\n' starts a new drawn line, so only the longest line counts: "ab\ncdef" is measured
    // as "cdef".
    const auto widest = [](const QWidget *w, const QString &text) {
        int needed = 0;
        for (const QString &line : text.split('\n'))
            needed = qMax(needed, w->fontMetrics().horizontalAdvance(line));
        return needed;
    };
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // Widgets hidden relative to the root, or wholly covered or clipped, show no text, so they
        // are skipped.
        if (!w->isVisibleTo(root) || w->visibleRegion().isEmpty())
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            QString text = label->text();
            if (text.isEmpty())
                continue;
            // A wrapping label grows downward, so it is checked by height: the height it needs at
            // its present width against the height it has.
            if (label->wordWrap()) {
                check(label, text, label->heightForWidth(label->width()), label->height(), "high");
                continue;
            }
            // Rich text is measured as the plain text it renders, so markup tags add no width;
            // plain-text labels are measured as they stand even if they look like markup.
            if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(text)) {
                QTextDocument document;
                document.setHtml(text);
                text = document.toPlainText();
            }
            // The label's margin is taken off both sides of its contents rectangle.
            check(label, text, widest(label, text),
                  label->contentsRect().width() - 2 * label->margin(), "wide");
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            QString text = button->text();
            // Mnemonic ampersands are not drawn. A doubled one stands for a literal '&', so it is
            // parked as a placeholder while single ones are removed, then put back: "Save &&
            // &Close" is measured as "Save & Close".
            text.replace(QLatin1String("&&"), QLatin1String("\x01"))
                .remove('&')
                .replace('\x01', '&');
            if (text.isEmpty())
                continue;
            int room = button->contentsRect().width();
            const bool box = qobject_cast<QCheckBox *>(w);
            if (box || qobject_cast<QRadioButton *>(w)) {
                // The room right of the indicator.
                QStyleOptionButton option;
                // initFrom supplies the button's state, font and palette; the text given to the
                // style is the unstripped one the button holds.
                option.initFrom(button);
                option.text = button->text();
                room = button->style()
                           ->subElementRect(box ? QStyle::SE_CheckBoxContents
                                                : QStyle::SE_RadioButtonContents,
                                            &option, button)
                           .intersected(button->rect())
                           .width();
            }
            check(button, text, widest(button, text), room, "wide");
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            // A group-box title is compared with the full width of the box.
            check(group, group->title(), widest(group, group->title()), group->width(), "wide");
        } else if (auto *bar = qobject_cast<QTabBar *>(w)) {
            // Each tab is checked on its own against its tab rectangle, less a fixed 4 px.
            for (int i = 0; i < bar->count(); ++i)
                check(bar, bar->tabText(i), widest(bar, bar->tabText(i)),
                      bar->tabRect(i).width() - 4, "wide");
        }
    }
    return faults;
}
