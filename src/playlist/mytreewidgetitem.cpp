/*
 * Orders playlist rows by the tree's current sort column: the number column compares as integers,
 * and every other column compares as plain text.
 */
#include "playlist/mytreewidgetitem.h"

#include <QTreeWidget>

namespace {

constexpr int numberColumn = 1;

} // namespace

MyTreeWidgetItem::MyTreeWidgetItem()
    : QTreeWidgetItem(QTreeWidgetItem::Type)
{}

bool MyTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    // A row that is not in a tree compares by column 0.
    const int column = tree ? tree->sortColumn() : 0;
    // Text that is not a whole number reads as 0 here, so "" and "x" sort together with "0".
    if (column == numberColumn)
        return text(column).toInt(nullptr, 10) < other.text(column).toInt(nullptr, 10);
    return text(column) < other.text(column);
}
