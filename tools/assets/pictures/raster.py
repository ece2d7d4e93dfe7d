"""Supersampled grey-ink canvas: shapes are painted at SCALE times the final
resolution as hard-edged polygons, then box-filtered down, which gives smooth
antialiased edges with no dependence on the rasteriser's own smoothing."""

import math

import numpy as np
from PIL import Image, ImageDraw

SCALE = 4


def circle_points(centre, radius, count=28):
    cx, cy = centre
    return [(cx + radius * math.cos(2 * math.pi * i / count),
             cy + radius * math.sin(2 * math.pi * i / count)) for i in range(count)]


def convex_hull(points):
    pts = sorted(set((round(x, 4), round(y, 4)) for x, y in points))
    if len(pts) < 3:
        return pts

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def blob(circles):
    """Convex hull of several (centre, radius) circles: capsules, tapered limbs."""
    pts = []
    for centre, radius in circles:
        pts += circle_points(centre, radius)
    return convex_hull(pts)


class Canvas:
    """Premultiplied ink and coverage, both 0..1, at SCALE x resolution."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.ink = np.zeros((height * SCALE, width * SCALE), np.float64)
        self.alpha = np.zeros_like(self.ink)

    def _mask(self, points, line_width=0.0):
        """Boolean mask of a filled polygon (optionally with a thick rim),
        cropped to its bounding box; returns (mask, y0, x0) or None."""
        pts = [(x * SCALE, y * SCALE) for x, y in points]
        pad = line_width * SCALE / 2 + 2
        x0 = max(int(math.floor(min(p[0] for p in pts) - pad)), 0)
        y0 = max(int(math.floor(min(p[1] for p in pts) - pad)), 0)
        x1 = min(int(math.ceil(max(p[0] for p in pts) + pad)), self.width * SCALE)
        y1 = min(int(math.ceil(max(p[1] for p in pts) + pad)), self.height * SCALE)
        if x1 <= x0 or y1 <= y0:
            return None
        img = Image.new("L", (x1 - x0, y1 - y0), 0)
        draw = ImageDraw.Draw(img)
        local = [(x - x0, y - y0) for x, y in pts]
        draw.polygon(local, fill=255)
        if line_width > 0:
            draw.line(local + [local[0]], fill=255, width=max(1, round(line_width * SCALE)),
                      joint="curve")
        return np.asarray(img) > 127, y0, x0

    def fill(self, points, ink, opacity=1.0):
        """Paints a polygon over what is there; ink and opacity in 0..1."""
        got = self._mask(points)
        if got is None:
            return
        mask, y0, x0 = got
        h, w = mask.shape
        m = mask * opacity
        ink_view = self.ink[y0:y0 + h, x0:x0 + w]
        alpha_view = self.alpha[y0:y0 + h, x0:x0 + w]
        ink_view *= 1 - m
        ink_view += m * ink
        alpha_view *= 1 - m
        alpha_view += m

    def seam(self, points, width, ink):
        """Re-inks a rim of `width` pixels around the polygon (and its inside)
        without adding coverage: a dark seam where the shape will overlap parts
        already painted, nothing over the empty background."""
        got = self._mask(points, line_width=2 * width)
        if got is None:
            return
        mask, y0, x0 = got
        h, w = mask.shape
        ink_view = self.ink[y0:y0 + h, x0:x0 + w]
        alpha_view = self.alpha[y0:y0 + h, x0:x0 + w]
        ink_view[mask] = ink * alpha_view[mask]

    def shape(self, points, ink, seam=0.0, seam_ink=0.14):
        if seam > 0:
            self.seam(points, seam, seam_ink)
        self.fill(points, ink)

    def downsample(self):
        """Returns (ink, alpha) as uint8 arrays at final resolution; the ink is
        straight (not premultiplied) and 0 wherever coverage is 0."""
        h, w = self.height, self.width
        a = self.alpha.reshape(h, SCALE, w, SCALE).mean(axis=(1, 3))
        p = self.ink.reshape(h, SCALE, w, SCALE).mean(axis=(1, 3))
        alpha = np.clip(np.round(a * 255), 0, 255).astype(np.uint8)
        ink = np.where(a > 0, p / np.maximum(a, 1e-9), 0.0)
        ink = np.clip(np.round(ink * 255), 0, 255).astype(np.uint8)
        ink[alpha == 0] = 0
        return ink, alpha

    def to_rgba(self):
        ink, alpha = self.downsample()
        return Image.fromarray(np.dstack([ink, ink, ink, alpha]), "RGBA")
