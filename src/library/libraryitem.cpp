/*
 * Serves the list view's icon, tool tip and alignment requests from the name, alignment and icon
 * source each item keeps, and leaves every other role to the base item.
 */
#include "library/libraryitem.h"

#include "library/library.h"

libraryItem::libraryItem(const QString &name, Qt::Alignment alignment, const QIcon &icon)
    : QListWidgetItem(name, nullptr, UserType)
    , alignment(alignment)
    , icon(icon)
{}

libraryItem::libraryItem(const QString &name, Qt::Alignment alignment, const library *covers, const QString &coverDir)
    : QListWidgetItem(name, nullptr, UserType)
    , alignment(alignment)
    , covers(covers)
    , coverDir(coverDir)
{}

QVariant libraryItem::data(int role) const
{
    switch (role) {
    case Qt::DecorationRole:
        // Looked up at each request, so an album shows whatever cover the panel holds by then.
        return covers ? covers->coverIconOf(coverDir) : icon;
    case Qt::ToolTipRole:
        return QListWidgetItem::data(Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        return int(alignment);
    default:
        return QListWidgetItem::data(role);
    }
}
