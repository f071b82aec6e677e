#include "ui/dialogs/FramelessDialog.h"

#include "ui/dialogs/WindowTranslucency.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>

FramelessDialog::FramelessDialog(QWidget *parent) : QDialog(parent, Qt::WindowFlags()) {}

FramelessDialog::~FramelessDialog() = default;

QString FramelessDialog::sharedStyleSheet()
{
    static const QString sheet = [] {
        QFile file(QStringLiteral(":/UI/styles/dialog.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return sheet;
}

namespace {
constexpr Qt::WindowFlags kFramelessFlags = Qt::Dialog | Qt::FramelessWindowHint;
}

void FramelessDialog::makeFrameless()
{
    frameless = true;
    setWindowFlags(kFramelessFlags);
    // Without a compositor the shadow's transparent pixels would come out as
    // a black frame: the dialog is then one opaque panel with square corners
    // (the "opaque" rules of the shared sheet).
    const bool translucent = WindowTranslucency::available();
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_NoSystemBackground, translucent);
    setProperty("opaque", !translucent);
    // The opaque panel's edge runs round the whole dialog, which the forms'
    // background labels miss by a pixel here and there.
    if (auto *background = findChild<QLabel *>(QStringLiteral("label"), Qt::FindDirectChildrenOnly);
        background && !translucent)
        background->setGeometry(rect());
    setStyleSheet(sharedStyleSheet() + styleSheet());
}

void FramelessDialog::dragBy(QLabel *label)
{
    if (titleLabel)
        titleLabel->removeEventFilter(this);
    titleLabel = label;
    titleLabel->installEventFilter(this);
}

void FramelessDialog::bringToFront()
{
    activateWindow();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void FramelessDialog::focusAfresh(QWidget *widget)
{
    widget->clearFocus();
    widget->setFocus(Qt::OtherFocusReason);
}

void FramelessDialog::turnSpinner(QLabel *label, QMovie *&movie, bool running)
{
    if (running) {
        if (!movie)
            movie = new QMovie(QStringLiteral(":/UI/images/spinner.gif"), QByteArray(), this);
        movie->start();
        label->setMovie(movie);
    } else {
        if (movie)
            movie->stop();
        label->clear();
    }
}

bool FramelessDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == titleLabel) {
        if (event->type() == QEvent::MouseMove) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                move(mouse->globalPosition().toPoint() - dragPosition);
                event->accept();
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                dragPosition = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
                event->accept();
            }
        }
    }
    // Never consumed: the title label still sees its events.
    return QDialog::eventFilter(watched, event);
}

void FramelessDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // A plain setParent() drops the window flags, and the dialog would be drawn
    // as a child inside its new parent; it stays a window of its own.
    if (event->type() == QEvent::ParentChange && frameless && windowFlags() != kFramelessFlags)
        setWindowFlags(kFramelessFlags);
}
