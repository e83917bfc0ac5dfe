/*
 * Sets up the list that the chooser's lists build on, and draws its entries through a delegate of
 * its own. The delegate takes the fixed height from the properties and the indentation from the
 * number each entry stores under LevelRole. An entry without that number is drawn at level 0.
 */
#include "TChooserList.h"

#include "ControlProps.h"

#include <QKeyEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int IndentStep = 8; // pixels per level

// Fixed item height, indentation by level and no focus rectangle around the current item.
class ChooserItemDelegate : public QStyledItemDelegate
{
public:
    ChooserItemDelegate(QObject* parent, int itemHeight)
        : QStyledItemDelegate(parent), m_itemHeight(itemHeight)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A height of zero or less keeps the height the base class works out.
        if (m_itemHeight > 0)
            size.setHeight(m_itemHeight);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;
        // Deep paths keep at least half the width for their names.
        const int indent = std::min(index.data(TChooserList::LevelRole).toInt() * IndentStep,
                                    opt.rect.width() / 2);
        // Only the left edge moves, so the entry gets narrower. In a row 100 pixels wide, level 3
        // moves it by 24 pixels, and level 10 by 50 instead of 80.
        opt.rect.setLeft(opt.rect.left() + indent);
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    int m_itemHeight = 0;
};

} // namespace

TChooserList::TChooserList(QWidget* parent, const TChooserProps& props) : QListWidget(parent)
{
    ApplyChooserLook(this, props);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view may then measure one entry and use its size for the others, so entries must not
    // differ in height.
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    setItemDelegate(new ChooserItemDelegate(this, props.itemHeight));
    PlaceControl(this, props.name, props.left, props.top, props.width, props.height);
}

void TChooserList::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the window's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    QListWidget::keyPressEvent(event);
}
