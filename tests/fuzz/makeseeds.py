#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<target>/ (run again to regenerate).

The seeds are small, valid or nearly valid inputs of each reader, so that the fuzzer starts from
the interesting shapes: playlists with every kind of line, formats with every item, and cover
caches written byte by byte after the file's layout (count, UTF-16BE keys, marker + PNG)."""

import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def png(width, height, rgb=(200, 40, 40)):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def qstring(text):
    raw = text.encode("utf-16-be")
    return struct.pack(">I", len(raw)) + raw


def cache(entries):
    out = struct.pack(">I", len(entries))
    for key, image in entries:
        out += qstring(key)
        out += struct.pack(">i", 0) if image is None else struct.pack(">i", 1) + image
    return out


# M3U playlists.
put("fuzz_m3ureader", "extended", "#EXTM3U\n#EXTINF:123,Artist - Title\nsong.mp3\n\n/music/a b/song.ogg\n")
put("fuzz_m3ureader", "crlf-bom", b"\xef\xbb\xbf#EXTM3U\r\nsub/dir/song.flac\r\n../up.mp3  \r\n")
put("fuzz_m3ureader", "urls", "file:///music/x%20y.mp3\nfile://host/share/z.mp3\nhttp://radio/stream\n")
put("fuzz_m3ureader", "latin1", b"caf\xe9.mp3\n/abs/\xc3\xa9t\xc3\xa9.mp3\n")
put("fuzz_m3ureader", "duplicates", "a.mp3\na.mp3\n./a.mp3\n#comment\n")

# Tag formats, as the import and the dialogs use them, and odd ones.
put("fuzz_tagformat", "import", "%UTF8(%IFV1(%TRCK,%TRCK)|%ARTI|%TITL|%ALBM|%DISC|%AART)")
put("fuzz_tagformat", "ifv2", "%IFV2(%TITL,%TITL,no title) - %IFV2(%ARTI,%ARTI,?)")
put("fuzz_tagformat", "escapes", "100%% %( %) %, (a,b) %XYZ %")
put("fuzz_tagformat", "nested", "%IFV1(%IFV2(%ALBM,%UTF8(%ALBM),%DISC),[%IFV1(%TRCK,%TRCK)])")
put("fuzz_tagformat", "unterminated", "%IFV2(%ARTI,%TITL")

# Lyric service answers.
lyric = ('<?xml version="1.0" encoding="utf-8"?>\n<GetLyricResult xmlns="http://api.chartlyrics.com/">'
         '<TrackId>0</TrackId><LyricSong>{song}</LyricSong><LyricArtist>{artist}</LyricArtist>'
         '<Lyric>{lyric}</Lyric></GetLyricResult>')
put("fuzz_lyricsanswer", "answer", lyric.format(song="Let It Be", artist="The Beatles", lyric="When I find myself"))
put("fuzz_lyricsanswer", "hostile-names", lyric.format(song="a/b", artist="../../x", lyric="words"))
put("fuzz_lyricsanswer", "entities", '<!DOCTYPE r [<!ENTITY e "..&#47;">]>' + lyric.format(song="&e;", artist="&#0;.", lyric="&amp;"))
put("fuzz_lyricsanswer", "nothing", lyric.format(song="", artist="", lyric=""))

# Last.fm answers: the first byte chooses the method (0 token, 1 session, 2 album info, 3 other).
put("fuzz_lastfmanswer", "token", b"\x00" + b'<?xml version="1.0"?><lfm status="ok"><token>abc</token></lfm>')
put("fuzz_lastfmanswer", "token-error", b"\x00" + b'<lfm status="failed"><error code="8">Operation failed</error></lfm>')
put("fuzz_lastfmanswer", "session", b"\x01" + b'<lfm status="ok"><session><name>joe</name><key>k</key></session></lfm>')
put("fuzz_lastfmanswer", "album", b"\x02" + b'<lfm status="ok"><album><image size="small">http://i/s.png</image>'
    b'<image size="extralarge">http://i/xl.png</image></album></lfm>')
put("fuzz_lastfmanswer", "other", b"\x03" + b'<lfm status="ok"><token>t</token><key>k</key></lfm>')

# Cover caches.
put("fuzz_covercache", "two-albums", cache([("/music/Artist/Album", png(4, 3)), ("/music/Other", png(1, 1, (0, 0, 255)))]))
put("fuzz_covercache", "null-image", cache([("/music/none", None)]))
put("fuzz_covercache", "unicode-key", cache([("/music/Bj\u00f6rk/\u65e5\u672c", png(2, 2))]))
put("fuzz_covercache", "empty", cache([]))
put("fuzz_covercache", "truncated", cache([("/music/a", png(4, 4))])[:-9])
