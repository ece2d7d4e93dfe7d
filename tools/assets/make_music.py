#!/usr/bin/python3
"""Composes and renders the game's looping music tracks into assets/sound/bgm.

A small tracker-style sequencer (note lines, drum lines, chord lists) drives
our own synthesisers: Karplus-Strong guitars, additive bass, organ, trumpet and
whistle, and synthesised drums. Every track is rendered as a circle: voices
that ring past the loop point are folded back onto its start and the effects
and the limiter run circularly, so the last sample flows into the first.

Run with Debian's python3 (numpy); lame and oggenc do the encoding. The
output is byte-for-byte reproducible: all randomness is seeded.

    /usr/bin/python3 tools/assets/make_music.py [--out DIR] [--only NAME]
                                                [--wav DIR] [--check DIR]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import wave
import zlib
from dataclasses import dataclass

import numpy as np

SR = 44100
TAIL = 9 * SR  # how far a voice may ring past the loop point
CEILING_DB = -1.5


# ---------------------------------------------------------------------------
# Small signal helpers


def midi_hz(m):
    return 440.0 * 2.0 ** ((np.asarray(m, dtype=float) - 69.0) / 12.0)


def seed_of(*parts):
    """A stable seed from names (Python's hash() is salted per run)."""
    return zlib.crc32("/".join(str(p) for p in parts).encode())


def fft_filter(x, lo=None, hi=None, order=2):
    """Zero-phase Butterworth-shaped band limit, circular over len(x)."""
    n = len(x)
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(n, 1.0 / SR)
    f[0] = 1e-3
    gain = np.ones_like(f)
    if lo:
        gain /= np.sqrt(1.0 + (lo / f) ** (2 * order))
    if hi:
        gain /= np.sqrt(1.0 + (f / hi) ** (2 * order))
    return np.fft.irfft(spectrum * gain, n)


def cubic_at(y, pos):
    """Catmull-Rom interpolation of y at fractional positions."""
    i = np.floor(pos).astype(np.int64)
    t = pos - i
    ym1 = y[np.maximum(i - 1, 0)]
    y0 = y[i]
    y1 = y[i + 1]
    y2 = y[i + 2]
    return y0 + 0.5 * t * (y1 - ym1 + t * (2 * ym1 - 5 * y0 + 4 * y1 - y2 + t * (3 * (y0 - y1) + y2 - ym1)))


def pan_gains(pan):
    """Constant-power pan, -1 left .. +1 right."""
    a = (pan + 1.0) * np.pi / 4.0
    return np.cos(a), np.sin(a)


def moving_average(x, width):
    if width <= 1:
        return x
    pad = np.concatenate([np.full(width, x[0]), x, np.full(width, x[-1])])
    c = np.cumsum(pad)
    avg = (c[width:] - c[:-width]) / width
    start = width // 2
    return avg[start:start + len(x)]


# ---------------------------------------------------------------------------
# Instruments: each returns a mono float array starting at the note onset.


def ks_pluck(rng, freq, dur, vel=1.0, decay=1.6, bright=0.7, pick=0.2, release=0.04):
    """Karplus-Strong string. The loop runs at a rate where the period is an
    exact number of samples plus the averaging filter's half sample, then is
    resampled to SR, so every note is in tune."""
    n_loop = max(2, int(SR / freq - 0.5))
    rate = freq * (n_loop + 0.5)
    total = dur + release
    n_out = int(total * SR) + 1
    n_int = int(total * rate) + 8
    blocks = n_int // n_loop + 2
    exc = rng.uniform(-1.0, 1.0, n_loop)
    soft = exc.copy()
    for _ in range(4):
        soft = 0.5 * (soft + np.roll(soft, 1))
    b = min(1.0, bright * (0.55 + 0.45 * vel))
    exc = b * exc + (1.0 - b) * soft
    exc = exc - np.roll(exc, max(1, int(pick * n_loop)))
    exc -= exc.mean()
    gain = 10.0 ** (-3.0 * n_loop / (decay * rate))
    y = np.zeros(blocks * n_loop)
    y[:n_loop] = exc
    shifted = np.empty(n_loop)
    for k in range(1, blocks):
        prev = y[(k - 1) * n_loop:k * n_loop]
        shifted[0] = y[(k - 1) * n_loop - 1] if k > 1 else 0.0
        shifted[1:] = prev[:-1]
        y[k * n_loop:(k + 1) * n_loop] = gain * 0.5 * (prev + shifted)
    out = cubic_at(y, np.arange(n_out) * (rate / SR))
    env = np.ones(n_out)
    held = int(dur * SR)
    rel = n_out - held
    env[held:] = np.linspace(1.0, 0.0, rel) ** 2
    env[:32] = np.linspace(0.0, 1.0, 32)
    return out * env * vel


def bass_pluck(rng, freq, dur, vel=1.0, release=0.03):
    """Picked bass: additive partials, the upper ones dying faster."""
    total = dur + release
    n = int(total * SR)
    t = np.arange(n) / SR
    out = np.zeros(n)
    for h in range(1, 16):
        fh = h * freq * np.sqrt(1.0 + 0.0002 * h * h)
        if fh > 5000:
            break
        amp = abs(np.sin(np.pi * h * 0.22)) / h ** 1.05
        out += amp * np.exp(-t * (1.4 + 1.1 * h)) * np.sin(2 * np.pi * fh * t + 0.3 * h)
    out += 0.35 * np.sin(2 * np.pi * freq * t) * np.exp(-t / 0.08)  # the finger's thump
    env = np.ones(n)
    held = int(dur * SR)
    env[held:] = np.linspace(1.0, 0.0, n - held) ** 2
    env[:40] = np.linspace(0.0, 1.0, 40)
    return out * env * vel


def organ_note(freq, dur, vel=1.0, attack=0.06, release=0.25, phase=0.0):
    """Drawbar organ with a slow rotor; returns (left, right)."""
    total = dur + release
    n = int(total * SR)
    t = np.arange(n) / SR
    bars = [(0.5, 0.55), (1.0, 1.0), (1.5, 0.22), (2.0, 0.5), (3.0, 0.22), (4.0, 0.25), (6.0, 0.08)]
    chans = []
    for side in (0.0, np.pi * 0.7):
        rotor = np.sin(2 * np.pi * 5.7 * t + phase + side)
        acc = np.zeros(n)
        for ratio, level in bars:
            fh = freq * ratio
            if fh > 9000:
                continue
            depth = 0.0009 * fh / 440.0
            acc += level * (1.0 + 0.18 * rotor * min(ratio, 2.0) / 2.0) * np.sin(
                2 * np.pi * fh * t + depth * 40 * np.sin(2 * np.pi * 5.7 * t + phase + side + 1.0))
        chans.append(acc)
    env = np.ones(n)
    a = int(attack * SR)
    env[:a] = np.linspace(0.0, 1.0, a)
    held = int(dur * SR)
    env[held:] = np.linspace(1.0, 0.0, n - held) ** 1.5
    return chans[0] * env * vel, chans[1] * env * vel


# Drums -------------------------------------------------------------------


def fade_end(sig, seconds):
    """One-shots end on a raised-cosine fade so no hit stops with a click."""
    n = min(len(sig), int(seconds * SR))
    sig[len(sig) - n:] *= 0.5 + 0.5 * np.cos(np.linspace(0.0, np.pi, n))
    return sig


def drum_kick(rng):
    n = int(0.7 * SR)
    t = np.arange(n) / SR
    f = 52.0 + 95.0 * np.exp(-t / 0.03)
    body = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t / 0.26)
    click = fft_filter(rng.uniform(-1, 1, n), lo=1500) * np.exp(-t / 0.004) * 0.35
    out = body + click
    out[:20] *= np.linspace(0, 1, 20)
    return fade_end(out, 0.25)


def drum_snare(rng, tone=185.0, snap=1.0):
    n = int(0.35 * SR)
    t = np.arange(n) / SR
    body = 0.6 * np.sin(2 * np.pi * tone * t) * np.exp(-t / 0.055) + 0.3 * np.sin(2 * np.pi * tone * 1.78 * t) * np.exp(-t / 0.03)
    wires = fft_filter(rng.uniform(-1, 1, n), lo=1200, hi=9500) * np.exp(-t / (0.11 * snap)) * 1.1
    out = body + wires
    out[:10] *= np.linspace(0, 1, 10)
    return fade_end(out, 0.1)


def drum_tom(rng, freq):
    n = int(1.0 * SR)
    t = np.arange(n) / SR
    f = freq * (1.0 + 0.35 * np.exp(-t / 0.05))
    ph = 2 * np.pi * np.cumsum(f) / SR
    out = np.sin(ph) * np.exp(-t / 0.32) + 0.25 * np.sin(1.52 * ph) * np.exp(-t / 0.12)
    out += fft_filter(rng.uniform(-1, 1, n), lo=300, hi=4000) * np.exp(-t / 0.012) * 0.3
    out[:20] *= np.linspace(0, 1, 20)
    return fade_end(out, 0.35)


def drum_shaker(rng):
    n = int(0.12 * SR)
    t = np.arange(n) / SR
    env = np.minimum(t / 0.008, 1.0) * np.exp(-np.maximum(t - 0.008, 0) / 0.028)
    return fade_end(fft_filter(rng.uniform(-1, 1, n), lo=4500, hi=13000) * env, 0.03)


def drum_woodblock(rng, freq):
    n = int(0.15 * SR)
    t = np.arange(n) / SR
    out = np.sin(2 * np.pi * freq * t) * np.exp(-t / 0.035) + 0.4 * np.sin(2 * np.pi * freq * 2.6 * t) * np.exp(-t / 0.012)
    out += fft_filter(rng.uniform(-1, 1, n), lo=1000, hi=6000) * np.exp(-t / 0.003) * 0.3
    out[:8] *= np.linspace(0, 1, 8)
    return fade_end(out, 0.05)


def drum_castanet(rng):
    n = int(0.12 * SR)
    t = np.arange(n) / SR
    out = np.zeros(n)
    for delay, level in ((0.0, 0.7), (0.022, 1.0)):
        d = int(delay * SR)
        tt = t[:n - d]
        click = fft_filter(rng.uniform(-1, 1, n - d), lo=1400, hi=5000) * np.exp(-tt / 0.006)
        click += 0.6 * np.sin(2 * np.pi * 2300 * tt) * np.exp(-tt / 0.01)
        out[d:] += level * click
    return fade_end(out, 0.04)


def drum_rim(rng):
    n = int(0.1 * SR)
    t = np.arange(n) / SR
    out = 0.7 * np.sin(2 * np.pi * 1750 * t) * np.exp(-t / 0.012) + 0.5 * np.sin(2 * np.pi * 480 * t) * np.exp(-t / 0.02)
    out += fft_filter(rng.uniform(-1, 1, n), lo=2000) * np.exp(-t / 0.004) * 0.5
    return fade_end(out, 0.04)


def bell(rng, freq):
    """A tolling bell: hum, prime, minor-third tierce, quint and nominal."""
    n = int(8.0 * SR)
    t = np.arange(n) / SR
    partials = [(0.5, 0.5, 5.5), (1.0, 0.8, 4.0), (1.19, 0.55, 3.0), (1.5, 0.3, 2.5),
                (2.0, 0.7, 2.2), (2.52, 0.25, 1.4), (3.01, 0.2, 1.0), (4.1, 0.12, 0.6), (5.4, 0.08, 0.4)]
    out = np.zeros(n)
    for ratio, level, decay in partials:
        for detune in (-0.0015, 0.0015):
            out += 0.5 * level * np.sin(2 * np.pi * freq * ratio * (1 + detune) * t + rng.uniform(0, 6.28)) * np.exp(-t / decay)
    out += fft_filter(rng.uniform(-1, 1, n), lo=800, hi=7000) * np.exp(-t / 0.01) * 0.4
    out[:30] *= np.linspace(0, 1, 30)
    return fade_end(out, 3.0)


# ---------------------------------------------------------------------------
# Mono lines (whistle, trumpet): one continuous oscillator per part, so a
# legato line glides without any phase break.


@dataclass
class Note:
    start: int  # sample
    length: int  # samples
    midi: int
    vel: float
    slur: bool = False


def line_curves(notes, n_total, glide, attack, release, scoop_cents, vib_cents, vib_rate, vib_delay):
    starts = np.array([nt.start for nt in notes])
    midis = np.array([nt.midi for nt in notes], dtype=float)
    idx = np.maximum(np.searchsorted(starts, np.arange(n_total), side="right") - 1, 0)
    pitch = moving_average(midis[idx], int(glide * SR))
    cents = np.zeros(n_total)
    env = np.zeros(n_total)
    a = max(1, int(attack * SR))
    r = max(1, int(release * SR))
    for i, nt in enumerate(notes):
        end = min(nt.start + nt.length + r, n_total)
        seg = np.arange(end - nt.start)
        e = np.ones(len(seg))
        if not nt.slur:
            e[:a] = np.linspace(0.0, 1.0, a)[:len(seg)]
        held = min(nt.length, len(seg))
        e[held:] = np.linspace(1.0, 0.0, r)[:len(seg) - held]
        env[nt.start:end] = np.maximum(env[nt.start:end], e * nt.vel)
        ts = seg / SR
        if not nt.slur:
            cents[nt.start:end] += scoop_cents * np.exp(-ts / 0.045)
        ramp = np.clip((ts - vib_delay) / 0.25, 0.0, 1.0)
        cents[nt.start:end] += vib_cents * ramp * np.sin(2 * np.pi * vib_rate * ts)
    freq = midi_hz(pitch + cents / 100.0)
    phase = 2 * np.pi * np.cumsum(freq) / SR
    return freq, phase, env


def render_whistle(rng, notes, n_total):
    freq, phase, env = line_curves(notes, n_total, glide=0.05, attack=0.05, release=0.12,
                                   scoop_cents=-90, vib_cents=28, vib_rate=5.4, vib_delay=0.18)
    tone = np.sin(phase) + 0.035 * np.sin(2 * phase) + 0.01 * np.sin(3 * phase)
    breath_band = fft_filter(rng.normal(0, 1, n_total), hi=120, order=2)
    breath_band /= np.std(breath_band) + 1e-12
    hiss = fft_filter(rng.normal(0, 1, n_total), lo=2500, hi=9000)
    hiss /= np.std(hiss) + 1e-12
    out = env * (tone * (1.0 + 0.04 * breath_band) + 0.07 * breath_band * np.sin(phase + 0.5) + 0.012 * hiss)
    return out


def render_trumpet(rng, notes, n_total):
    freq, phase, env = line_curves(notes, n_total, glide=0.018, attack=0.035, release=0.09,
                                   scoop_cents=-45, vib_cents=16, vib_rate=5.6, vib_delay=0.22)
    out = np.zeros(n_total)
    f0 = np.maximum(freq, 1.0)
    e = np.clip(env, 0.0, 1.0)
    for h in range(1, 19):
        fh = f0 * h
        shape = np.exp(-(np.log2(fh / 1300.0)) ** 2 / (2 * 1.1 ** 2)) + 0.25 / h
        shape = np.where(fh < 9500, shape, 0.0)
        out += shape * e ** (1.0 + 0.32 * (h - 1)) * np.sin(h * phase)
    breath = fft_filter(rng.normal(0, 1, n_total), lo=1500, hi=6000)
    breath /= np.std(breath) + 1e-12
    out += 0.02 * e * breath
    return out


# ---------------------------------------------------------------------------
# Sequencer

NOTE_RE = re.compile(r"^(\^?)([a-gA-G])(#|b)?(\d)$")
PITCH_CLASS = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}


def note_number(letter, accidental, octave):
    pc = PITCH_CLASS[letter.lower()] + (1 if accidental == "#" else -1 if accidental == "b" else 0)
    return 12 * (int(octave) + 1) + pc


CHORD_RE = re.compile(r"^([A-G])(#|b)?(m7|m|7|dim|sus4)?$")
CHORD_SHAPES = {None: (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "m7": (0, 3, 7, 10),
                "dim": (0, 3, 6), "sus4": (0, 5, 7)}

# Open-position guitar voicings, low string to high.
GUITAR_SHAPES = {
    "Em": [40, 47, 52, 55, 59, 64], "E": [40, 47, 52, 56, 59, 64], "E7": [40, 47, 50, 56, 59, 64],
    "Am": [45, 52, 57, 60, 64], "A": [45, 52, 57, 61, 64], "A7": [45, 52, 55, 61, 64],
    "C": [48, 52, 55, 60, 64], "D": [50, 57, 62, 66], "Dm": [50, 57, 62, 65],
    "B7": [47, 51, 57, 59, 66], "F": [41, 48, 53, 57, 60, 65], "G": [43, 47, 50, 55, 59, 67],
    "Gm": [43, 50, 55, 58, 62, 67], "Bb": [46, 53, 58, 62, 65],
}


def chord_tones(symbol):
    m = CHORD_RE.match(symbol)
    if not m:
        raise ValueError(f"bad chord {symbol!r}")
    root = PITCH_CLASS[m.group(1).lower()] + (1 if m.group(2) == "#" else -1 if m.group(2) == "b" else 0)
    return root % 12, [(root + i) % 12 for i in CHORD_SHAPES[m.group(3)]], m.group(3)


class Song:
    def __init__(self, name, title, bpm, bars, fmt, serial):
        self.name, self.title, self.bpm, self.bars, self.fmt, self.serial = name, title, bpm, bars, fmt, serial
        bar = SR * 4 * 60 / bpm
        if abs(bar - round(bar)) > 1e-9:
            raise ValueError(f"{name}: {bpm} bpm does not give a whole number of samples per bar")
        self.bar_len = int(round(bar))
        self.length = self.bar_len * bars
        self.chords = []  # one or two symbols per bar
        self.levels = {}  # stem -> dB above its usual level
        self.echo = {}  # stem -> (delay in 16ths, feedback, wet)
        self.reverb_rt60 = 1.8
        self.rng = np.random.default_rng(seed_of(name, "humanise"))

    def at(self, bar, step16):
        return int(round(bar * self.bar_len + step16 * self.bar_len / 16.0))

    def sixteenth(self):
        return self.bar_len / 16.0

    def chord_at(self, bar, step16):
        entry = self.chords[bar % self.bars]
        if len(entry) == 1 or step16 < 8:
            return entry[0]
        return entry[1]

    # -- parsers ---------------------------------------------------------

    def notes(self, text, first_bar, per_bar=16, accent=1.0, soft=0.78, jitter=0.004):
        """Tracker line: one token per step; '-' holds, '.' rests, '|' is a
        bar line (checked), '^' slurs into a note, capitals accent it."""
        bars = [b.split() for b in text.split("|") if b.strip()]
        out = []
        step_len = 16.0 / per_bar
        for bi, toks in enumerate(bars):
            if len(toks) != per_bar:
                raise ValueError(f"{self.name}: bar {first_bar + bi + 1} has {len(toks)} steps: {' '.join(toks)}")
            for si, tok in enumerate(toks):
                pos = (first_bar + bi) * 16 + si * step_len
                if tok == "-":
                    if out and out[-1][3] is None:
                        out[-1][1] += step_len
                    continue
                if tok == ".":
                    if out:
                        out[-1][3] = "closed"
                    continue
                m = NOTE_RE.match(tok)
                if not m:
                    raise ValueError(f"{self.name}: bad token {tok!r}")
                if out:
                    out[-1][3] = "closed"
                vel = accent if m.group(2).isupper() else soft
                out.append([pos, step_len, (note_number(m.group(2), m.group(3), m.group(4)), vel, m.group(1) == "^"), None])
        notes = []
        for pos, length, (midi, vel, slur), _ in out:
            jit = 0 if slur else int(self.rng.normal(0, jitter) * SR)
            start = max(0, self.at(0, pos) + jit)
            notes.append(Note(start, self.at(0, pos + length) - self.at(0, pos), midi, vel * (1 + self.rng.normal(0, 0.04)), slur))
        return notes

    def hits(self, text, first_bar=0):
        """Drum line: X loud, x normal, o ghost, '.' nothing; 16 per bar."""
        chars = [c for c in text if c not in " |\n"]
        if len(chars) % 16:
            raise ValueError(f"{self.name}: drum line of {len(chars)} steps")
        levels = {"X": 1.0, "x": 0.72, "o": 0.42}
        out = []
        for i, c in enumerate(chars):
            if c == ".":
                continue
            jit = int(self.rng.normal(0, 0.003) * SR)
            out.append((max(0, self.at(first_bar, i) + jit), levels[c] * (1 + self.rng.normal(0, 0.05))))
        return out

    def set_chords(self, text):
        for bar in text.split("|"):
            syms = bar.split()
            if syms:
                for s in syms:
                    chord_tones(s)
                self.chords.append(syms)
        if len(self.chords) != self.bars:
            raise ValueError(f"{self.name}: {len(self.chords)} chord bars for {self.bars} bars")

    # -- generated parts ---------------------------------------------------

    def bass_line(self, pattern, first_bar, count, low=33):
        """Bass from the chords. Pattern tokens per 16th: 1 3 5 7 8 root/
        third/fifth/seventh/octave, 'a' a semitone below the next bar's root,
        '-' hold, '.' rest."""
        toks = pattern.split()
        if len(toks) != 16:
            raise ValueError("bass pattern needs 16 steps")
        notes = []
        for bar in range(first_bar, first_bar + count):
            for si, tok in enumerate(toks):
                if tok == "-":
                    if notes:
                        notes[-1].length += self.at(bar, si + 1) - self.at(bar, si)
                    continue
                if tok == ".":
                    continue
                root, tones, _ = chord_tones(self.chord_at(bar, si))
                base = low + (root - low) % 12
                if tok == "a":
                    nroot, _, _ = chord_tones(self.chord_at(bar + 1, 0))
                    midi = low + (nroot - low) % 12 - 1
                else:
                    offset = {"1": 0, "3": (tones[1] - root) % 12, "5": 7, "8": 12,
                              "7": ((tones[3] - root) % 12) if len(tones) > 3 else 10}[tok]
                    midi = base + offset
                vel = 1.0 if si % 4 == 0 else 0.82
                start = self.at(bar, si) + int(self.rng.normal(0, 0.002) * SR)
                notes.append(Note(max(0, start), self.at(bar, si + 1) - self.at(bar, si), midi, vel))
        return notes

    def strums(self, pattern, first_bar, count):
        """Guitar strums: D/d down, U/u up, m muted chuck, '.' none."""
        chars = [c for c in pattern if c not in " |"]
        if len(chars) != 16:
            raise ValueError("strum pattern needs 16 steps")
        events = []
        for bar in range(first_bar, first_bar + count):
            for si, c in enumerate(chars):
                if c == ".":
                    continue
                shape = GUITAR_SHAPES[self.chord_at(bar, si)]
                nxt = si + 1
                while nxt < 16 and chars[nxt] == ".":
                    nxt += 1
                length = self.at(bar, nxt) - self.at(bar, si)
                events.append((self.at(bar, si), length, shape, c))
        return events


# ---------------------------------------------------------------------------
# Part renderers: they add into a stem buffer of length song.length + TAIL.


def place(buf, sig, start, gain=1.0, pan=0.0):
    end = min(start + len(sig), buf.shape[1])
    if end <= start:
        return
    gl, gr = pan_gains(pan)
    buf[0, start:end] += sig[:end - start] * gain * gl
    buf[1, start:end] += sig[:end - start] * gain * gr


def render_hits(song, buf, hits, voice, variants=4, gain=1.0, pan=0.0):
    rng = np.random.default_rng(seed_of(song.name, voice.__name__ if callable(voice) else voice, "kit"))
    samples = [voice(rng) for _ in range(variants)]
    for i, (start, vel) in enumerate(hits):
        place(buf, samples[i % variants], start, gain * vel, pan)


def render_guitar_line(song, buf, notes, tag, gain=1.0, pan=0.0, decay=1.8, bright=0.75, tremolo_steps=0):
    rng = np.random.default_rng(seed_of(song.name, tag))
    for nt in notes:
        if tremolo_steps:
            # fast re-picked note (tremolo picking), alternate strokes softer
            step = song.bar_len / 16.0 / tremolo_steps
            count = max(1, int(round(nt.length / step)))
            for k in range(count):
                start = nt.start + int(round(k * step))
                sig = ks_pluck(rng, midi_hz(nt.midi), step / SR, vel=nt.vel * (1.0 if k % 2 == 0 else 0.8),
                               decay=decay, bright=bright, release=0.05)
                place(buf, sig, start, gain, pan)
        else:
            sig = ks_pluck(rng, midi_hz(nt.midi), nt.length / SR, vel=nt.vel, decay=decay, bright=bright,
                           release=0.06 if not nt.slur else 0.03)
            place(buf, sig, nt.start, gain, pan)


def render_strums(song, buf, events, tag, gain=1.0, pan=0.0):
    rng = np.random.default_rng(seed_of(song.name, tag))
    for start, length, shape, kind in events:
        down = kind in "Dd"
        vel = 1.0 if kind in "DU" else 0.7
        if kind == "m":
            vel = 0.5
        order = shape if down else list(reversed(shape))
        spread = 0.009 if down else 0.006
        dur = min(length / SR, 0.6) if kind != "m" else 0.03
        for i, midi in enumerate(order):
            sig = ks_pluck(rng, midi_hz(midi), dur, vel=vel * (0.85 if not down else 1.0),
                           decay=1.2, bright=0.65 if kind != "m" else 0.4, pick=0.15, release=0.05)
            place(buf, sig, start + int(i * spread * SR), gain, pan + (i - 2.5) * 0.06)


def render_bass(song, buf, notes, gain=1.0):
    rng = np.random.default_rng(seed_of(song.name, "bass"))
    for nt in notes:
        sig = bass_pluck(rng, midi_hz(nt.midi), nt.length / SR * 0.92, vel=nt.vel)
        place(buf, sig, nt.start, gain, 0.0)


def render_organ(song, buf, first_bar, count, gain=1.0, center=60, vel=1.0):
    """Held chords from the chord list, re-voiced near `center`."""
    spans = []
    for bar in range(first_bar, first_bar + count):
        for half in (0, 8):
            sym = song.chord_at(bar, half)
            start = song.at(bar, half)
            if spans and spans[-1][0] == sym:
                spans[-1][2] = song.at(bar, half + 8)
            else:
                spans.append([sym, start, song.at(bar, half + 8)])
    for k, (sym, start, end) in enumerate(spans):
        _, tones, _ = chord_tones(sym)
        for j, pc in enumerate(tones):
            midi = center - 6 + (pc - (center - 6)) % 12
            left, right = organ_note(midi_hz(midi), (end - start) / SR, vel=vel * 0.5, phase=0.9 * j + 0.37 * k)
            end_i = min(start + len(left), buf.shape[1])
            buf[0, start:end_i] += left[:end_i - start] * gain
            buf[1, start:end_i] += right[:end_i - start] * gain


def render_line(song, buf, notes, kind, tag, gain=1.0, pan=0.0):
    rng = np.random.default_rng(seed_of(song.name, tag))
    n_total = buf.shape[1]
    sig = (render_whistle if kind == "whistle" else render_trumpet)(rng, notes, n_total)
    place(buf, sig, 0, gain, pan)


def render_bells(song, buf, starts, midi, gain=1.0, pan=0.1):
    rng = np.random.default_rng(seed_of(song.name, "bell"))
    sig = bell(rng, midi_hz(midi))
    for s in starts:
        place(buf, sig, s, gain, pan)


# ---------------------------------------------------------------------------
# Circular effects and mastering (the track is a loop of song.length samples)


def fold(buf, length):
    """Adds what rings past the loop point back onto its start."""
    out = buf[:, :length].copy()
    tail = buf[:, length:]
    k = 0
    while k < tail.shape[1]:
        n = min(length, tail.shape[1] - k)
        out[:, :n] += tail[:, k:k + n]
        k += n
    return out


def reverb_ir(seed, seconds=2.2, rt60=1.6, predelay=0.018):
    rng = np.random.default_rng(seed)
    n = int(seconds * SR)
    t = np.arange(n) / SR
    irs = []
    for _ in range(2):
        noise = rng.normal(0, 1, n)
        dark = fft_filter(noise, hi=2500)
        bright = fft_filter(noise, lo=2500, hi=9000)
        ir = dark * np.exp(-6.9 * t / rt60) + bright * np.exp(-6.9 * t / (rt60 * 0.45))
        ir *= np.minimum(t / 0.01, 1.0)
        pre = int(predelay * SR)
        ir = np.concatenate([np.zeros(pre), ir[:n - pre]])
        for tap, level in ((0.011, 0.5), (0.019, 0.35), (0.027, 0.3), (0.041, 0.2)):
            ir[int((tap + rng.uniform(0, 0.004)) * SR)] += level * rng.choice([-1, 1]) * 8
        irs.append(ir / np.sqrt(np.sum(ir ** 2)))
    return irs


def circular_convolve(x, ir):
    n = len(x)
    h = np.zeros(n)
    m = min(len(ir), n)
    h[:m] = ir[:m]
    return np.fft.irfft(np.fft.rfft(x) * np.fft.rfft(h), n)


def circular_echo(x, delay, feedback, mix):
    """Feedback delay on a loop, exact in the frequency domain."""
    n = len(x)
    w = np.exp(-2j * np.pi * np.fft.rfftfreq(n) * delay)
    return np.fft.irfft(np.fft.rfft(x) * (1.0 + mix * w / (1.0 - feedback * w)), n)


def active_rms(x):
    """RMS over the 50 ms blocks that are not near silence."""
    mono = np.mean(x, axis=0) if x.ndim == 2 else x
    blk = int(0.05 * SR)
    nb = len(mono) // blk
    e = np.sqrt(np.mean(mono[:nb * blk].reshape(nb, blk) ** 2, axis=1))
    if not np.any(e > 0):
        return 0.0
    keep = e > e.max() * 0.05
    return float(np.sqrt(np.mean(e[keep] ** 2)))


def limiter(x, ceiling, block=256, release_s=0.12):
    """Look-ahead peak limiter over a loop: per-block gains, a release
    slope, then sample-level interpolation that never lets a peak through."""
    n = x.shape[1]
    nb = -(-n // block)
    padded = np.zeros((2, nb * block))
    padded[:, :n] = x
    peak = np.max(np.abs(padded).reshape(2, nb, block), axis=(0, 2))
    need = np.minimum(1.0, ceiling / np.maximum(peak, 1e-9))
    need = np.minimum(need, np.minimum(np.roll(need, 1), np.roll(need, -1)))
    step = 1.0 - np.exp(-block / (release_s * SR))
    g = need.copy()
    for _ in range(2):  # twice round the loop so the release wraps too
        level = g[-1]
        for i in range(nb):
            level = min(need[i], level + (1.0 - level) * step)
            g[i] = level
    centres = (np.arange(nb) + 0.5) * block
    pos = np.arange(nb * block)
    gain = np.interp(pos, np.concatenate([[centres[-1] - nb * block], centres, [centres[0] + nb * block]]),
                     np.concatenate([[g[-1]], g, [g[0]]]))[:n]
    return np.clip(x * gain, -ceiling, ceiling), g


STEM_SETUP = {
    # stem: (target active RMS in dBFS before the master, reverb send)
    "kick": (-17.0, 0.05), "snare": (-21.0, 0.22), "toms": (-21.0, 0.18), "perc": (-28.0, 0.15),
    "bass": (-17.5, 0.0), "guitar": (-20.0, 0.3), "strum": (-23.0, 0.2), "lead": (-18.5, 0.32),
    "lead2": (-20.5, 0.35), "organ": (-24.0, 0.25), "bell": (-22.0, 0.45),
}


DRUM_STEMS = ("kick", "snare", "toms", "perc")


def soft_clip(x, knee):
    """Linear up to `knee`, then bends smoothly towards 2 x knee."""
    a = np.abs(x)
    over = np.maximum(a - knee, 0.0)
    return np.sign(x) * np.where(a > knee, knee + knee * np.tanh(over / knee), a)


def master(song, stems, verbose=True):
    length = song.length
    mix = np.zeros((2, length))
    drums = np.zeros((2, length))
    send = np.zeros((2, length))
    for name, buf in stems.items():
        looped = fold(buf, length)
        if name in song.echo:
            delay_steps, fb, wet = song.echo[name]
            d = int(round(delay_steps * song.sixteenth()))
            looped = np.stack([circular_echo(looped[0], d, fb, wet), circular_echo(looped[1], d + 331, fb, wet)])
        target, rev = STEM_SETUP[name]
        target += song.levels.get(name, 0.0)
        rms = active_rms(looped)
        if rms <= 0:
            continue
        gain = 10 ** (target / 20) / rms
        (drums if name in DRUM_STEMS else mix)[:] += looped * gain
        send += looped * gain * rev
        if verbose:
            print(f"  {name:7s} active rms {20 * np.log10(rms):6.1f} dB -> {target:6.1f} dB", file=sys.stderr)
    # the drum bus is saturated so its hits do not drive the limiter
    drum_rms = active_rms(drums)
    mix += soft_clip(drums, drum_rms * 2.2)
    irs = reverb_ir(seed_of(song.name, "room"), rt60=song.reverb_rt60)
    mix += 0.7 * np.stack([circular_convolve(send[0], irs[0]), circular_convolve(send[1], irs[1])])
    mix = np.stack([fft_filter(mix[0], lo=36, order=3), fft_filter(mix[1], lo=36, order=3)])
    ceiling = 10 ** (CEILING_DB / 20)
    mix *= 10 ** (-11.5 / 20) / active_rms(mix)
    limited, gains = limiter(mix, ceiling * 0.985)
    limited *= ceiling / np.max(np.abs(limited))
    if verbose:
        gr = -20 * np.log10(np.percentile(gains, [50, 10, 1, 0]))
        print(f"  master: limiter reduction median {gr[0]:.1f} dB, p90 {gr[1]:.1f}, p99 {gr[2]:.1f}, "
              f"max {gr[3]:.1f}; active rms {20 * np.log10(active_rms(limited)):.1f} dBFS", file=sys.stderr)
    return limited


def to_pcm16(x):
    return np.round(np.clip(x, -1.0, 1.0) * 32767.0).astype("<i2").T.copy()


def write_wav(path, pcm):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(pcm.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())
        return data.astype(float) / 32768.0, w.getframerate()


def encode(song, wav_path, out_path):
    if song.fmt == "mp3":
        cmd = ["lame", "--quiet", "--noreplaygain", "-q", "2", "-b", "160", "--cbr", "-m", "j",
               "--resample", "44.1", "--tt", song.title, "--ta", "HOLLOWDRAWN", wav_path, out_path]
    else:
        cmd = ["oggenc", "-Q", "-q", "4", "--serial", str(song.serial), "-t", song.title,
               "-a", "HOLLOWDRAWN", "-o", out_path, wav_path]
    subprocess.run(cmd, check=True)


# ---------------------------------------------------------------------------
# The songs


def new_stems(song):
    return {k: np.zeros((2, song.length + TAIL)) for k in STEM_SETUP}


def song_sundown_gallop():
    """A minor, 140 bpm: galloping bass, twanging baritone guitar riff, a
    whistled theme, and a stampede to close the circle."""
    s = Song("sundown_gallop", "Sundown Gallop", 140, 32, "ogg", 140032)
    s.levels = {"lead": 0.5}
    s.echo = {"guitar": (3, 0.28, 0.35), "lead": (6, 0.2, 0.22)}
    s.reverb_rt60 = 1.8
    s.set_chords("Am | Am | G | G | F | F | E | E |"
                 "Am | Am | Dm | Dm | F | G | Am | E |"
                 "F | G | Am | Am | F | G | E | E |"
                 "Am | Am | G | F | Dm | Dm | E | E")
    st = new_stems(s)

    riff_a = ("a2 - - c3 - - e3 - A3 - - - g3 - e3 - | . . a2 - c3 - d3 - d#3 - E3 - - - . . |"
              "g2 - - b2 - - d3 - G3 - - - f3 - d3 - | . . g2 - b2 - c3 - c#3 - D3 - - - . . |"
              "f2 - - a2 - - c3 - F3 - - - e3 - c3 - | . . f2 - a2 - b2 - c3 - D3 - - - . . |"
              "e2 - - g#2 - - b2 - E3 - - - d3 - b2 - | . . e3 - f3 - e3 - d3 - c3 - b2 - g#2 - |")
    riff_d = ("a2 - - c3 - - e3 - A3 - - - g3 - e3 - | . . a2 - c3 - d3 - d#3 - E3 - - - . . |"
              "g2 - - b2 - - d3 - G3 - - - f3 - d3 - | f2 - - a2 - - c3 - F3 - - - e3 - c3 - |"
              "d3 - - f3 - - a3 - D4 - - - c4 - a3 - | . . d3 - f3 - g3 - g#3 - A3 - - - . . |"
              "e2 - - g#2 - - b2 - E3 - - - d3 - b2 - | . . e3 - f3 - e3 - d3 - c3 - b2 - g#2 - |")
    render_guitar_line(s, st["guitar"], s.notes(riff_a, 0), "riff", decay=1.4, bright=0.8)
    render_guitar_line(s, st["guitar"], s.notes(riff_d, 24), "riff2", decay=1.4, bright=0.8)
    arps = []
    for bar in range(8, 16):
        shape = GUITAR_SHAPES[s.chord_at(bar, 0)]
        order = [0, 2, 3, 4, 3, 2, 1, 2]
        arps += [Note(s.at(bar, 2 * i), s.at(0, 2), shape[min(k, len(shape) - 1)] + 12, 0.6) for i, k in enumerate(order)]
    render_guitar_line(s, st["strum"], arps, "arp", decay=0.5, bright=0.6, pan=0.35)

    whistle = ("a4 - - - e5 - - - | a5 - - - ^g5 ^a5 g5 e5 | f5 - - - d5 - - - | d5 e5 f5 - a5 - - - |"
               "c6 - - - ^b5 ^a5 - - | g5 - - - d5 - g5 - | a5 - - - e5 - c5 - | b4 - - - - - . . |")
    render_line(s, st["lead"], s.notes(whistle, 8, per_bar=8), "whistle", "whistle", pan=0.1)
    lead = ("c5 - a4 - f4 - a4 c5 | d5 - - - b4 - g4 - | e5 - - - - - d5 c5 | b4 c5 a4 - - - . . |"
            "a4 - c5 - f5 - e5 - | d5 - c5 - b4 - d5 - | e5 - - - ^d5 c5 b4 - | g#4 - - - e4 - . . |")
    render_guitar_line(s, st["guitar"], s.notes(lead, 16, per_bar=8), "lead", decay=2.2, bright=0.85, pan=-0.15)
    whistle2 = ("e5 - - - a5 - - - | c6 - - - ^b5 ^c6 b5 a5 | b5 - - - g5 - - - | a5 - - - f5 - c5 - |"
                "d5 - - - f5 - a5 - | d6 - - - ^c6 - a5 - | b5 - - - g#5 - - - | e5 - - - - - . . |")
    render_line(s, st["lead"], s.notes(whistle2, 24, per_bar=8), "whistle", "whistle2", pan=0.1)
    counter = ("a5 - - - - - - - | - - - - e5 - - - | d5 - - - - - - - | - - - - f5 - - - |"
               "e5 - - - - - - - | d5 - - - - - - - | e5 - - - - - - - | - - - - - - . . |")
    render_line(s, st["lead2"], s.notes(counter, 16, per_bar=8, soft=0.6), "whistle", "counter", pan=-0.3)

    gallop = "1 - 1 1 1 - 1 1 1 - 1 1 5 - 5 5"
    render_bass(s, st["bass"], s.bass_line(gallop, 0, 32))

    kick = "X.......X.......|X.......X.....x."
    snare_s = "....o.......o...|....o.......o..o"
    snare_b = "....X.......X...|....X.......X.xo"
    shaker = "xoxoxoxoxoxoxoxo"
    fill = "X.x.x.xxX.x.XxXx"
    k, sn, tm, sh = [], [], [], []
    for sec in range(4):
        b0 = sec * 8
        k += s.hits(kick * 3 + "X.......X.......|X.......X.......", b0)
        sn += s.hits((snare_s if sec == 0 else snare_b) * 3 + "....X.......X..." + "XxXxXXXX........", b0)
        sh += s.hits(shaker * 8, b0)
        tm += s.hits("." * 16 * 7 + fill, b0)
    render_hits(s, st["kick"], k, drum_kick)
    render_hits(s, st["snare"], sn, drum_snare, pan=0.05)
    render_hits(s, st["perc"], sh, drum_shaker, pan=0.35)
    toms = [lambda r: drum_tom(r, 170), lambda r: drum_tom(r, 125), lambda r: drum_tom(r, 90)]
    for i, (start, vel) in enumerate(tm):
        drum = (i % 11) * 3 // 11  # each fill runs from the high tom down to the floor tom
        rng = np.random.default_rng(seed_of(s.name, "tom", i))
        place(st["toms"], toms[drum](rng), start, vel, (-0.3, 0.0, 0.3)[drum])
    # low gallop toms under the stampede
    ht = s.hits(("X.xxX.xxX.xxX.xx" * 7) + "." * 16, 24)
    for i, (start, vel) in enumerate(ht):
        rng = np.random.default_rng(seed_of(s.name, "gtom", i % 4))
        place(st["toms"], drum_tom(rng, 80), start, vel * 0.6, 0.2)

    render_organ(s, st["organ"], 0, 32, center=60)
    return s, st


def song_rattlesnake_pass():
    """E minor, 150 bpm: strummed guitars, marching snare and castanets
    under a trumpet, with a Phrygian turn before the loop comes round."""
    s = Song("rattlesnake_pass", "Rattlesnake Pass", 150, 32, "mp3", 150032)
    s.levels = {"lead": 0.5, "strum": 1.0}
    s.echo = {"lead": (3, 0.18, 0.2), "guitar": (3, 0.25, 0.3)}
    s.reverb_rt60 = 1.6
    s.set_chords("Em | Em | C | B7 | Em | Em | C | B7 |"
                 "Em | D | C | B7 | Em | D | C | B7 |"
                 "Am | Am | Em | Em | F | F | B7 | B7 |"
                 "Em | D | C | B7 | Em | C | F | B7")
    st = new_stems(s)

    render_strums(s, st["strum"], s.strums("D..d..D.m.DuD.m.", 0, 16), "strum", pan=0.3)
    render_strums(s, st["strum"], s.strums("D.D.m.DuD.D.m.Du", 16, 8), "strum2", pan=0.3)
    render_strums(s, st["strum"], s.strums("D..d..D.m.DuD.m.", 24, 8), "strum3", pan=0.3)

    call = ("b4 - - - - - - - e5 - - - - - - - | . . . . . . . . . . . . b4 - e5 - |"
            "g5 - - - - - e5 - - - c5 - - - . . | b4 - - - - - - - d#5 - - - - - . . |")
    render_line(s, st["lead"], s.notes(call, 4), "trumpet", "call", pan=0.05)
    theme = ("b4 - - - - - e5 - - - - - g5 - f#5 - | f#5 - - - - - - - a5 - f#5 - d5 - - - |"
             "e5 - - - - - - - g5 - e5 - c5 - - - | d#5 - - - - - - - b4 - - - - - . . |"
             "e5 - - - - - b4 - e5 - - - g5 - b5 - | a5 - - - - - f#5 - d5 - - - . . a4 - |"
             "g5 - - - e5 - - - c5 - - - e5 - g5 - | f#5 - - - - - - - d#5 - - - - - . . |")
    render_line(s, st["lead"], s.notes(theme, 8), "trumpet", "theme", pan=0.05)
    twang = ("a3 - c4 - e4 - a4 - | g4 - e4 - c4 - d4 e4 | b3 - e4 - g4 - b4 - | a4 - g4 - f#4 - e4 - |"
             "f4 - a4 - c5 - a4 - | g4 - f4 - e4 - f4 - | d#4 - f#4 - a4 - b4 - | c5 - b4 - a4 - f#4 - |")
    render_guitar_line(s, st["guitar"], s.notes(twang, 16, per_bar=8), "twang", decay=2.0, bright=0.85, pan=-0.2)
    stabs = ("E5 . . . . . . . . . . . . . . . | . . . . . . . . E5 . . . G5 . . . |"
             "E5 . . . . . . . . . . . . . . . | . . . . . . . . E5 . . . B4 . . . |"
             "F5 . . . . . . . . . . . . . . . | . . . . . . . . A5 . . . F5 . . . |"
             "F#5 . . . . . . . . . . . . . . . | . . . . . . . . D#5 . . . . . . . |")
    render_line(s, st["lead2"], s.notes(stabs, 16), "trumpet", "stabs", pan=0.25)
    high = ("e5 - - - - - g5 - - - - - b5 - - - | a5 - - - - - f#5 - - - - - d5 - - - |"
            "e5 - - - - - g5 - c6 - - - b5 - g5 - | f#5 - - - - - - - d#5 - - - . . b4 - |"
            "e5 - - - - - - - g5 - - - b5 - - - | c6 - - - - - b5 - a5 - g5 - e5 - - - |"
            "f5 - - - - - a5 - c6 - - - a5 - f5 - | d#5 - - - - - - - ^e5 ^f#5 - - - - . . |")
    render_line(s, st["lead"], s.notes(high, 24), "trumpet", "high", pan=0.05)
    harmony = ("b4 - - - - - e5 - - - - - g5 - - - | f#5 - - - - - d5 - - - - - a4 - - - |"
               "c5 - - - - - e5 - g5 - - - g5 - e5 - | d#5 - - - - - - - b4 - - - . . . . |"
               "b4 - - - - - - - e5 - - - g5 - - - | g5 - - - - - g5 - e5 - e5 - c5 - - - |"
               "c5 - - - - - f5 - a5 - - - f5 - c5 - | b4 - - - - - - - ^c5 ^d#5 - - - - . . |")
    render_line(s, st["lead2"], s.notes(harmony, 24, soft=0.62, accent=0.75), "trumpet", "harmony", pan=-0.25)

    render_bass(s, st["bass"], s.bass_line("1 - 1 1 5 - 5 5 1 - 1 1 5 - 8 5", 0, 16, low=35))
    render_bass(s, st["bass"], s.bass_line("1 - 1 1 1 - 1 1 1 - 1 1 5 - 7 5", 16, 8, low=35))
    render_bass(s, st["bass"], s.bass_line("1 - 1 1 5 - 5 5 1 - 1 1 5 - 8 5", 24, 8, low=35))

    kick = "X.....x.X.......|X.....x.X...x..."
    march = "X..oX.ooX..oXoxo|X..oX.ooX.oxXoxo"
    roll = "XxxxXxxxXxxxXXXX"
    k, sn, cas, rim = [], [], [], []
    for sec in range(4):
        b0 = sec * 8
        k += s.hits(kick * 4, b0)
        sn += s.hits((march if sec != 0 else "....X.......X...|....X.......X.o.") * 3 + march[:17] + roll, b0)
        if sec >= 2:
            cas += s.hits("..x...x...x...xx" * 8, b0)
        rim += s.hits("x.o.x.o.x.o.x.o." * 8, b0)
    render_hits(s, st["kick"], k, drum_kick)
    render_hits(s, st["snare"], sn, lambda r: drum_snare(r, tone=210, snap=0.8), pan=-0.05)
    render_hits(s, st["perc"], cas, drum_castanet, pan=-0.35)
    render_hits(s, st["perc"], rim, drum_rim, gain=0.5, pan=0.3)
    tm = s.hits("." * 16 * 15 + "........X.X.XxXx", 16)
    for i, (start, vel) in enumerate(tm):
        rng = np.random.default_rng(seed_of(s.name, "tom", i))
        place(st["toms"], drum_tom(rng, (150, 150, 110, 110, 85, 85)[i]), start, vel, (-0.3, -0.3, 0, 0, 0.3, 0.3)[i])

    render_organ(s, st["organ"], 8, 24, center=62, vel=0.9)
    return s, st


def song_bell_at_high_noon():
    """D minor, 126 bpm: a ticking clock, a tolling bell and a tremolo
    guitar; then the gallop, a whistled theme and the showdown."""
    s = Song("bell_at_high_noon", "Bell at High Noon", 126, 32, "ogg", 126032)
    s.levels = {"lead": 0.5, "bell": -1.0}
    s.echo = {"guitar": (3, 0.3, 0.35), "lead": (6, 0.22, 0.25), "lead2": (6, 0.22, 0.25)}
    s.reverb_rt60 = 2.2
    s.set_chords("Dm | Dm | Bb | A | Dm | Dm | Gm | A |"
                 "Dm | C | Bb | A | Dm | C | Bb | A |"
                 "Gm | Gm | Dm | Dm | Bb | C | A | A |"
                 "Dm | C | Bb | A | Dm | C | Bb | A")
    st = new_stems(s)

    trem = ("d4 - - - - - - - | f4 - - - e4 - - - | d4 - - - - - - - | c#4 - - - e4 - - - |"
            "a4 - - - - - - - | bb4 - - - a4 - - - | g4 - - - f4 - - - | e4 - - - c#4 - . . |")
    render_guitar_line(s, st["guitar"], s.notes(trem, 0, per_bar=8, soft=0.7), "trem", decay=1.0,
                       bright=0.8, tremolo_steps=2, pan=-0.2)
    theme = ("a4 - - - - - d5 - - - - - f5 - - - | e5 - - - - - - - c5 - - - g4 - - - |"
             "d5 - - - - - f5 - - - - - bb5 - - - | a5 - - - - - - - - - - - . . . . |"
             "a5 - - - - - f5 - - - - - d5 - - - | g5 - - - - - e5 - - - - - c5 - - - |"
             "d5 - - - f5 - - - bb5 - - - a5 - g5 - | a5 - - - - - - - c#6 - - - - - . . |")
    render_line(s, st["lead"], s.notes(theme, 8), "whistle", "theme", pan=0.1)
    low = ("g3 - - - bb3 - d4 - G4 - - - f4 - d4 - | bb3 - - - c4 - d4 - - - - - . . . . |"
           "a3 - - - d4 - f4 - A4 - - - g4 - f4 - | e4 - - - f4 - e4 - d4 - - - . . . . |"
           "bb3 - - - d4 - f4 - Bb4 - - - a4 - f4 - | c4 - - - e4 - g4 - C5 - - - bb4 - g4 - |"
           "a4 - - - - - - - c#4 - - - e4 - - - | a3 - - - - - - - . . . . . . . . |")
    render_guitar_line(s, st["guitar"], s.notes(low, 16), "low", decay=2.2, bright=0.85, pan=-0.2)
    over = ("d6 - - - - - - - | ^c6 ^bb5 - - a5 - - - | f5 - - - - - - - | e5 - - - d5 - - - |"
            "d6 - - - - - - - | e6 - - - - - - - | c#6 - - - - - - - | a5 - - - - - . . |")
    render_line(s, st["lead2"], s.notes(over, 16, per_bar=8, soft=0.65), "whistle", "over", pan=0.3)
    theme2 = theme.replace("c#6 - - - - - . .", "e5 - - - - - . .")
    render_line(s, st["lead"], s.notes(theme2, 24), "whistle", "theme2", pan=0.1)
    unison = [Note(n.start, n.length, n.midi - 12, n.vel * 0.8, n.slur) for n in s.notes(theme2, 24)]
    render_guitar_line(s, st["guitar"], unison, "unison", decay=1.2, bright=0.8, tremolo_steps=2, pan=-0.2)

    render_bass(s, st["bass"], s.bass_line("1 - - - - - - - 1 - - - - - - -", 0, 8, low=33))
    render_bass(s, st["bass"], s.bass_line("1 - 1 1 1 - 1 1 1 - 1 1 5 - 5 5", 8, 24, low=33))

    k, sn, tm, pc, wb = [], [], [], [], []
    k += s.hits("X..x............" * 7 + "X..x....X..x....", 0)
    wb += s.hits("x...o...x...o..." * 8, 0)
    k += s.hits("X.......X.......|X.......X.....x." * 4, 8)
    sn += s.hits("....o.......o..." * 7 + "....o.......oxoX", 8)
    wb += s.hits("x...o...x...o..." * 8, 8)
    for sec in (2, 3):
        b0 = sec * 8
        k += s.hits("X.......X.......|X.....x.X......." * 4, b0)
        sn += s.hits("....X.......X...|....X.......X..o" * 3 + "....X.......X...", b0)
        pc += s.hits("xoxoxoxoxoxoxoxo" * 8, b0)
        tm += s.hits("X.xxX.xxX.xxX.xx" * 7 + "." * 16, b0)
    sn += s.hits("........XxXxXXXX", 23)
    sn += s.hits("XxXxXXXXXxXxXXXX", 31)
    render_hits(s, st["kick"], k, drum_kick)
    render_hits(s, st["snare"], sn, drum_snare, pan=0.05)
    render_hits(s, st["perc"], pc, drum_shaker, pan=0.35)
    render_hits(s, st["perc"], wb, lambda r: drum_woodblock(r, 900), gain=1.6, pan=-0.3)
    for i, (start, vel) in enumerate(tm):
        rng = np.random.default_rng(seed_of(s.name, "gtom", i % 4))
        place(st["toms"], drum_tom(rng, 78), start, vel * 0.7, 0.2)

    render_bells(s, st["bell"], [s.at(0, 0), s.at(4, 0), s.at(24, 0), s.at(28, 0)], 62)
    render_organ(s, st["organ"], 0, 32, center=57, vel=0.9)
    return s, st


SONGS = [song_sundown_gallop, song_rattlesnake_pass, song_bell_at_high_noon]


# ---------------------------------------------------------------------------
# Checks: decode what was written and look at the loop seam


def decode(path, tmp):
    out = os.path.join(tmp, os.path.basename(path) + ".dec.wav")
    if path.endswith(".ogg"):
        subprocess.run(["oggdec", "-Q", "-o", out, path], check=True)
    else:
        subprocess.run(["lame", "--quiet", "--decode", path, out], check=True)
    return read_wav(out)[0]


def seam_report(x, length):
    """Compares the jump from the last sample to the first with the jumps
    between neighbouring samples, and the same for the slope."""
    d1 = np.abs(np.diff(x, axis=0)).max(axis=1)
    seam1 = np.abs(x[0] - x[-1]).max()
    d2 = np.abs(x[2:] - 2 * x[1:-1] + x[:-2]).max(axis=1)
    seam2 = max(np.abs(x[0] - 2 * x[-1] + x[-2]).max(), np.abs(x[1] - 2 * x[0] + x[-1]).max())
    return {
        "samples": len(x), "whole_loop": len(x) == length, "seam_jump": seam1,
        "jump_median": float(np.median(d1)), "jump_p99": float(np.percentile(d1, 99)),
        "seam_curve": seam2, "curve_p99": float(np.percentile(d2, 99)),
        "peak_dbfs": 20 * np.log10(np.abs(x).max() + 1e-12),
    }


def picture(x, path, title):
    from PIL import Image, ImageDraw

    mono = x.mean(axis=1)
    width, spec_h, wave_h, seam_h = 1200, 300, 120, 120
    img = Image.new("RGB", (width, spec_h + wave_h + seam_h + 20), (16, 16, 20))
    draw = ImageDraw.Draw(img)
    nfft, hop = 2048, max(1, (len(mono) - 2048) // width)
    win = np.hanning(nfft)
    frames = np.stack([mono[i * hop:i * hop + nfft] * win for i in range(width)])
    mag = 20 * np.log10(np.abs(np.fft.rfft(frames, axis=1)) + 1e-9)
    freqs = np.fft.rfftfreq(nfft, 1.0 / SR)
    rows = np.geomspace(30, 16000, spec_h)[::-1]
    cols = np.array([np.interp(rows, freqs, m) for m in mag]).T
    top = np.percentile(cols, 99.5)
    v = np.clip((cols - (top - 70)) / 70, 0, 1)
    rgb = np.stack([v ** 0.7 * 255, v ** 1.6 * 230, (1 - v) * v * 4 * 160], axis=-1).astype(np.uint8)
    img.paste(Image.fromarray(rgb), (0, 20))
    draw.text((4, 4), title, fill=(230, 230, 230))
    y0 = spec_h + 20
    blocks = np.array_split(np.abs(mono), width)
    for i, b in enumerate(blocks):
        h = int(b.max() * wave_h / 2)
        r = int(np.sqrt(np.mean(b ** 2)) * wave_h / 2)
        draw.line([(i, y0 + wave_h // 2 - h), (i, y0 + wave_h // 2 + h)], fill=(90, 120, 160))
        draw.line([(i, y0 + wave_h // 2 - r), (i, y0 + wave_h // 2 + r)], fill=(170, 210, 250))
    # the seam: last 600 samples then the first 600, left channel
    y1 = y0 + wave_h
    seam = np.concatenate([x[-600:, 0], x[:600, 0]])
    pts = [(int(i * width / len(seam)), int(y1 + seam_h / 2 - s * seam_h / 2)) for i, s in enumerate(seam)]
    draw.line([(width // 2, y1), (width // 2, y1 + seam_h)], fill=(200, 60, 60))
    draw.line(pts, fill=(240, 240, 120))
    img.save(path)


# ---------------------------------------------------------------------------


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(root, "assets", "sound", "bgm"))
    ap.add_argument("--only", help="render only the track with this file stem")
    ap.add_argument("--wav", help="also keep the mastered WAVs in this folder")
    ap.add_argument("--check", help="decode the written files, check the loop seams, draw PNGs here")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for make in SONGS:
            if args.only and make.__name__ != "song_" + args.only:
                continue
            song, stems = make()
            print(f"{song.name}: {song.bars} bars at {song.bpm} bpm, {song.length} samples "
                  f"({song.length / SR:.2f} s)", file=sys.stderr)
            pcm = to_pcm16(master(song, stems))
            wav_path = os.path.join(args.wav or tmp, song.name + ".wav")
            if args.wav:
                os.makedirs(args.wav, exist_ok=True)
            write_wav(wav_path, pcm)
            out_path = os.path.join(args.out, f"{song.name}.{song.fmt}")
            encode(song, wav_path, out_path)
            print(f"  wrote {out_path} ({os.path.getsize(out_path)} bytes)", file=sys.stderr)
            if args.check:
                os.makedirs(args.check, exist_ok=True)
                ref = pcm.astype(float) / 32768.0
                rep = seam_report(ref, song.length)
                print("  master  " + " ".join(f"{k}={v:.4g}" if isinstance(v, float) else f"{k}={v}"
                                              for k, v in rep.items()), file=sys.stderr)
                dec = decode(out_path, tmp)
                rep = seam_report(dec, song.length)
                print("  decoded " + " ".join(f"{k}={v:.4g}" if isinstance(v, float) else f"{k}={v}"
                                              for k, v in rep.items()), file=sys.stderr)
                if rep["seam_jump"] > rep["jump_p99"] or rep["seam_curve"] > rep["curve_p99"]:
                    print("  LOOP SEAM STANDS OUT", file=sys.stderr)
                    failed = True
                picture(dec, os.path.join(args.check, song.name + ".png"),
                        f"{song.title}  {song.bpm} bpm  {song.bars} bars  {len(dec) / SR:.2f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
