"""Proof pictures: the sprites as the game shows them, subtracted from the
white stage with each side's colour modulation, blue mirrored."""

import numpy as np
from PIL import Image, ImageDraw

RED_MOD = (0, 255, 255)
BLUE_MOD = (255, 255, 0)


def subtract(dest, img, x, y, mod=(255, 255, 255), mirror=False, use_alpha=True):
    """Subtractive draw as the game does it: every channel loses
    (image * mod / 255) * alpha / 255, clamped at 0 (alpha counts as 255 with
    transparency off). dest is an HxWx3 integer array."""
    rgba = np.asarray(img.convert("RGBA")).astype(np.int64)
    if mirror:
        rgba = rgba[:, ::-1]
    h, w = rgba.shape[:2]
    # the platform's integer steps: modulate, then weight by opacity
    amount = rgba[..., :3] * np.array(mod, np.int64) // 255
    if use_alpha:
        amount = amount * rgba[..., 3:4] // 255
    x0, y0 = max(x, 0), max(y, 0)
    x1, y1 = min(x + w, dest.shape[1]), min(y + h, dest.shape[0])
    if x1 <= x0 or y1 <= y0:
        return
    region = dest[y0:y1, x0:x1] - amount[y0 - y:y1 - y, x0 - x:x1 - x]
    dest[y0:y1, x0:x1] = np.clip(region, 0, 255)


def contact_sheet(sprites, order, bullet):
    """sprites: name -> Image; order: [(series, count, width)]. One row of red
    pictures and one of blue (mirrored) per series, with the ground line, the
    start and end cell centres, and for the firing frame the bullet where the
    game first draws it."""
    pad, label_h, gap = 10, 16, 8
    row_h = 150 + label_h + gap
    width = pad * 2 + max(sum(w + gap for _ in range(n)) for _, n, w in order)
    height = pad * 2 + len(order) * 2 * row_h
    sheet = np.full((height, width, 3), 255, np.int32)
    labels = []
    y = pad
    for name, count, w in order:
        for mod, mirror in ((RED_MOD, False), (BLUE_MOD, True)):
            x = pad
            for i in range(count):
                top = y + label_h
                box = (x, top, x + w, top + 150)
                sheet[box[1]:box[3], box[0]:box[2]] = (246, 246, 246)
                sheet[top + 150 - 1, x:x + w] = (200, 200, 200)
                for cx in ((75,) if w == 150 else (75, 135)):
                    mx = x + (w - 1 - cx if mirror else cx)
                    sheet[top + 150:top + 150 + 4, mx] = (120, 120, 120)
                subtract(sheet, sprites[f"{name}{i}"], x, top, mod, mirror)
                firing = bullet.get((name, i))
                if firing is not None:
                    bx, by = firing
                    bimg = bullet["image"]
                    bx = x + (w - bx - bimg.width if mirror else bx)
                    subtract(sheet, bimg, bx, top + by, (255, 255, 255), mirror, use_alpha=False)
                labels.append(((x, y + 2), f"{name}{i}"))
                x += w + gap
            y += row_h
    img = Image.fromarray(sheet.astype(np.uint8), "RGB")
    draw = ImageDraw.Draw(img)
    for pos, text in labels:
        draw.text(pos, text, fill=(40, 40, 40))
    return img


def mock_battle(sprites, bullet_img, remain_img, flag_img, red_pose, blue_pose,
                red_cell=2, blue_cell=9, ammo=(3, 5)):
    """One battle frame painted the way the game paints it (no text)."""
    frame = np.full((600, 800, 3), 255, np.int32)
    frame[0:75] = 0
    frame[525:600] = 0
    flag = np.asarray(flag_img.convert("RGB")).astype(np.int32)
    frame[422:422 + flag.shape[0], 385:385 + flag.shape[1]] = flag
    grey = (0xB0, 0xB0, 0xB0)
    for k in range(13):
        frame[467:523, 12 + 60 * k:68 + 60 * k] = grey
    for k in range(12):
        frame[407:463, 68 + 60 * k:72 + 60 * k] = grey
    subtract(frame, sprites[red_pose], 60 * red_cell - 35, 315, RED_MOD)
    subtract(frame, sprites[blue_pose], 60 * blue_cell - 35, 315, BLUE_MOD, mirror=True)
    # bullets on their first visible frame: one cell on from the shooter
    subtract(frame, bullet_img, 60 * (red_cell + 1), 465 - 86, use_alpha=False)
    subtract(frame, bullet_img, 60 * (blue_cell - 1), 465 - 86, mirror=True, use_alpha=False)
    # ammunition gauges: loaded slots, then spent ones
    for side, rounds in enumerate(ammo):
        spent = (0, 192, 192) if rounds == 0 else (0, 0, 192) if rounds == 1 else (64, 64, 64)
        for i in range(5):
            x = 3 + 70 * i if side == 0 else 733 - 70 * i
            mod = (192, 192, 192) if i < rounds else spent
            subtract(frame, remain_img, x, 83, mod, mirror=side == 1, use_alpha=False)
    return Image.fromarray(np.clip(frame, 0, 255).astype(np.uint8), "RGB")
