"""The three single images: the bullet and the cartridge icon (light on black,
drawn subtractively with transparency off) and the flag (drawn normally over
the white stage, so its background is exactly white)."""

import math

import numpy as np
from PIL import Image

from .raster import SCALE


def _grid(width, height):
    """Pixel-centre coordinates of the supersampled grid, in final pixels."""
    ys, xs = np.mgrid[0:height * SCALE, 0:width * SCALE]
    return (xs + 0.5) / SCALE, (ys + 0.5) / SCALE


def _down(a, width, height):
    return a.reshape(height, SCALE, width, SCALE).mean(axis=(1, 3))


def _lathe(xs, ys, cy, profile, shade):
    """A body of revolution lying along x: profile(x) gives its radius (0
    outside), shade(x, n) its brightness for n = -1 (top) .. 1 (bottom).
    Returns (coverage, ink) on the supersampled grid."""
    r = profile(xs)
    n = np.where(r > 0, (ys - cy) / np.maximum(r, 1e-6), 2.0)
    inside = np.abs(n) <= 1.0
    return inside.astype(np.float64), np.where(inside, shade(xs, np.clip(n, -1, 1)), 0.0)


def _cylinder_light(n, low=0.42, high=1.0, spot=-0.45):
    """Brightness across a lit cylinder: a highlight above the middle,
    darker toward both silhouette edges."""
    across = np.sqrt(np.clip(1 - n * n, 0, 1))
    glint = np.exp(-((n - spot) / 0.28) ** 2)
    return np.clip(low + (high - low) * (0.55 * across + 0.6 * glint), 0, 1)


def bullet():
    """24x6: a round-nosed slug pointing right with a short fading streak."""
    w, h = 24, 6
    xs, ys = _grid(w, h)
    cy = 3.0

    def profile(x):
        body = np.where((x >= 12.5) & (x <= 18.5), 2.25, 0.0)
        t = np.clip((x - 18.5) / 5.0, 0, 1)
        nose = np.where((x > 18.5) & (x <= 23.5), 2.25 * np.sqrt(np.clip(1 - t * t, 0, 1)), 0.0)
        return np.maximum(body, nose)

    cov, ink = _lathe(xs, ys, cy, profile, lambda x, n: _cylinder_light(n, 0.55, 1.0))
    streak_t = np.clip((xs - 0.5) / 12.0, 0, 1)
    streak = (np.abs(ys - cy) <= 0.9 * (0.4 + 0.6 * streak_t)) & (xs >= 0.5) & (xs < 12.5)
    value = np.where(cov > 0, ink, np.where(streak, 0.18 + 0.5 * streak_t ** 1.5, 0.0))
    grey = np.round(_down(value, w, h) * 255).astype(np.uint8)
    return Image.fromarray(np.dstack([grey] * 3), "RGB")


def cartridge():
    """64x26 icon: a revolver cartridge lying on its side, brass case with a
    rim and a lead bullet, lit from above."""
    w, h = 64, 26
    xs, ys = _grid(w, h)
    cy = 13.0

    def profile(x):
        rim = np.where((x >= 2.0) & (x < 5.0), 9.6, 0.0)
        groove = np.where((x >= 5.0) & (x < 6.6), 7.6, 0.0)
        case = np.where((x >= 6.6) & (x < 40.0), 8.6, 0.0)
        t = np.clip((x - 40.0) / 21.0, 0, 1)
        head = np.where((x >= 40.0) & (x <= 61.5),
                        8.0 * np.sqrt(np.clip(1 - t ** 2.4, 0, 1)), 0.0)
        return np.maximum.reduce([rim, groove, case, head])

    def shade(x, n):
        brass = _cylinder_light(n, 0.50, 1.0)
        lead = _cylinder_light(n, 0.34, 0.82, spot=-0.35)
        v = np.where(x < 40.0, brass, lead)
        v = np.where((x >= 5.0) & (x < 6.6), v * 0.45, v)          # extractor groove
        v = np.where((x >= 39.2) & (x < 40.6), v * 0.35, v)         # case mouth
        v = np.where((x >= 2.0) & (x < 2.8), v * 0.7, v)            # rim edge
        return v

    cov, ink = _lathe(xs, ys, cy, profile, shade)
    grey = np.round(_down(ink * cov, w, h) * 255).astype(np.uint8)
    return Image.fromarray(np.dstack([grey] * 3), "RGB")


def flag():
    """40x45: a dark green pennant waving from a dark pole with a knob and
    a foot, on the stage's white."""
    w, h = 40, 45
    xs, ys = _grid(w, h)
    white = np.ones(xs.shape + (3,))
    img = white.copy()

    def paint(mask, colour):
        nonlocal img
        c = np.array(colour, np.float64) / 255.0
        img = np.where(mask[..., None], c, img)

    # cloth: from the pole to x 38, rows 5..25, edges rippling in a travelling wave
    x0, x1 = 7.0, 38.0
    u = np.clip((xs - x0) / (x1 - x0), 0, 1)
    wave = 1.8 * np.sin(u * 2.4 * math.pi - 0.6) * u
    top, bottom = 5.0 + wave + 0.8 * u, 25.0 + wave - 1.2 * u
    cloth = (xs >= x0) & (xs <= x1 - 0.0) & (ys >= top) & (ys <= bottom)
    fold = 0.5 + 0.5 * np.cos(u * 2.4 * math.pi - 0.6)          # light on the crests
    base = np.array([26, 110, 52], np.float64) / 255.0
    dark = np.array([12, 64, 28], np.float64) / 255.0
    shade = dark + (base - dark) * fold[..., None]
    img = np.where(cloth[..., None], shade, img)
    # a pale stripe across the cloth
    stripe = cloth & (np.abs(ys - (top + bottom) / 2) <= 1.6)
    paint(stripe, (200, 214, 190))
    # pole, knob and foot
    paint((xs >= 5.0) & (xs <= 7.4) & (ys >= 3.0) & (ys <= 44.0), (60, 60, 64))
    paint((xs - 6.2) ** 2 + (ys - 3.0) ** 2 <= 2.4 ** 2, (150, 120, 40))
    paint((xs >= 1.0) & (xs <= 11.5) & (ys >= 42.0) & (ys <= 44.5), (60, 60, 64))
    out = np.stack([_down(img[..., k], w, h) for k in range(3)], -1)
    out = np.round(out * 255).astype(np.uint8)
    return Image.fromarray(out, "RGB")
