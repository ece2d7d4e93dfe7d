#!/usr/bin/python3
"""Generates the game's pictures: the 66 fighter sprites under image/chara/,
and bullet.png, remain.png and flag.png under image/other/, into the given
asset directory (default: the repository's assets/). Also writes the proof
pictures (contact sheet, mock battle frame) to tools/assets/proof/.

Run with Debian's python3 (Pillow and numpy):
    /usr/bin/python3 tools/assets/make_pictures.py [ASSET_DIR] [--no-proof]

The output is the same byte for byte on every run: no randomness, no clock,
and PNGs are written without timestamps or other varying chunks."""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from pictures import images, poses, proof  # noqa: E402
from pictures.raster import Canvas  # noqa: E402
from pictures.rig import GROUND, paint  # noqa: E402

EDGE = 2  # px kept clear at the left, right and top edges


def save(img, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, format="PNG", optimize=True)


def render_sprites():
    """Returns ({name: RGBA image}, {name: marks}, catalogue order)."""
    sprites, marks, order = {}, {}, []
    for name, width, frames in poses.series():
        order.append((name, len(frames), width))
        for i, pose in enumerate(frames):
            canvas = Canvas(width, int(GROUND))
            marks[f"{name}{i}"] = paint(canvas, pose)
            img = canvas.to_rgba()
            check_clear_edges(f"{name}{i}", img)
            sprites[f"{name}{i}"] = img
    return sprites, marks, order


def check_clear_edges(name, img):
    """Nothing may be cut off: the left, right and top edges stay empty
    (the soles stand on the bottom edge)."""
    alpha = img.getchannel("A")
    w, h = img.size
    for box in ((0, 0, EDGE, h), (w - EDGE, 0, w, h), (0, 0, w, EDGE)):
        if alpha.crop(box).getbbox() is not None:
            raise SystemExit(f"{name}: ink within {EDGE} px of an edge {box}")


def check_muzzles(marks):
    for name, frame in poses.FIRING.items():
        mx, my = marks[f"{name}{frame}"]["muzzle"]
        want = poses.MUZZLE_Y[name]
        if abs(my - want) > 1.0:
            raise SystemExit(f"{name}{frame}: muzzle at y {my:.1f}, wanted {want}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("assets", nargs="?", default=os.path.join(HERE, "..", "..", "assets"))
    parser.add_argument("--no-proof", action="store_true", help="skip the proof pictures")
    args = parser.parse_args()
    out = os.path.normpath(args.assets)

    sprites, marks, order = render_sprites()
    check_muzzles(marks)
    for name, img in sprites.items():
        save(img, os.path.join(out, "image", "chara", f"{name}.png"))
    bullet, remain, flag = images.bullet(), images.cartridge(), images.flag()
    save(bullet, os.path.join(out, "image", "other", "bullet.png"))
    save(remain, os.path.join(out, "image", "other", "remain.png"))
    save(flag, os.path.join(out, "image", "other", "flag.png"))

    if not args.no_proof:
        proof_dir = os.path.join(HERE, "proof")
        # the bullet as the game first draws it after each firing frame:
        # one cell on from the shooter's cell, at the shot's height
        shots = {"image": bullet}
        for name, frame in poses.FIRING.items():
            shots[(name, frame)] = (35 + poses.CELL, int(poses.MUZZLE_Y[name]) - 3)
        save(proof.contact_sheet(sprites, order, shots), os.path.join(proof_dir, "contact_sheet.png"))
        save(proof.mock_battle(sprites, bullet, remain, flag, "Shot0", "Shot0"),
             os.path.join(proof_dir, "mock_battle.png"))

    for name, frame in poses.FIRING.items():
        mx, my = marks[f"{name}{frame}"]["muzzle"]
        print(f"{name}{frame}: muzzle at ({mx:.1f}, {my:.1f})")
    print(f"wrote {len(sprites)} sprites and 3 images under {out}")


if __name__ == "__main__":
    main()
