#pragma once

#include <QIcon>
#include <QListWidgetItem>
#include <QString>

class library;

// One artist or album of the library list. An ordinary item stores its icon, tool tip and
// alignment as separate values, and making, storing and freeing those for 20,000 albums was a
// third of a refresh. This one keeps its name, its alignment and where its icon comes from, and
// answers when the view asks, which it does only for the items on screen. An album's icon is the
// cover the panel holds for the album's directory at that moment.
class libraryItem : public QListWidgetItem
{
public:
    // An artist: a fixed icon.
    libraryItem(const QString &name, Qt::Alignment alignment, const QIcon &icon);
    // An album: the cover of coverDir, as the panel has it when the item is shown.
    libraryItem(const QString &name, Qt::Alignment alignment, const library *covers, const QString &coverDir);

    QVariant data(int role) const override;
    // The directory whose cover an album shows; empty for an artist.
    QString coverDirectory() const { return coverDir; }

private:
    Qt::Alignment alignment;
    QIcon icon;
    const library *covers = nullptr;
    QString coverDir;
};
