#pragma once

#include <QCache>
#include <QMovie>
#include <QPixmap>
#include <QStyledItemDelegate>

// The device grid keeps no widgets in its cells: check state, status picture,
// spinner, progress and thumbnail are item data, painted here. A grid of
// thousands of rows then fills as fast as its items are made.
namespace GridRole {
enum : int
{
    Status = Qt::UserRole + 1, // int DeviceStatus of the status cell
    Progress,                  // int 0-100 of a running firmware update
    Snapshot,                  // file path of the thumbnail cell's picture
    SnapshotVersion,           // bumped when the file at that path changes
    ReportedCheck,             // the check state last reported to the window
    Work,                      // int command id of the work a busy device runs (BusyWork)
    HasPicture,                // bool: the row's device has a picture of its own (JPEGImage)
};
}

// Column 0: a check box centred in the cell; a click anywhere in the cell
// toggles it (the Space key goes through the window).
class GridCheckDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

// Column 1: the status picture, the one shared spinner for busy rows, or a
// progress bar while a firmware update runs (status 7).
class GridStatusDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridStatusDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QMovie *spinner() { return &m_spinner; }
    // The picture of a settled status; null for the statuses the spinner shows.
    static QString picturePath(int status);
    static bool showsSpinner(int status);

private:
    QMovie m_spinner;
    mutable QHash<QString, QPixmap> m_pictures;
};

// Column 2: the snapshot, read when its row is first painted, scaled once to
// the cell and cached until its version changes. A picture that cannot be
// read is drawn as an empty 4:3 frame.
class GridSnapshotDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // Reads and scales to fit `size`, keeping the aspect; null when unreadable.
    static QPixmap scaledPicture(const QString &path, const QSize &size);
    int cachedCount() const { return m_cache.count(); }

private:
    mutable QCache<QString, QPixmap> m_cache{4000};
};
