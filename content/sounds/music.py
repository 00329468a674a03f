"""A small sequencer of our own for the music: a chord progression played by a pad and a bass, a
melody walked over the key's scale from a fixed seed, and a percussion pattern, arranged in
sections that add and drop the parts. A track is rendered at 44,100 Hz stereo (the rate the
music buffers play) and encoded to Ogg Vorbis by oggenc with a fixed serial number, so the same
track gives the same bytes on every run.

Speed: a note is synthesised once per instrument, pitch and length and then copied; a bar is
mixed once per distinct content and reused wherever it recurs."""
import math
import operator
import os
import random
import subprocess
import tempfile
from array import array
from itertools import accumulate, repeat

from synth import bandpass, highpass, interleave, noise, seeded, to_pcm16

# Tracks are rendered at half the rate the music buffers play (44,100 Hz) and doubled by
# interpolation when they are encoded: the parts hold little above 10 kHz.
RATE = 22050
OUT_RATE = 44100

# Scales as semitone steps from the key's root.
MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
DORIAN = [0, 2, 3, 5, 7, 9, 10]


def midi_freq(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


class Instruments:
    """The sounds the sequencer plays, each note rendered once."""

    def __init__(self, seed):
        self.cache = {}
        self.rng = random.Random(seed)

    def note(self, kind, pitch, length):
        key = (kind, pitch, length)
        if key not in self.cache:
            self.cache[key] = getattr(self, "_" + kind)(pitch, length)
        return self.cache[key]

    tables = {}

    @classmethod
    def _additive(cls, freq, n, harmonics, attack, decay, release=0.05, vibrato=0.0):
        """A note read from a one-period table of its harmonics, shaped by an attack, a decay and
        a release (no decay: a held tone); `vibrato` bends the pitch by that many hundredths of a semitone."""
        size = 4096
        if harmonics not in cls.tables:
            cls.tables[harmonics] = [sum(w * math.sin(2 * math.pi * h * k / size) for h, w in harmonics)
                                     for k in range(size)]
        table = cls.tables[harmonics]
        step = freq * size / RATE
        if vibrato:
            # Five bends a second, from one period of the bend repeated.
            depth = step * (2 ** (vibrato / 1200.0) - 1.0)
            cycle = RATE // 5
            if cycle not in cls.tables:
                cls.tables[cycle] = [math.sin(2 * math.pi * i / cycle) for i in range(cycle)]
            bend = (cls.tables[cycle] * (n // cycle + 1))[:n]
            phases = accumulate(map(operator.add, repeat(step), map(operator.mul, bend, repeat(depth))))
        else:
            phases = map(operator.mul, range(n), repeat(step))
        if decay is None:
            # A held tone: a whole number of periods, as near as a sample count allows, repeated.
            period = RATE / freq
            cycles = min(range(1, 60), key=lambda c: abs(c * period - round(c * period)))
            length = max(1, round(cycles * period))
            chunk = [table[int(step * i * (cycles * period / length)) & 4095] for i in range(length)]
            out = (chunk * (n // length + 1))[:n]
        else:
            level = accumulate(repeat(math.exp(-1.0 / max(1.0, decay * RATE)), n - 1), operator.mul, initial=1.0)
            # Chained iterators: the table index and the level of each sample.
            index = map(operator.and_, map(int, phases), repeat(4095))
            out = list(map(operator.mul, map(table.__getitem__, index), level))
        a = min(n, max(1, int(attack * RATE)))
        r = min(n, max(1, int(release * RATE)))
        out[:a] = [v * i / a for i, v in enumerate(out[:a])]
        out[n - r:] = [v * (r - i) / r for i, v in enumerate(out[n - r:])]
        return out

    def _pad(self, pitch, length):
        return self._additive(midi_freq(pitch), length, ((1, 0.6), (2, 0.25), (3, 0.12), (4, 0.06)), 0.25, None,
                              0.3)

    def _bass(self, pitch, length):
        return self._additive(midi_freq(pitch), length, ((1, 1.0), (2, 0.35), (3, 0.1)), 0.01, 0.6, 0.05)

    def _lead(self, pitch, length):
        return self._additive(midi_freq(pitch), length, ((1, 1.0), (2, 0.45), (3, 0.3), (4, 0.12), (5, 0.08)),
                              0.01, 0.5, 0.06, vibrato=12.0)

    def _pluck(self, pitch, length):
        return self._additive(midi_freq(pitch), length, ((1, 1.0), (2, 0.6), (3, 0.35), (5, 0.15)), 0.003, 0.18,
                              0.02)

    def _kick(self, pitch, length):
        n = min(length, int(0.25 * RATE))
        out, phase, f = [0.0] * n, 0.0, 150.0
        for i in range(n):
            phase += 2 * math.pi * f / RATE
            f = 45.0 + (f - 45.0) * 0.9993
            out[i] = math.sin(phase) * math.exp(-i / (0.08 * RATE))
        return out

    def _snare(self, pitch, length):
        n = min(length, int(0.2 * RATE))
        rng = seeded("snare")
        hiss = bandpass(noise(n / RATE, RATE, rng), RATE, 900, 7000)
        return [h * 0.8 * math.exp(-i / (0.05 * RATE)) + 0.4 * math.sin(2 * math.pi * 190 * i / RATE) *
                math.exp(-i / (0.03 * RATE)) for i, h in enumerate(hiss)]

    def _hat(self, pitch, length):
        n = min(length, int(0.06 * RATE))
        rng = seeded("hat")
        hiss = highpass(noise(n / RATE, RATE, rng), RATE, 6000)
        return [h * math.exp(-i / (0.012 * RATE)) for i, h in enumerate(hiss)]

    def _drum(self, pitch, length):
        """A low hand drum, tuned."""
        n = min(length, int(0.4 * RATE))
        f0 = midi_freq(pitch)
        return [math.sin(2 * math.pi * f0 * i / RATE * (1 + 0.3 * math.exp(-i / (0.02 * RATE)))) *
                math.exp(-i / (0.12 * RATE)) for i in range(n)]


class Track:
    """A track's description: key, scale, tempo, progression (scale degrees), instruments and
    sections (each a number of bars and the parts that play in it)."""

    def __init__(self, name, seed, root, scale, bpm, progression, sections, lead="lead", groove="march",
                 meter=4):
        self.name, self.seed, self.root, self.scale, self.bpm = name, seed, root, scale, bpm
        self.progression, self.sections, self.lead, self.groove, self.meter = (progression, sections, lead, groove,
                                                                              meter)

    def degree(self, d, octave=0):
        """The midi note of a scale degree (0 based, may pass the octave)."""
        o, i = divmod(d, len(self.scale))
        return self.root + 12 * (o + octave) + self.scale[i]


GROOVES = {
    # Per eighth of a bar of four beats: the percussion hits.
    "march": [("kick", "hat"), ("hat",), ("snare", "hat"), ("hat",), ("kick", "hat"), ("kick",), ("snare", "hat"),
              ("hat",)],
    "war": [("kick", "drum"), ("drum",), ("kick", "snare"), ("drum",), ("kick", "drum"), ("kick", "drum"),
            ("snare",), ("drum", "hat")],
    "calm": [("kick",), (), ("hat",), (), ("kick",), ("hat",), ("hat",), ()],
    "dance": [("kick", "hat"), ("hat",), ("hat",), ("snare", "hat"), ("kick", "hat"), ("hat",), ("snare", "hat"),
              ("hat",)],
}


def melody_phrases(track, rng, count, length):
    """`count` phrases of `length` bars, each bar a list of (start eighth, eighths, scale degree);
    a random walk over the scale that leans toward the chord's tones."""
    phrases = []
    for _ in range(count):
        phrase = []
        d = rng.choice([2, 4, 7])
        for bar in range(length):
            chord = track.progression[bar % len(track.progression)]
            notes, at = [], 0
            eighths = 2 * track.meter
            while at < eighths:
                span = rng.choice([1, 2, 2, 2, 3, 4])
                span = min(span, eighths - at)
                d += rng.choice([-2, -1, -1, 0, 1, 1, 2])
                if rng.random() < 0.35:
                    d = chord + rng.choice([0, 2, 4]) + 7 * (d // 7)
                d = max(0, min(11, d))
                if rng.random() < 0.12 and at > 0:
                    at += span
                    continue
                notes.append((at, span, d))
                at += span
            phrase.append(notes)
        phrases.append(phrase)
    return phrases


def render(track):
    """The track as 16-bit mono samples. Every note ends within its bar, so a bar is mixed once
    for each distinct content and the track is its bars one after another."""
    rng = random.Random(track.seed)
    inst = Instruments(track.seed)
    eighth = int(RATE * 60.0 / track.bpm / 2)
    bar_len = eighth * 2 * track.meter
    phrases = melody_phrases(track, rng, 2, len(track.progression))
    layers, bars = {}, {}

    def put(buffer, samples, at, gain):
        end = min(at + len(samples), bar_len)
        buffer[at:end] = map(operator.add, buffer[at:end], map(operator.mul, samples[:end - at], repeat(gain)))

    def layer(part, chord, index, phrase_no):
        key = (part, chord, index if part == LEAD else 0, phrase_no if part == LEAD else 0)
        if key in layers:
            return layers[key]
        out = [0.0] * bar_len
        if part == PAD:
            for tone in (0, 2, 4):
                put(out, inst.note("pad", track.degree(chord + tone, 0), bar_len), 0, 0.17)
        elif part == BASS:
            for beat in range(track.meter):
                d = chord if beat % 2 == 0 else chord + 4
                put(out, inst.note("bass", track.degree(d, -1), eighth * 2 - eighth // 4), beat * 2 * eighth, 0.3)
        elif part == ARP:
            for e in range(2 * track.meter):
                d = chord + (0, 2, 4, 7, 4, 2, 0, 2)[e % 8]
                put(out, inst.note("pluck", track.degree(d, 1), eighth), e * eighth, 0.11)
        elif part == LEAD:
            for at, span, d in phrases[phrase_no][index]:
                put(out, inst.note(track.lead, track.degree(d, 1), span * eighth), at * eighth, 0.2)
        elif part == DRUMS:
            groove = GROOVES[track.groove]
            for e in range(2 * track.meter):
                for hit in groove[e % len(groove)]:
                    pitch = track.degree(chord, -1) if hit == "drum" else 0
                    gain = {"kick": 0.45, "snare": 0.24, "hat": 0.07, "drum": 0.26}[hit]
                    put(out, inst.note(hit, pitch, eighth * 2), e * eighth, gain)
        layers[key] = out
        return out

    def bar(index, parts, phrase_no):
        key = (index, parts, phrase_no)
        if key not in bars:
            chord = track.progression[index]
            mixed = list(map(sum, zip(*(layer(part, chord, index, phrase_no) for part in parts))))
            # Scaled to 16 bits; a bar that would clip is scaled down as a whole.
            peak = max(map(abs, mixed), default=0.0)
            gain = 32000.0 / max(1.0, peak)
            bars[key] = array("h", map(int, map(operator.mul, mixed, repeat(gain)))).tobytes()
        return bars[key]

    pieces, count = [], 0
    for length, parts in track.sections:
        for _ in range(length):
            index = count % len(track.progression)
            pieces.append(bar(index, tuple(sorted(parts)), (count // len(track.progression)) % 2))
            count += 1
    mono = array("h")
    mono.frombytes(b"".join(pieces))
    # The last bar fades out.
    fade = min(bar_len, len(mono))
    tail = mono[len(mono) - fade:]
    mono[len(mono) - fade:] = array("h", [int(v * (fade - i) / fade) for i, v in enumerate(tail)])
    return mono


def seconds(track):
    eighth = 60.0 / track.bpm / 2
    return sum(n for n, _ in track.sections) * eighth * 2 * track.meter


def encode(mono, path, serial, oggenc="oggenc"):
    """Ogg Vorbis by oggenc from the mono samples on both channels; a fixed serial number keeps
    the bytes."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.NamedTemporaryFile(suffix=".raw", delete=False) as raw:
        doubled = array("h", bytes(4 * len(mono)))
        doubled[0::2] = mono
        following = mono[1:] + mono[-1:]
        doubled[1::2] = array("h", map(operator.rshift, map(operator.add, mono, following), repeat(1)))
        raw.write(interleave(doubled, doubled).tobytes())
        raw_name = raw.name
    try:
        result = subprocess.run([oggenc, "-Q", "-r", "-B", "16", "-C", "2", "-R", str(OUT_RATE), "-q", "0", "-s",
                                 str(serial), "-o", path, raw_name], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        if result.returncode != 0:
            raise RuntimeError(f"oggenc failed on {path}:\n{result.stdout}")
    finally:
        os.remove(raw_name)


def arrangement(intro, verse, chorus, bridge, outro, repeats):
    """The usual sections: an opening, verses and choruses repeated, a bridge, an ending."""
    sections = [intro]
    for _ in range(repeats):
        sections += [verse, chorus]
    sections += [bridge, chorus, outro]
    return sections


PAD, BASS, ARP, LEAD, DRUMS = "pad", "bass", "arp", "lead", "drums"


def long_form(n, repeats=3):
    return arrangement((n, (PAD,)), (n, (PAD, BASS, ARP)), (n, (PAD, BASS, LEAD, DRUMS)), (n, (PAD, ARP)),
                       (n, (PAD, LEAD)), repeats)


def short_form(n):
    return [(n, (PAD, BASS)), (n, (PAD, BASS, LEAD, DRUMS)), (n, (PAD, ARP, LEAD))]


# The tracks the program registers (music/NAME.ogg). Four of two minutes and more play in the
# pack: the menu's, one for each of the two races of its maps and the victory's; the defeat's
# and the others are short pieces.
TRACKS = [
    Track("intro", 11, 57, MINOR, 78, [0, 5, 2, 6], long_form(4, 3), lead="lead", groove="calm"),
    Track("lidskazrada01", 21, 60, MAJOR, 112, [0, 3, 4, 0, 5, 3, 4, 4], long_form(6, 3), groove="march"),
    Track("barbari1", 31, 52, DORIAN, 108, [0, 6, 5, 6], long_form(4, 5), lead="pluck", groove="war"),
    Track("morvanthal", 41, 62, MAJOR, 92, [0, 4, 5, 3], long_form(4, 4), groove="march"),
    Track("smrt", 51, 50, MINOR, 66, [0, 5, 3, 4], short_form(2), groove="calm"),
    Track("lidskazrada02", 22, 55, MAJOR, 92, [0, 5, 3, 4], short_form(2), groove="march"),
    Track("magie02", 61, 64, DORIAN, 80, [0, 2, 6, 3], short_form(2), lead="pluck", groove="calm"),
    Track("navratvlastnikrve01", 71, 58, MINOR, 100, [0, 3, 6, 4], short_form(2), groove="war"),
    Track("navratvlastnikrve02", 72, 53, MINOR, 90, [0, 6, 5, 4], short_form(2), groove="march"),
    Track("trpaslici01", 81, 48, DORIAN, 108, [0, 3, 0, 4], short_form(2), lead="pluck", groove="war"),
    Track("trpaslici02", 82, 50, MAJOR, 116, [0, 4, 3, 4], short_form(2), groove="dance"),
    Track("trpaslici03", 83, 45, MINOR, 98, [0, 5, 6, 4], short_form(2), groove="war"),
    Track("kelmarod01", 91, 59, MINOR, 76, [0, 3, 5, 4], short_form(2), groove="calm"),
    Track("kelmarod02", 92, 61, DORIAN, 88, [0, 6, 3, 4], short_form(2), lead="pluck", groove="march"),
    Track("barbari2", 32, 54, DORIAN, 120, [0, 6, 3, 4], short_form(2), lead="pluck", groove="war"),
    Track("elfove1", 101, 65, MAJOR, 86, [0, 5, 1, 4], short_form(2), lead="pluck", groove="calm"),
    Track("elfove2", 102, 67, MAJOR, 94, [0, 3, 5, 4], short_form(2), groove="dance"),
]


def make_music(out, oggenc="oggenc"):
    for serial, track in enumerate(TRACKS, start=1):
        encode(render(track), os.path.join(out, "music", track.name + ".ogg"), serial, oggenc)
