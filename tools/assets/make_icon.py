#!/usr/bin/python3
"""The desktop icon: the two gunfighters facing off over the flag, drawn from
the game's own Shot sprite the way the game tints it. Drawn once at 256x256
and scaled down to each size the hicolor theme looks for, so every size
shows the same picture:
    /usr/bin/python3 tools/assets/make_icon.py [output-folder]
writes hollowdrawn-N.png for each size N into packaging/icons/ (or the
folder given)."""
import os
import sys

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIZE = 128
SIZES = (16, 24, 32, 48, 64, 128, 256)


def tinted(sprite, modulation):
    """Subtract the modulated ink from white, as the game's stage does."""
    out = Image.new("RGBA", sprite.size, (0, 0, 0, 0))
    src = sprite.load()
    dst = out.load()
    for y in range(sprite.height):
        for x in range(sprite.width):
            r, g, b, a = src[x, y]
            if a == 0:
                continue
            ink = [c * m // 255 * a // 255 for c, m in zip((r, g, b), modulation)]
            dst[x, y] = (255 - ink[0], 255 - ink[1], 255 - ink[2], a)
    return out


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "packaging", "icons")
    os.makedirs(out_dir, exist_ok=True)
    sprite = Image.open(os.path.join(ROOT, "assets", "image", "chara", "Shot1.png")).convert("RGBA")
    canvas = Image.new("RGBA", (SIZE * 2, SIZE * 2), (0, 0, 0, 0))
    draw = ImageDraw.Draw(canvas)
    draw.rounded_rectangle((4, 4, SIZE * 2 - 5, SIZE * 2 - 5), radius=40, fill=(255, 255, 255, 255),
                           outline=(20, 20, 20, 255), width=6)
    draw.rectangle((10, 206, SIZE * 2 - 11, 220), fill=(176, 176, 176, 255))
    box = (30, 25, 150, 150)
    scale = (int(120 * 1.6), int(125 * 1.6))
    red = tinted(sprite, (0, 255, 255)).crop(box).resize(scale, Image.LANCZOS)
    blue = tinted(sprite, (255, 255, 0)).crop(box).resize(scale, Image.LANCZOS).transpose(Image.FLIP_LEFT_RIGHT)
    canvas.alpha_composite(red, (-40, 6))
    canvas.alpha_composite(blue, (SIZE * 2 - scale[0] + 40, 6))
    for size in SIZES:
        icon = canvas if size == SIZE * 2 else canvas.resize((size, size), Image.LANCZOS)
        icon.save(os.path.join(out_dir, f"hollowdrawn-{size}.png"), optimize=False)


if __name__ == "__main__":
    main()
