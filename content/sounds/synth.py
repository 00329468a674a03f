"""The sound generator's building blocks: oscillators, noise, envelopes and filters over lists of
floats (one sample a value, -1.0 to 1.0), and the writers of RIFF WAV files in 16-bit PCM, IMA
ADPCM and MS ADPCM. Everything is deterministic: noise comes from a seeded generator of its own."""
import math
import operator
import random
import struct
from array import array
from itertools import repeat

TWO_PI = 2.0 * math.pi


def silence(seconds, rate):
    return [0.0] * int(seconds * rate)


def envelope(n, rate, attack, decay, sustain=0.0, release=0.0, hold=None):
    """An attack-decay-sustain-release curve of n samples (times in seconds); the release starts
    at `hold` seconds, or fills the end when hold is None."""
    a = max(1, int(attack * rate))
    d = max(1, int(decay * rate))
    r = int(release * rate)
    start_release = n - r if hold is None else min(n, int(hold * rate))
    out = [0.0] * n
    for i in range(n):
        if i < a:
            v = i / a
        elif i < a + d:
            v = 1.0 - (1.0 - sustain) * (i - a) / d
        else:
            v = sustain
        if i >= start_release and r > 0:
            v *= max(0.0, 1.0 - (i - start_release) / r)
        out[i] = v
    return out


def exp_decay(n, rate, seconds):
    """exp(-t / seconds): a struck or plucked decay."""
    k = math.exp(-1.0 / max(1.0, seconds * rate))
    out = [0.0] * n
    v = 1.0
    for i in range(n):
        out[i] = v
        v *= k
    return out


def tone(freq, seconds, rate, harmonics=((1, 1.0),), sweep=1.0, vibrato=0.0, vibrato_rate=5.0):
    """A sum of harmonics (number, level) whose pitch glides exponentially to freq * sweep over
    the tone, with an optional vibrato (a fraction of the pitch). A harmonic is silent while it
    lies above half the rate."""
    n = int(seconds * rate)
    phases = [0.0] * n
    pitches = [0.0] * n
    phase = 0.0
    glide = sweep ** (1.0 / max(1, n))
    f = freq
    vib_step = TWO_PI * vibrato_rate / rate
    for i in range(n):
        fi = f * (1.0 + vibrato * math.sin(vib_step * i)) if vibrato else f
        phase += TWO_PI * fi / rate
        phases[i] = phase
        pitches[i] = fi
        f *= glide
    limit = rate / 2.0
    highest = max(pitches, default=0.0)
    out = [0.0] * n
    # Harmonic by harmonic over the whole tone (the sums come in the same order as sample by
    # sample); only a harmonic that crosses half the rate is looked at sample by sample.
    for number, level in harmonics:
        if highest * number < limit:
            out = list(map(operator.add, out, map(operator.mul, repeat(level),
                                                  map(math.sin, map(operator.mul, phases, repeat(number))))))
        else:
            out = [o + level * math.sin(p * number) if fi * number < limit else o
                   for o, p, fi in zip(out, phases, pitches)]
    return out


def noise(seconds, rate, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(int(seconds * rate))]


def lowpass(samples, rate, cutoff):
    """A one-pole low-pass filter."""
    k = 1.0 - math.exp(-TWO_PI * cutoff / rate)
    y = 0.0
    out = [0.0] * len(samples)
    for i, x in enumerate(samples):
        y += k * (x - y)
        out[i] = y
    return out


def highpass(samples, rate, cutoff):
    low = lowpass(samples, rate, cutoff)
    return [x - l for x, l in zip(samples, low)]


def bandpass(samples, rate, low, high):
    return highpass(lowpass(samples, rate, high), rate, low)


def resonator(samples, rate, freq, q):
    """A two-pole resonant band-pass filter at freq with quality q (a ringing body)."""
    w = TWO_PI * freq / rate
    r = math.exp(-w / (2.0 * q))
    a1, a2 = 2.0 * r * math.cos(w), -r * r
    gain = 1.0 - r
    y1 = y2 = 0.0
    out = [0.0] * len(samples)
    for i, x in enumerate(samples):
        y = gain * x + a1 * y1 + a2 * y2
        out[i] = y
        y2, y1 = y1, y
    return out


def shaped(samples, curve):
    return [s * c for s, c in zip(samples, curve)]


def mix_into(target, samples, at, gain=1.0):
    """Adds samples into target from index `at`, growing target when needed."""
    end = at + len(samples)
    if end > len(target):
        target.extend([0.0] * (end - len(target)))
    target[at:end] = [t + gain * s for t, s in zip(target[at:end], samples)]
    return target


def normalise(samples, peak=0.9):
    top = max((abs(s) for s in samples), default=0.0)
    if top == 0.0:
        return samples
    g = peak / top
    return [s * g for s in samples]


def to_pcm16(samples):
    return array("h", [32767 if s >= 1.0 else -32767 if s <= -1.0 else int(s * 32767.0) for s in samples])


def interleave(left, right):
    both = array("h", bytes(4 * len(left)))
    both[0::2] = left
    both[1::2] = right
    return both


def _riff(fmt, data, frames=None):
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    if frames is not None:
        body += b"fact" + struct.pack("<II", 4, frames)
    body += b"data" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav_pcm(samples, rate, channels=1):
    """16-bit PCM; samples are interleaved when channels is 2 (an array of 16-bit values or a
    list of floats)."""
    pcm = samples if isinstance(samples, array) else to_pcm16(samples)
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * 2 * channels, 2 * channels, 16)
    return _riff(fmt, pcm.tobytes())


# ---- IMA ADPCM (format 0x11), mono ----

IMA_STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428,
    4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385,
    24623, 27086, 29794, 32767]
IMA_INDEX = [-1, -1, -1, -1, 2, 4, 6, 8]


def wav_ima_adpcm(samples, rate, block_align=512):
    """Mono IMA ADPCM: each block opens with the first sample and the step index, then packs two
    4-bit codes a byte, the earlier sample in the low half."""
    pcm = to_pcm16(samples)
    per_block = (block_align - 4) * 2 + 1
    data = bytearray()
    index = 0
    for start in range(0, len(pcm), per_block):
        block = list(pcm[start:start + per_block])
        block += [0] * (per_block - len(block))
        predicted = block[0]
        data += struct.pack("<hBB", predicted, index, 0)
        codes = []
        for s in block[1:]:
            step = IMA_STEPS[index]
            diff = s - predicted
            code = 0
            if diff < 0:
                code = 8
                diff = -diff
            delta = step >> 3
            if diff >= step:
                code |= 4
                diff -= step
                delta += step
            if diff >= step >> 1:
                code |= 2
                diff -= step >> 1
                delta += step >> 1
            if diff >= step >> 2:
                code |= 1
                delta += step >> 2
            predicted = predicted - delta if code & 8 else predicted + delta
            predicted = max(-32768, min(32767, predicted))
            index = max(0, min(88, index + IMA_INDEX[code & 7]))
            codes.append(code)
        for i in range(0, len(codes), 2):
            data.append(codes[i] | (codes[i + 1] << 4))
    fmt = struct.pack("<HHIIHHHH", 0x11, 1, rate, (rate * block_align) // per_block, block_align, 4, 2, per_block)
    return _riff(fmt, bytes(data), len(pcm))


# ---- MS ADPCM (format 2), mono ----

MS_COEFS = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]
MS_ADAPT = [230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230]


def _ms_prediction_error(block, predictor):
    """How far the predictor pair misses the block's samples from the two before each: the
    measure by which a block's pair is chosen, before the block is coded once."""
    c1, c2 = MS_COEFS[predictor]
    return sum(abs(s - ((s1 * c1 + s2 * c2) >> 8)) for s2, s1, s in zip(block, block[1:], block[2:]))


def _ms_block(block, predictor):
    c1, c2 = MS_COEFS[predictor]
    s2, s1 = block[0], block[1]
    delta = max(16, abs(block[1] - block[0]) // 2, abs(block[2] - block[1]) // 2 if len(block) > 2 else 16)
    header = struct.pack("<Bhhh", predictor, delta, s1, s2)
    codes = []
    for s in block[2:]:
        predicted = (s1 * c1 + s2 * c2) >> 8
        code = int(round((s - predicted) / delta))
        code = max(-8, min(7, code))
        value = max(-32768, min(32767, predicted + code * delta))
        codes.append(code & 15)
        delta = max(16, (MS_ADAPT[code & 15] * delta) >> 8)
        s2, s1 = s1, value
    out = bytearray(header)
    for i in range(0, len(codes), 2):
        out.append((codes[i] << 4) | codes[i + 1])
    return bytes(out)


def wav_ms_adpcm(samples, rate, block_align=512):
    """Mono MS ADPCM: each block names its predictor pair, the first step and two samples, then
    packs two 4-bit codes a byte, the earlier sample in the high half; the encoder takes the
    predictor pair that predicts each block's samples best."""
    pcm = to_pcm16(samples)
    per_block = (block_align - 7) * 2 + 2
    data = bytearray()
    for start in range(0, len(pcm), per_block):
        block = list(pcm[start:start + per_block])
        block += [0] * (per_block - len(block))
        best = min(range(len(MS_COEFS)), key=lambda p: _ms_prediction_error(block, p))
        data += _ms_block(block, best)
    coefs = b"".join(struct.pack("<hh", a, b) for a, b in MS_COEFS)
    extra = struct.pack("<HH", per_block, len(MS_COEFS)) + coefs
    fmt = struct.pack("<HHIIHHH", 2, 1, rate, (rate * block_align) // per_block, block_align, 4, len(extra)) + extra
    return _riff(fmt, bytes(data), len(pcm))


def seeded(name):
    """A generator seeded from a name, so that each sound has its own fixed noise."""
    seed = 0
    for ch in name.encode():
        seed = (seed * 131 + ch) & 0xFFFFFFFF
    return random.Random(seed)
