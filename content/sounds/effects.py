"""The game's sound effects, speech and report sounds, synthesised from parameters at 22,050 Hz
mono. Each entry of SOUNDS is a row of DATA/zvuky.dbf: its sound id, the file under Sound/ and
the function that makes it. Rows of one id are its variants, among which the
game picks one each time the id plays. The ids the program plays by number are fixed (1 a
building falling, 3 a blow, 4 a shot, 5 a death, 9 felling, 10 mining, 11 work on a target,
13 building work); the rest are named by the rows of person.csv (the speech) and reports.csv."""
import math

from synth import (bandpass, envelope, exp_decay, highpass, lowpass, mix_into, noise, normalise, resonator,
                   seeded, shaped, silence, tone)

RATE = 22050


def burst(name, seconds, low, high, decay):
    """Filtered noise with a struck decay."""
    rng = seeded(name)
    n = noise(seconds, RATE, rng)
    return shaped(bandpass(n, RATE, low, high), exp_decay(len(n), RATE, decay))


def metal(name, base, seconds=0.5, partials=(1.0, 2.76, 5.4, 8.93)):
    """A struck metal body: inharmonic partials that ring and fade, with a click."""
    out = burst(name, 0.02, 2000, 8000, 0.004)
    for i, ratio in enumerate(partials):
        ring = shaped(tone(base * ratio, seconds, RATE), exp_decay(int(seconds * RATE), RATE, seconds / (2 + i)))
        mix_into(out, ring, 0, 0.5 / (1 + i))
    return normalise(out, 0.85)


def thud(name, base, seconds=0.3, noise_level=0.6):
    """A blunt blow: a low falling tone and dull noise."""
    body = shaped(tone(base, seconds, RATE, ((1, 1.0), (2, 0.3)), sweep=0.5),
                  exp_decay(int(seconds * RATE), RATE, seconds / 4))
    mix_into(body, burst(name, seconds, 80, 900, seconds / 6), 0, noise_level)
    return normalise(body, 0.9)


def chop(name, base):
    """An axe in wood: a sharp crack and a hollow knock."""
    out = burst(name, 0.25, 600, 5000, 0.03)
    knock = resonator(burst(name + "k", 0.25, 100, 3000, 0.05), RATE, base, 8)
    mix_into(out, normalise(knock, 0.8), 0, 0.9)
    return normalise(out, 0.9)


def whoosh(name, seconds, low, high, rise=True):
    """Air torn by something flying: noise swelling through a band."""
    rng = seeded(name)
    n = noise(seconds, RATE, rng)
    curve = envelope(len(n), RATE, seconds * (0.7 if rise else 0.1), seconds * (0.3 if rise else 0.9))
    return normalise(shaped(bandpass(n, RATE, low, high), curve), 0.7)


def bow(name):
    """A bow string released: a plucked twang, then the arrow's hiss."""
    twang = shaped(tone(180, 0.3, RATE, ((1, 1.0), (2, 0.5), (3, 0.3)), sweep=0.9),
                   exp_decay(int(0.3 * RATE), RATE, 0.06))
    mix_into(twang, whoosh(name, 0.35, 1500, 6000, rise=False), int(0.03 * RATE), 0.6)
    return normalise(twang, 0.85)


def rumble(name, seconds, low, high, decay):
    return normalise(lowpass(burst(name, seconds, low, high, decay), RATE, high), 0.9)


def collapse(name):
    """A building falling: a deep rumble with beams cracking in it."""
    out = rumble(name, 1.6, 30, 400, 0.6)
    for k, at in enumerate((0.05, 0.3, 0.55, 0.9)):
        mix_into(out, chop(name + str(k), 180 + 60 * k), int(at * RATE), 0.5)
    return normalise(out, 0.9)


def hammer(name, strokes, gap, base):
    """Hammer strokes on wood and nails (building, work at a target)."""
    out = []
    for k in range(strokes):
        mix_into(out, metal(name + str(k), base * (1 + 0.04 * k), 0.18, (1.0, 2.3, 4.1)), int(k * gap * RATE), 0.5)
        mix_into(out, thud(name + "t" + str(k), 140, 0.12, 0.4), int(k * gap * RATE), 0.7)
    return normalise(out, 0.85)


def pick(name, base):
    """A pick on stone: a bright click and gravel."""
    out = metal(name, base, 0.25, (1.0, 3.1, 6.7))
    mix_into(out, burst(name + "g", 0.3, 1000, 7000, 0.08), int(0.02 * RATE), 0.5)
    return normalise(out, 0.85)


def chime(notes, step, seconds, harmonics=((1, 1.0), (2, 0.4), (3, 0.15)), decay=0.25):
    """Notes (frequencies) struck one after another, `step` seconds apart."""
    out = []
    for k, f in enumerate(notes):
        n = int(seconds * RATE)
        mix_into(out, shaped(tone(f, seconds, RATE, harmonics), exp_decay(n, RATE, decay)), int(k * step * RATE), 0.6)
    return normalise(out, 0.8)


def horn(notes, step, seconds, base_level=0.8):
    """A brass-like call: notes with many harmonics, swelling in and out."""
    out = []
    harmonics = tuple((h, 1.0 / h) for h in range(1, 9))
    for k, f in enumerate(notes):
        n = int(seconds * RATE)
        note = shaped(tone(f, seconds, RATE, harmonics, vibrato=0.006), envelope(n, RATE, 0.04, 0.1, 0.7, 0.08))
        mix_into(out, note, int(k * step * RATE), base_level)
    return normalise(out, 0.8)


def alarm(name):
    """A town under attack: a bell struck three times over a horn's warning."""
    out = horn([220.0, 294.0, 220.0, 294.0], 0.35, 0.4)
    for k in range(3):
        mix_into(out, metal(name + str(k), 620, 0.6), int(k * 0.45 * RATE), 0.8)
    return normalise(out, 0.9)


def spell_cast(name, base, rise):
    """A spell cast: a shimmering sweep of harmonics over a breath of noise."""
    n = int(0.9 * RATE)
    body = shaped(tone(base, 0.9, RATE, ((1, 1.0), (2, 0.5), (3, 0.35), (5, 0.2)), sweep=rise, vibrato=0.02,
                       vibrato_rate=9.0), envelope(n, RATE, 0.3, 0.6, 0.0))
    mix_into(body, whoosh(name, 0.9, base, base * 6), 0, 0.4)
    return normalise(body, 0.8)


def spell_impact(name, kind):
    if kind == "fire":
        out = rumble(name, 0.9, 60, 2500, 0.25)
        mix_into(out, burst(name + "c", 0.9, 2000, 9000, 0.12), 0, 0.5)
    elif kind == "ice":
        out = chime([1760.0, 2349.0, 2637.0, 3520.0], 0.05, 0.6, decay=0.15)
        mix_into(out, burst(name, 0.4, 3000, 9000, 0.05), 0, 0.4)
    elif kind == "lightning":
        out = burst(name, 0.08, 500, 9000, 0.02)
        mix_into(out, rumble(name + "r", 1.2, 30, 300, 0.5), int(0.05 * RATE), 0.9)
    else:  # healing light
        out = chime([523.0, 659.0, 784.0, 1047.0], 0.09, 0.7, decay=0.3)
    return normalise(out, 0.85)


def click(base, seconds=0.04):
    n = int(seconds * RATE)
    return normalise(shaped(tone(base, seconds, RATE, ((1, 1.0), (3, 0.3))), exp_decay(n, RATE, seconds / 5)), 0.6)


# ---- speech: short tonal phrases ----

# Vowel formants (F1, F2, F3) in Hz.
VOWELS = {"a": (730, 1090, 2440), "e": (530, 1840, 2480), "i": (300, 2200, 2950), "o": (570, 840, 2410),
          "u": (300, 870, 2240)}


def syllable(name, vowel, f0, seconds, contour, rough, consonant):
    """One syllable: a voiced vowel (harmonics of f0 weighted by the vowel's formants) whose pitch
    follows `contour` (its end over its start), after a breath or burst of consonant noise."""
    f1, f2, f3 = VOWELS[vowel]
    harmonics = []
    for h in range(1, 40):
        f = f0 * h
        if f > 4500:
            break
        w = (math.exp(-((f - f1) / 120.0) ** 2) + 0.7 * math.exp(-((f - f2) / 160.0) ** 2) +
             0.3 * math.exp(-((f - f3) / 220.0) ** 2) + 0.04 / h)
        # Harmonics far from every formant are too quiet to hear, and would cost most of the time.
        if w >= 0.02:
            harmonics.append((h, w))
    n = int(seconds * RATE)
    voiced = shaped(tone(f0, seconds, RATE, tuple(harmonics), sweep=contour, vibrato=0.012 + rough,
                         vibrato_rate=6.0 + 20.0 * rough), envelope(n, RATE, 0.02, 0.05, 0.8, seconds * 0.35))
    out = []
    if consonant:
        low, high = {"s": (3500, 8000), "t": (1500, 6000), "k": (800, 3000), "h": (400, 2500)}[consonant]
        length = 0.06 if consonant in "sh" else 0.025
        mix_into(out, burst(name, length, low, high, length / 2), 0, 0.35)
    mix_into(out, voiced, len(out) - int(0.01 * RATE) if out else 0, 1.0)
    return out


def phrase(name, voice, words):
    """A phrase: syllables (vowel, consonant, length, pitch step in semitones, contour) spoken by a
    voice (base pitch, roughness, speed)."""
    f0, rough, speed = voice
    out = []
    at = 0
    for k, (vowel, consonant, length, step, contour) in enumerate(words):
        s = syllable(name + str(k), vowel, f0 * 2 ** (step / 12.0), length / speed, contour, rough, consonant)
        mix_into(out, s, at, 1.0)
        at += int(len(s) * 0.85)
    return normalise(out, 0.8)


# The person types that speak: their voices (base pitch, roughness, speed) and the sound id their
# phrases start at; the loaded workers share the worker's voice, the designed soldiers (68, 78) the
# voice of their race's first soldier.
VOICES = {
    61: ("delnik1", (135.0, 0.0, 1.0), 100),
    63: ("bojovnik1", (110.0, 0.004, 1.1), 110),
    64: ("lucistnik1", (165.0, 0.0, 1.2), 120),
    71: ("delnik2", (120.0, 0.01, 0.95), 130),
    73: ("bojovnik2", (95.0, 0.02, 1.0), 140),
    74: ("vrhac2", (105.0, 0.015, 1.05), 150),
}
SHARED_VOICES = {62: 61, 72: 71, 68: 63, 78: 73}
# The soldiers' weapons (the sounds of their blows and shots): a sword, the bow, an axe, a thrown
# axe.
FIGHT = {63: 20, 64: 22, 68: 20, 73: 21, 74: 23, 78: 21}

# The kinds of speech, their offset from a voice's first id and the columns of person.csv that
# name them, with their phrases: each phrase a variant of the kind's sound id.
KINDS = [
    ("attack", 0, "SID_ATTACK", [[("a", "t", 0.14, 3, 1.0), ("a", "k", 0.22, 5, 0.8)],
                                  [("u", "h", 0.16, 0, 1.1), ("a", "", 0.26, 4, 0.75)]]),
    ("move", 1, "SID_MOVE", [[("a", "", 0.12, 0, 1.0), ("o", "t", 0.14, 2, 1.0), ("e", "", 0.2, -2, 0.9)],
                              [("i", "h", 0.14, 2, 1.0), ("u", "", 0.2, 0, 0.9)]]),
    ("work", 2, "SID_WORK", [[("a", "", 0.14, 0, 1.0), ("o", "k", 0.22, -3, 0.95)]]),
    ("ack", 3, "SID_ACK", [[("a", "", 0.16, 0, 1.15), ("o", "", 0.2, 4, 1.1)],
                            [("e", "h", 0.14, 0, 1.0), ("e", "", 0.18, 2, 1.12)]]),
    ("death", 4, "SID_SMRT", [[("a", "h", 0.55, 2, 0.55)]]),
    ("angry", 5, "SID_ANGRY", [[("e", "k", 0.1, 0, 1.0), ("e", "k", 0.1, 0, 1.0), ("o", "", 0.3, -4, 0.8)]]),
    ("create", 6, "SID_CREATE", [[("i", "s", 0.12, 4, 1.0), ("a", "", 0.14, 0, 1.0), ("o", "", 0.28, 7, 1.0)]]),
]


def speech_rows():
    """The zvuky rows of the speech and, per person type, the sound ids of its columns."""
    rows, columns = [], {}
    for person, (stem, voice, first) in sorted(VOICES.items()):
        columns[person] = {}
        for kind, offset, column, phrases in KINDS:
            if kind == "work" and person not in (61, 71):
                continue
            sound = first + offset
            columns[person][column] = sound
            for k, words in enumerate(phrases):
                file = f"{stem}_{kind}{k + 1 if k else ''}.wav"
                rows.append((sound, file, lambda f=file, vo=voice, w=words: phrase(f, vo, w)))
    for person, shared in SHARED_VOICES.items():
        columns[person] = dict(columns[shared])
    for person, sound in FIGHT.items():
        columns[person]["SID_FIGHT"] = sound
    return rows, columns


# The sounds of the table, by id: (id, file, maker). The sounds heard most often have variants,
# so that a fight or a worker does not repeat one sample. The table's sounds are 16-bit PCM: the
# game loads them all at its start to play from memory, which takes no compressed file.
SOUNDS = [
    (1, "zbourani1.wav", lambda: collapse("zbourani1")),
    (1, "zbourani2.wav", lambda: collapse("zbourani2")),
    (3, "uder_palice.wav", lambda: thud("uder_palice", 90)),
    (3, "uder_palice2.wav", lambda: thud("uder_palice2", 75, 0.35, 0.8)),
    (4, "vystrel1.wav", lambda: bow("vystrel1")),
    (4, "vystrel2.wav", lambda: bow("vystrel2")),
    (5, "smrt.wav", lambda: phrase("smrt", (115.0, 0.01, 1.0), [("a", "h", 0.6, 0, 0.5)])),
    (9, "kaceni1.wav", lambda: chop("kaceni1", 240)),
    (9, "kaceni2.wav", lambda: chop("kaceni2", 205)),
    (10, "tezba1.wav", lambda: pick("tezba1", 1500)),
    (10, "tezba2.wav", lambda: pick("tezba2", 1320)),
    (11, "prace.wav", lambda: hammer("prace", 2, 0.25, 1200)),
    (13, "stavba1.wav", lambda: hammer("stavba1", 3, 0.3, 1000)),
    (13, "stavba2.wav", lambda: hammer("stavba2", 2, 0.35, 880)),
    # The soldiers' own weapons (their rows' SID_FIGHT): a sword, an axe, the bow, a thrown axe.
    (20, "mec.wav", lambda: metal("mec", 990, 0.45)),
    (20, "mec2.wav", lambda: metal("mec2", 1120, 0.4)),
    (20, "mec3.wav", lambda: metal("mec3", 870, 0.5)),
    (21, "sekera.wav", lambda: chop("sekera", 330)),
    (21, "sekera2.wav", lambda: chop("sekera2", 290)),
    (22, "luk.wav", lambda: bow("luk")),
    (22, "luk2.wav", lambda: bow("luk2")),
    (23, "vrh.wav", lambda: whoosh("vrh", 0.4, 300, 2500)),
    (23, "vrh2.wav", lambda: whoosh("vrh2", 0.35, 400, 3000)),
    # Spells: each element's cast and impact.
    (30, "kouzlo_ohen.wav", lambda: spell_cast("kouzlo_ohen", 220, 2.0)),
    (31, "zasah_ohen.wav", lambda: spell_impact("zasah_ohen", "fire")),
    (32, "kouzlo_led.wav", lambda: spell_cast("kouzlo_led", 440, 1.5)),
    (33, "zasah_led.wav", lambda: spell_impact("zasah_led", "ice")),
    (34, "kouzlo_blesk.wav", lambda: spell_cast("kouzlo_blesk", 330, 3.0)),
    (35, "zasah_blesk.wav", lambda: spell_impact("zasah_blesk", "lightning")),
    (36, "kouzlo_leceni.wav", lambda: spell_cast("kouzlo_leceni", 523, 1.26)),
    (37, "zasah_leceni.wav", lambda: spell_impact("zasah_leceni", "heal")),
    # The interface.
    (40, "klik.wav", lambda: click(1800)),
    (41, "klik2.wav", lambda: click(1200, 0.06)),
    (42, "nelze.wav", lambda: chime([220.0, 185.0], 0.09, 0.2, decay=0.08)),
    # The reports.
    (50, "poplach.wav", lambda: alarm("poplach")),
    (51, "hotovo.wav", lambda: chime([523.0, 784.0], 0.12, 0.5)),
    (52, "stavba_hotova.wav", lambda: chime([392.0, 523.0, 659.0, 784.0], 0.1, 0.6)),
    (53, "malo_mista.wav", lambda: chime([330.0, 262.0], 0.18, 0.5)),
    (54, "limit.wav", lambda: chime([294.0, 294.0, 220.0], 0.15, 0.4)),
    (55, "dochazi.wav", lambda: chime([440.0, 349.0], 0.2, 0.5)),
    (56, "vytezeno.wav", lambda: chime([440.0, 349.0, 262.0], 0.2, 0.6)),
    (57, "vylepseni.wav", lambda: chime([523.0, 659.0, 784.0, 1047.0], 0.08, 0.6)),
    (58, "hrdina.wav", lambda: horn([330.0, 440.0], 0.25, 0.35)),
    (59, "delnik_napaden.wav", lambda: horn([262.0, 233.0], 0.25, 0.35)),
    (60, "varovani.wav", lambda: horn([392.0, 392.0, 392.0], 0.2, 0.18)),
    (61, "znicena.wav", lambda: horn([196.0, 165.0, 131.0], 0.3, 0.4)),
]



def spell_sound(name, base, rise, kind):
    """A spell's own cast sound (its row's SID_MALE and SID_FEMALE): the cast's sweep with the
    element's impact after it."""
    out = spell_cast(name, base, rise)
    mix_into(out, spell_impact(name + "z", kind), int(0.45 * RATE), 0.6)
    return normalise(out, 0.85)


# The spells' cast sounds, row 900 + the spell's id: (spell, file stem, base pitch, sweep, impact).
SPELL_SOUNDS = [
    (1, "leceni", 523, 1.26, "heal"),
    (2, "slabost", 196, 0.6, "fire"),
    (4, "kroupy", 440, 1.5, "ice"),
    (5, "duch", 262, 1.8, "heal"),
    (8, "vir", 294, 2.5, "lightning"),
    (9, "blesk", 330, 3.0, "lightning"),
    (12, "sila", 220, 1.4, "heal"),
    (19, "ohen", 220, 2.0, "fire"),
    (22, "dest", 392, 0.8, "ice"),
    (29, "premena", 175, 2.2, "fire"),
    (30, "navrat", 350, 0.45, "heal"),
    (31, "svetlo", 659, 1.5, "heal"),
    (39, "obraceni", 247, 1.7, "lightning"),
]
SOUNDS += [(900 + spell, f"kouzla/{stem}.wav", lambda s=stem, b=base, r=rise, k=kind: spell_sound(s, b, r, k))
           for spell, stem, base, rise, kind in SPELL_SOUNDS]

# The buildings' own sounds (building.csv's WAV_FILE), heard when a building is selected: the
# race 1 buildings' in IMA ADPCM, the race 2 buildings' in MS ADPCM. A building's sound is loaded
# to play when it is asked for, which converts compressed files; the game never places it on the
# map, where a sound plays copies of itself, which a compressed file cannot give.
# (building id, file under Sound/, coding, maker).
BUILDING_SOUNDS = [
    (21, "radnice1.wav", "ima", lambda: horn([392.0, 523.0, 659.0], 0.16, 0.3)),
    (22, "obydli1.wav", "ima", lambda: chime([659.0, 523.0], 0.14, 0.45)),
    (23, "kasarna1.wav", "ima", lambda: hammer("kasarna1", 2, 0.18, 900)),
    (43, "dul1.wav", "ima", lambda: pick("dul1", 1250)),
    (25, "radnice2.wav", "ms", lambda: horn([196.0, 262.0, 196.0], 0.2, 0.35)),
    (26, "obydli2.wav", "ms", lambda: chime([440.0, 330.0], 0.16, 0.5)),
    (27, "kasarna2.wav", "ms", lambda: thud("kasarna2", 70, 0.4, 0.9)),
    (53, "dul2.wav", "ms", lambda: pick("dul2", 1050)),
]

# Sounds the scripts play by file name (PlaySound), loaded when first played, which converts
# compressed files: these are IMA and MS ADPCM, so that the conversion runs in a match.
# (file under Sound/, coding, maker).
SCRIPT_SOUNDS = [
    ("vitezstvi.wav", "ima", lambda: horn([262.0, 330.0, 392.0, 523.0], 0.22, 0.5)),
    ("porazka.wav", "ms", lambda: horn([262.0, 247.0, 220.0, 196.0], 0.3, 0.55)),
]
