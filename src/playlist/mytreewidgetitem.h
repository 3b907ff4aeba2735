#pragma once

#include <QTreeWidgetItem>

// A playlist row. Its only addition is the order of the "No." column, which compares track
// numbers as numbers ("9" before "10").
class MyTreeWidgetItem : public QTreeWidgetItem
{
public:
    MyTreeWidgetItem();

    bool operator<(const QTreeWidgetItem &other) const override;
};
