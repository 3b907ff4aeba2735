#!/usr/bin/env python3
"""Fills translations/ruvo_de_DE.ts with the German texts below.

Run after `lupdate -no-obsolete -locations none src -ts translations/ruvo_de_DE.ts` has added
new source texts; a text without an entry here stays unfinished (shown in English)."""
import re
import sys
from pathlib import Path

GERMAN = {
    "Add directory": "Verzeichnis hinzufügen",
    "Add files": "Dateien hinzufügen",
    "Add playlist": "Wiedergabeliste hinzufügen",
    "Add to playlist": "Zur Wiedergabeliste hinzufügen",
    "Album": "Album",
    "Album properties": "Albumeigenschaften",
    "All files": "Alle Dateien",
    "Artist": "Interpret",
    "Can&apos;t find an album artwork!": "Kein Albumcover gefunden!",
    "Cant connect database": "Keine Verbindung zur Datenbank",
    "Change view mode": "Ansicht wechseln",
    "Click to scrobbling off (%1)": "Klicken, um das Scrobbeln auszuschalten (%1)",
    "Click to scrobbling on": "Klicken, um das Scrobbeln einzuschalten",
    "Close": "Schließen",
    "Continuous": "Fortlaufend",
    "Do you want to open website now?": "Möchten Sie die Webseite jetzt öffnen?",
    "Download album art": "Albumcover herunterladen",
    "Downloading...": "Wird heruntergeladen...",
    "Duration": "Dauer",
    "Elapsed time": "Verstrichene Zeit",
    "Error": "Fehler",
    "File": "Datei",
    "Find": "Suchen",
    "Hide all": "Alle ausblenden",
    "Library": "Bibliothek",
    "Loading files...": "Dateien werden geladen...",
    "Lyrics": "Liedtext",
    "Next": "Nächster",
    "No.": "Nr.",
    "Open directory...": "Verzeichnis öffnen...",
    "Open files...": "Dateien öffnen...",
    "Open playlist...": "Wiedergabeliste öffnen...",
    "Order": "Reihenfolge",
    "Pause": "Pause",
    "Play": "Abspielen",
    "Playback": "Wiedergabe",
    "Playlist": "Wiedergabeliste",
    "Please wait...": "Bitte warten...",
    "Previous": "Vorheriger",
    "Properties": "Eigenschaften",
    "Random": "Zufällig",
    "Refresh album covers": "Albumcover neu laden",
    "Remaining time": "Verbleibende Zeit",
    "Remove from library": "Aus der Bibliothek entfernen",
    "Remove from playlist": "Aus der Wiedergabeliste entfernen",
    "Ruvo will try to redirect you to Last.fm website now.\nYou should permit access for Ruvo, if you want to use Ruvo to send scrobbles.":
        "Ruvo leitet Sie jetzt zur Last.fm-Webseite weiter.\nErlauben Sie Ruvo dort den Zugriff, wenn Ruvo Ihre Scrobbles senden soll.",
    "Save playlist": "Wiedergabeliste speichern",
    "Save playlist...": "Wiedergabeliste speichern...",
    "Search library...": "Bibliothek durchsuchen...",
    "Searching...": "Suche läuft...",
    "Send to playlist": "An die Wiedergabeliste senden",
    "Show": "Anzeigen",
    "Sorry, nothing found.": "Leider nichts gefunden.",
    "Stop": "Stopp",
    "Title": "Titel",
    "Turn scrobbling on": "Scrobbeln einschalten",
    "View": "Ansicht",
}


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("&amp;apos;", "&apos;")


def main(path):
    ts = Path(path)
    content = ts.read_text(encoding="utf-8")

    def fill(match):
        source = match.group(1)
        plain = source.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
        german = GERMAN.get(plain) or GERMAN.get(source)
        if german is None:
            return match.group(0)
        return f"<source>{source}</source>{match.group(2)}<translation>{escape(german)}</translation>"

    content = re.sub(r"<source>(.*?)</source>(\s*(?:<comment>.*?</comment>\s*)?)<translation[^>]*>.*?</translation>",
                     fill, content, flags=re.S)
    ts.write_text(content, encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else str(Path(__file__).with_name("ruvo_de_DE.ts")))
