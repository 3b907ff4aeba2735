#pragma once

#include "common/database.h"
#include "engine/engine.h"
#include "testenvironment.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

// What every import test runs in: its own working directory and settings, the engine started on
// the null output, and the song database opened as the program opens it.
class importFixture
{
public:
    importFixture()
    {
        BASS_Init(-1, 44100, 0, nullptr, nullptr);
        opened = database::openDefault();
    }
    ~importFixture()
    {
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(QSqlDatabase::defaultConnection));
        BASS_Free();
    }

    QString path(const QString &name) const { return env.path(name); }

    // The sources of every song row, sorted.
    static QStringList sources()
    {
        QSqlQuery query(QStringLiteral("SELECT source FROM songs ORDER BY source"));
        QStringList list;
        while (query.next())
            list.append(query.value(0).toString());
        return list;
    }

    TestEnvironment env; // first: everything else lives in its directories
    bool opened = false;
};
