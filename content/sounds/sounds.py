#!/usr/bin/env python3
"""Makes the pack's sounds: the effects, speech and report sounds under Sound/ (16-bit PCM WAV;
the buildings' sounds and the two that scripts play by name in IMA and MS ADPCM), the music under music/ and the intro's
sound tracks under intro/ (Ogg Vorbis by oggenc), and the tables that name them.

  sounds.py TREE TABLES SOURCES

TREE receives the files; TABLES receives zvuky.csv (a row for every table sound), person.csv (the
rows of SOURCES/person.csv with their speech columns filled in) and building.csv (the rows of
SOURCES/building.csv with their sounds)."""
import csv
import io
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import effects  # noqa: E402
import music  # noqa: E402
from synth import wav_ima_adpcm, wav_ms_adpcm, wav_pcm  # noqa: E402

# The intro's sound tracks: (name, the sequencer's track). Each lasts as long as its video.
INTRO_TRACKS = [
    ("logo_qarvel", music.Track("logo_qarvel", 201, 60, music.MAJOR, 120, [0, 4], [(1, ("pad", "arp"))])),
    ("presents", music.Track("presents", 202, 57, music.MINOR, 120, [0, 5], [(1, ("pad", "lead"))])),
    ("logo_vistral", music.Track("logo_vistral", 203, 62, music.DORIAN, 120, [0, 3], [(1, ("pad", "drums"))])),
    ("intro", music.Track("intro", 204, 57, music.MINOR, 120, [0, 5, 3, 4],
                          [(1, ("pad",)), (1, ("pad", "bass", "lead")), (1, ("pad", "bass", "lead", "drums"))])),
]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def header(source):
    with open(source, encoding="utf-8") as f:
        return f.readline().rstrip("\n")


def filled(source, out, values):
    """The table's source with the fields given filled in: values maps a row's ID to the
    columns' new values."""
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    columns = [c.split(":")[0] for c in lines[0].split(",")]
    rows = [lines[0]]
    for line in lines[1:]:
        if not line:
            continue
        fields = next(csv.reader([line]))
        for column, value in values.get(int(fields[0]), {}).items():
            fields[columns.index(column)] = str(value)
        buffer = io.StringIO()
        csv.writer(buffer, lineterminator="").writerow(fields)
        rows.append(buffer.getvalue())
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")


def main():
    tree, tables, sources = sys.argv[1:4]
    os.makedirs(tables, exist_ok=True)
    speech, person_sounds = effects.speech_rows()
    rows = []
    for sound, file, make in effects.SOUNDS + speech:
        write(os.path.join(tree, "Sound", file), wav_pcm(make(), effects.RATE))
        rows.append((sound, file))
    writers = {"ima": wav_ima_adpcm, "ms": wav_ms_adpcm}
    for file, kind, make in effects.SCRIPT_SOUNDS:
        write(os.path.join(tree, "Sound", file), writers[kind](make(), effects.RATE))

    # The sound table: every table sound, the variants of one id one after another in the order
    # they are listed.
    zvuky = header(os.path.join(sources, "zvuky.csv"))
    rows.sort(key=lambda row: row[0])
    with open(os.path.join(tables, "zvuky.csv"), "w", encoding="utf-8") as f:
        f.write("\n".join([zvuky] + [f"{sound},{file}" for sound, file in rows]) + "\n")

    # The person rows with the sound ids of their speech, the building rows with their sounds.
    filled(os.path.join(sources, "person.csv"), os.path.join(tables, "person.csv"), person_sounds)
    buildings = {}
    for building, file, kind, make in effects.BUILDING_SOUNDS:
        write(os.path.join(tree, "Sound", file), writers[kind](make(), effects.RATE))
        buildings[building] = {"WAV_FILE": file}
    filled(os.path.join(sources, "building.csv"), os.path.join(tables, "building.csv"), buildings)

    music.make_music(tree)
    for serial, (name, track) in enumerate(INTRO_TRACKS, start=100):
        music.encode(music.render(track), os.path.join(tree, "intro", name + ".ogg"), serial)


if __name__ == "__main__":
    main()
