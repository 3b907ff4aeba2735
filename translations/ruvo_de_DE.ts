<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>albumProp</name>
    <message>
        <source>Album properties</source>
        <translation>Albumeigenschaften</translation>
    </message>
    <message>
        <source>Download album art</source>
        <translation>Albumcover herunterladen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
    <message>
        <source>Can&apos;t find an album artwork!</source>
        <translation>Kein Albumcover gefunden!</translation>
    </message>
</context>
<context>
    <name>filesLoader</name>
    <message>
        <source>Loading files...</source>
        <translation>Dateien werden geladen...</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Open files...</source>
        <translation>Dateien öffnen...</translation>
    </message>
    <message>
        <source>Open directory...</source>
        <translation>Verzeichnis öffnen...</translation>
    </message>
    <message>
        <source>Open playlist...</source>
        <translation>Wiedergabeliste öffnen...</translation>
    </message>
</context>
<context>
    <name>lastfmWidget</name>
    <message>
        <source>Turn scrobbling on</source>
        <translation>Scrobbeln einschalten</translation>
    </message>
    <message>
        <source>Ruvo will try to redirect you to Last.fm website now.
You should permit access for Ruvo, if you want to use Ruvo to send scrobbles.</source>
        <translation>Ruvo leitet Sie jetzt zur Last.fm-Webseite weiter.
Erlauben Sie Ruvo dort den Zugriff, wenn Ruvo Ihre Scrobbles senden soll.</translation>
    </message>
    <message>
        <source>Do you want to open website now?</source>
        <translation>Möchten Sie die Webseite jetzt öffnen?</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Click to scrobbling off (%1)</source>
        <translation>Klicken, um das Scrobbeln auszuschalten (%1)</translation>
    </message>
    <message>
        <source>Click to scrobbling on</source>
        <translation>Klicken, um das Scrobbeln einzuschalten</translation>
    </message>
</context>
<context>
    <name>library</name>
    <message>
        <source>Artist</source>
        <translation>Interpret</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Change view mode</source>
        <translation>Ansicht wechseln</translation>
    </message>
    <message>
        <source>Search library...</source>
        <translation>Bibliothek durchsuchen...</translation>
    </message>
    <message>
        <source>Send to playlist</source>
        <translation>An die Wiedergabeliste senden</translation>
    </message>
    <message>
        <source>Add to playlist</source>
        <translation>Zur Wiedergabeliste hinzufügen</translation>
    </message>
    <message>
        <source>Refresh album covers</source>
        <translation>Albumcover neu laden</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Remove from library</source>
        <translation>Aus der Bibliothek entfernen</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
</context>
<context>
    <name>lyrics</name>
    <message>
        <source>Searching...</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>Sorry, nothing found.</source>
        <translation>Leider nichts gefunden.</translation>
    </message>
</context>
<context>
    <name>mediaSeeker</name>
    <message>
        <source>Elapsed time</source>
        <translation>Verstrichene Zeit</translation>
    </message>
    <message>
        <source>Remaining time</source>
        <translation>Verbleibende Zeit</translation>
    </message>
</context>
<context>
    <name>playlist</name>
    <message>
        <source>No.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Interpret</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Remove from library</source>
        <translation>Aus der Bibliothek entfernen</translation>
    </message>
    <message>
        <source>Remove from playlist</source>
        <translation>Aus der Wiedergabeliste entfernen</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Save playlist...</source>
        <translation>Wiedergabeliste speichern...</translation>
    </message>
</context>
<context>
    <name>ruvoMain</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cant connect database</source>
        <translation>Keine Verbindung zur Datenbank</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Add directory</source>
        <translation>Verzeichnis hinzufügen</translation>
    </message>
    <message>
        <source>Add playlist</source>
        <translation>Wiedergabeliste hinzufügen</translation>
    </message>
    <message>
        <source>Save playlist</source>
        <translation>Wiedergabeliste speichern</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Nächster</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Vorheriger</translation>
    </message>
    <message>
        <source>Random</source>
        <translation>Zufällig</translation>
    </message>
    <message>
        <source>Continuous</source>
        <translation>Fortlaufend</translation>
    </message>
    <message>
        <source>Playlist</source>
        <comment>View</comment>
        <translation>Wiedergabeliste</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message>
        <source>Lyrics</source>
        <translation>Liedtext</translation>
    </message>
    <message>
        <source>Hide all</source>
        <translation>Alle ausblenden</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Reihenfolge</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
</context>
</TS>
