/*
 * Drives a Qt tree widget (report view) or list widget (icon view) through one set of index-based
 * calls, and cuts bitmaps into the pictures shown beside the items. Attach comes first: it keeps
 * the widget only if it is one of these two classes, and each later call casts it again to choose
 * its branch, giving a failure value when nothing is attached. Text, image number and user data
 * live in the Qt items themselves, so the control object holds just two pointers that it does not
 * own. The image list must therefore outlive its use here, and be set before the items that need
 * its pictures are inserted.
 */
#include "platform/gui/list_ctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidget>

#include "platform/gui/dc.h"
#include "platform/gui/dialog.h"
#include "platform/gui/form_view.h"
#include "platform/gui/qt_convert.h"

namespace {
// Separate roles keep the image number and the caller's data apart from each other and from what
// Qt displays.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
}  // namespace

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

// A bad size or missing bitmap returns before anything is cleared, so the earlier images survive.
// A strip narrower than one cell leaves the list empty and also gives false.
bool CImageList::Create(UINT bitmapId, int cx, int cy) {
    CBitmap bitmap;
    if (cx <= 0 || cy <= 0 || !bitmap.LoadBitmap(bitmapId)) return false;
    const QImage* strip = bitmap.Image();
    images_.clear();
    // Only whole cells are taken: a strip 70 wide with cx = 16 gives four, at x = 0, 16, 32 and
    // 48, and the last 6 columns are dropped.
    for (int x = 0; x + cx <= strip->width(); x += cx)
        images_.push_back(std::make_unique<QImage>(strip->copy(x, 0, cx, cy)));
    size_ = {cx, cy};
    return !images_.empty();
}

// Sets the cell size that both Add functions depend on, so it has to come before them. The size is
// stored even when the result is false.
bool CImageList::Create(int cx, int cy) {
    images_.clear();
    size_ = {cx, cy};
    return cx > 0 && cy > 0;
}

int CImageList::Add(SystemIcon icon) {
    const QStyle::StandardPixmap kind = icon == SystemIcon::Error     ? QStyle::SP_MessageBoxCritical
                                        : icon == SystemIcon::Warning ? QStyle::SP_MessageBoxWarning
                                                                      : QStyle::SP_MessageBoxInformation;
    const QPixmap pixmap = QApplication::style()->standardIcon(kind).pixmap(size_.cx, size_.cy);
    if (pixmap.isNull()) return -1;
    // An icon may come back in another size than asked for, so it is scaled to keep each image
    // exactly one cell large.
    images_.push_back(std::make_unique<QImage>(pixmap.toImage().scaled(size_.cx, size_.cy)));
    return GetImageCount() - 1;
}

int CImageList::Add(UINT bitmapId, COLORREF mask) {
    CBitmap bitmap;
    if (size_.cx <= 0 || size_.cy <= 0 || !bitmap.LoadBitmap(bitmapId)) return -1;
    // The conversion gives the cell an alpha channel, without which the masked pixels could not
    // become transparent.
    QImage cell = bitmap.Image()->copy(0, 0, size_.cx, size_.cy).convertToFormat(QImage::Format_ARGB32);
    // COLORREF has red in the low byte and QRgb has it in the high one, so the mask is rebuilt
    // channel by channel: 0x000000FF turns into 0xFFFF0000. Alpha is left out of the comparison.
    const QRgb masked = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if ((cell.pixel(x, y) & 0xFFFFFF) == (masked & 0xFFFFFF)) cell.setPixel(x, y, qRgba(0, 0, 0, 0));
    images_.push_back(std::make_unique<QImage>(std::move(cell)));
    return GetImageCount() - 1;
}

// Each image is allocated on its own, so a returned pointer stays good while Add grows the list;
// Create and the destructor end it.
const QImage* CImageList::Image(int index) const {
    return index >= 0 && size_t(index) < images_.size() ? images_[size_t(index)].get() : nullptr;
}

// Turns a control of another class into null, so that Attach reports it just like a missing one.
static QWidget* ListWidget(QWidget* w) {
    return (qobject_cast<QTreeWidget*>(w) || qobject_cast<QListWidget*>(w)) ? w : nullptr;
}

bool CListCtrl::Attach(CDialog& dialog, UINT id) {
    widget_ = ListWidget(dialog.ControlWidget(id));
    return widget_ != nullptr;
}

bool CListCtrl::Attach(CFormView& form, UINT id) {
    widget_ = ListWidget(form.ControlWidget(id));
    return widget_ != nullptr;
}

static QTreeWidget* Report(QWidget* w) { return qobject_cast<QTreeWidget*>(w); }
static QListWidget* Icons(QWidget* w) { return qobject_cast<QListWidget*>(w); }

// Qt takes the headings as a whole, so the present ones are collected, the new one is put among
// them and all are set again: C inserted at 1 into A, B gives A, C, B. A column past the end is
// appended, and the return value is the place actually used. Icon view has no columns and gives
// -1.
int CListCtrl::InsertColumn(int column, const char* heading, int width) {
    QTreeWidget* report = Report(widget_);
    if (!report || column < 0) return -1;
    QStringList labels;
    for (int i = 0; i < report->columnCount(); ++i) labels << report->headerItem()->text(i);
    if (column > labels.size()) column = int(labels.size());
    labels.insert(column, ToQString(heading ? heading : ""));
    report->setColumnCount(int(labels.size()));
    report->setHeaderLabels(labels);
    report->setColumnWidth(column, width);
    return column;
}

int CListCtrl::InsertItem(int index, const char* text, int image) {
    const QString s = ToQString(text ? text : "");
    QIcon icon;
    // The picture is copied into the item now; a later SetImageList does not change items already
    // inserted. The number is stored below even when no picture belongs to it.
    if (images_ && images_->Image(image)) icon = QIcon(QPixmap::fromImage(*images_->Image(image)));
    if (QTreeWidget* report = Report(widget_)) {
        // A negative or too large index appends: with 3 rows, 99 inserts at 3 and returns 3.
        if (index < 0 || index > report->topLevelItemCount()) index = report->topLevelItemCount();
        auto* item = new QTreeWidgetItem(QStringList{s});
        item->setData(0, kImageRole, image);
        if (!icon.isNull()) item->setIcon(0, icon);
        // From here on the tree owns the item and deletes it.
        report->insertTopLevelItem(index, item);
        return index;
    }
    if (QListWidget* list = Icons(widget_)) {
        if (index < 0 || index > list->count()) index = list->count();
        auto* item = new QListWidgetItem(icon, s);
        item->setData(kImageRole, image);
        list->insertItem(index, item);
        return index;
    }
    return -1;
}

bool CListCtrl::SetItemText(int item, int subItem, const char* text) {
    if (QTreeWidget* report = Report(widget_)) {
        QTreeWidgetItem* row = report->topLevelItem(item);
        // The column must exist, but the first one is accepted even when the tree reports no
        // columns.
        if (!row || subItem < 0 || subItem >= std::max(report->columnCount(), 1)) return false;
        row->setText(subItem, ToQString(text ? text : ""));
        return true;
    }
    if (QListWidget* list = Icons(widget_); list && list->item(item) && subItem == 0) {
        list->item(item)->setText(ToQString(text ? text : ""));
        return true;
    }
    return false;
}

// A missing item or column reads as an empty string, the same as an item without text.
std::string CListCtrl::GetItemText(int item, int subItem) const {
    if (QTreeWidget* report = Report(widget_)) {
        QTreeWidgetItem* row = report->topLevelItem(item);
        return row && subItem >= 0 ? FromQString(row->text(subItem)) : std::string();
    }
    if (QListWidget* list = Icons(widget_); list && list->item(item) && subItem == 0)
        return FromQString(list->item(item)->text());
    return {};
}

int CListCtrl::GetItemImage(int item) const {
    if (QTreeWidget* report = Report(widget_); report && report->topLevelItem(item))
        return report->topLevelItem(item)->data(0, kImageRole).toInt();
    if (QListWidget* list = Icons(widget_); list && list->item(item)) return list->item(item)->data(kImageRole).toInt();
    return -1;
}

bool CListCtrl::SetItemData(int item, uintptr_t data) {
    // Stored as a 64-bit number so that a pointer-sized value comes back whole.
    const QVariant v = QVariant::fromValue<qulonglong>(data);
    if (QTreeWidget* report = Report(widget_); report && report->topLevelItem(item)) {
        report->topLevelItem(item)->setData(0, kDataRole, v);
        return true;
    }
    if (QListWidget* list = Icons(widget_); list && list->item(item)) {
        list->item(item)->setData(kDataRole, v);
        return true;
    }
    return false;
}

uintptr_t CListCtrl::GetItemData(int item) const {
    if (QTreeWidget* report = Report(widget_); report && report->topLevelItem(item))
        return uintptr_t(report->topLevelItem(item)->data(0, kDataRole).toULongLong());
    if (QListWidget* list = Icons(widget_); list && list->item(item))
        return uintptr_t(list->item(item)->data(kDataRole).toULongLong());
    // Zero also comes back from an item whose data was never set, so it does not prove that the
    // item is missing.
    return 0;
}

int CListCtrl::GetItemCount() const {
    if (QTreeWidget* report = Report(widget_)) return report->topLevelItemCount();
    if (QListWidget* list = Icons(widget_)) return list->count();
    return 0;
}

void CListCtrl::DeleteAllItems() {
    // At most one of the two casts succeeds. Clearing the tree removes its rows and keeps the
    // column headings.
    if (QTreeWidget* report = Report(widget_)) report->clear();
    if (QListWidget* list = Icons(widget_)) list->clear();
}

// The result tells whether the item exists, not whether its selection changed.
bool CListCtrl::SetItemState(int item, bool selected) {
    if (QTreeWidget* report = Report(widget_); report && report->topLevelItem(item)) {
        report->topLevelItem(item)->setSelected(selected);
        return true;
    }
    if (QListWidget* list = Icons(widget_); list && list->item(item)) {
        list->item(item)->setSelected(selected);
        return true;
    }
    return false;
}

bool CListCtrl::IsSelected(int item) const {
    if (QTreeWidget* report = Report(widget_); report && report->topLevelItem(item))
        return report->topLevelItem(item)->isSelected();
    if (QListWidget* list = Icons(widget_); list && list->item(item)) return list->item(item)->isSelected();
    return false;
}

int CListCtrl::GetSelectedCount() const {
    int n = 0;
    for (int i = 0; i < GetItemCount(); ++i) n += IsSelected(i);
    return n;
}

// Passing each result back in as start walks the list: with items 1 and 4 selected, LVNI_SELECTED
// gives 1 from -1, then 4, then -1. Other flag bits have no effect.
int CListCtrl::GetNextItem(int start, UINT flags) const {
    for (int i = start + 1; i < GetItemCount(); ++i)
        if (!(flags & LVNI_SELECTED) || IsSelected(i)) return i;
    return -1;
}
