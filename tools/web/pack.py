#!/usr/bin/env python3
"""The game folder in two packs for the page:  pack.py GAME_DIR OUT_DIR

hoverkin-menu.pack holds everything the game reads before and in a match but
the music; hoverkin-music.pack holds the music, which the page loads once the
menu is on screen. Each pack, NAME and NAME.gz (gzip, what the page fetches):

    "HKPK", the index's length (4 bytes, little-endian), the index (JSON:
    [[path, size], ...], paths relative to the game folder, with /), then
    the files' bytes in the index's order.

The files keep their bytes: the pictures decode to the desktop's pixels.
"""
import gzip
import json
import os
import struct
import sys

MUSIC = ('Music/',)
KEEP_OUT = ('.content-stamp',)


def files_of(game):
    out = []
    for folder, dirs, names in os.walk(game):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(KEEP_OUT):
                continue
            path = os.path.join(folder, name)
            out.append(os.path.relpath(path, game).replace(os.sep, '/'))
    return out


def write_pack(game, paths, out):
    index = [[p, os.path.getsize(os.path.join(game, p))] for p in paths]
    head = json.dumps(index, ensure_ascii=False, separators=(',', ':')).encode('utf-8')
    body = bytearray(b'HKPK' + struct.pack('<I', len(head)) + head)
    for p, _ in index:
        with open(os.path.join(game, p), 'rb') as f:
            body += f.read()
    with open(out, 'wb') as f:
        f.write(body)
    # mtime 0: the same game gives the same bytes, and the same version.
    with open(out + '.gz', 'wb') as raw, gzip.GzipFile(fileobj=raw, mode='wb', compresslevel=9, mtime=0) as z:
        z.write(body)


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: pack.py GAME_DIR OUT_DIR')
    game, out = sys.argv[1], sys.argv[2]
    paths = files_of(game)
    # The track list stays with the menu: the game reads it as the menu opens.
    music = [p for p in paths if p.startswith(MUSIC) and p.lower().endswith('.mp3')]
    menu = [p for p in paths if p not in music]
    write_pack(game, menu, os.path.join(out, 'hoverkin-menu.pack'))
    write_pack(game, music, os.path.join(out, 'hoverkin-music.pack'))


if __name__ == '__main__':
    main()
