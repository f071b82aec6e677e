#include "ui/devices/GridDelegates.h"

#include "request/command/Enumerations.h"

#include <QApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Selected and unselected cells keep the row's own background (the check
// colours of the grid).
void paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index)
{
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>())
        painter->fillRect(option.rect, qvariant_cast<QBrush>(background));
}

QRect centred(const QRect &cell, const QSize &size)
{
    return QRect(cell.x() + (cell.width() - size.width()) / 2,
                 cell.y() + (cell.height() - size.height()) / 2, size.width(), size.height());
}

} // namespace

void GridCheckDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    QStyleOptionButton box;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget));
    box.rect = centred(option.rect, size);
    box.state = QStyle::State_Enabled;
    if (!(option.state & QStyle::State_Enabled))
        box.state &= ~QStyle::State_Enabled;
    box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                       : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
}

bool GridCheckDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    if (!(index.flags() & Qt::ItemIsEnabled))
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

GridStatusDelegate::GridStatusDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_spinner(QStringLiteral(":/UI/images/spinner.gif"))
{
    m_spinner.setCacheMode(QMovie::CacheAll);
}

QString GridStatusDelegate::picturePath(int status)
{
    switch (status) {
    case DeviceStatus::Online:
        return QStringLiteral(":/UI/images/onstatus.PNG");
    case DeviceStatus::Offline:
        return QStringLiteral(":/UI/images/offstatus.PNG");
    case DeviceStatus::Error:
        return QStringLiteral(":/UI/images/command_failed.PNG");
    case DeviceStatus::CredentialsNeeded:
        return QStringLiteral(":/UI/images/sysstatus.PNG");
    default:
        return QString();
    }
}

bool GridStatusDelegate::showsSpinner(int status)
{
    return status != DeviceStatus::FirmwareUpdateRunning && picturePath(status).isEmpty();
}

void GridStatusDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const QVariant statusData = index.data(GridRole::Status);
    if (!statusData.isValid())
        return;
    const int status = statusData.toInt();
    if (status == DeviceStatus::FirmwareUpdateRunning) {
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(4, option.rect.height() / 2 - 8, -4,
                                        -(option.rect.height() / 2 - 8));
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = qBound(0, index.data(GridRole::Progress).toInt(), 100);
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        bar.textVisible = false;
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
        return;
    }
    QPixmap picture;
    if (showsSpinner(status)) {
        picture = m_spinner.currentPixmap();
    } else {
        const QString path = picturePath(status);
        auto found = m_pictures.find(path);
        if (found == m_pictures.end())
            found = m_pictures.insert(path, QPixmap(path));
        picture = found.value();
    }
    if (picture.isNull())
        return;
    const QSize size =
        picture.deviceIndependentSize().toSize().scaled(QSize(24, 24), Qt::KeepAspectRatio);
    painter->drawPixmap(centred(option.rect, size), picture);
}

QPixmap GridSnapshotDelegate::scaledPicture(const QString &path, const QSize &size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(
        image.size() == size || !full.isValid()
            ? image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : image);
}

void GridSnapshotDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const QString path = index.data(GridRole::Snapshot).toString();
    if (path.isEmpty())
        return;
    const QSize box = option.rect.size() - QSize(4, 4);
    const QString key = path + QLatin1Char('#') + index.data(GridRole::SnapshotVersion).toString() +
                        QLatin1Char('#') + QString::number(box.width()) + QLatin1Char('x') +
                        QString::number(box.height());
    QPixmap *picture = m_cache.object(key);
    if (!picture) {
        picture = new QPixmap(scaledPicture(path, box));
        m_cache.insert(key, picture);
    }
    if (picture->isNull()) {
        const QSize frame = QSize(4, 3).scaled(box, Qt::KeepAspectRatio);
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawRect(centred(option.rect, frame).adjusted(0, 0, -1, -1));
        return;
    }
    painter->drawPixmap(centred(option.rect, picture->size()), *picture);
}
