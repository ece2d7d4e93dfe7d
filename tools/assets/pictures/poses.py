"""Every frame of every sprite series as a pose of the rig.

Picture coordinates: x from the left edge, y down from the top, the ground
at y 150. Standing-type pictures are 150 wide with the body at x 75; the
moving series are 300 wide, start at the same place and end one cell (60 px)
further right. Muzzle targets put the revolver's muzzle at the middle of the
bullet the game draws for that shot (its top at 465 - height on screen, the
picture's top at 315): y 67 for Shot, 58 for StepShot, 83 for DefensiveShot.
"""

W = 150                 # standing-type picture width
WIDE = W + 150          # moving series
CELL = 60               # one lane cell

MUZZLE_Y = {"Shot": 67.0, "StepShot": 58.0, "DefensiveShot": 83.0}
FIRING = {"Shot": 0, "StepShot": 2, "DefensiveShot": 3}


def lerp(a, b, t):
    """Blend two poses key by key (numbers and tuples of numbers); a key
    present in one pose only is taken from the nearer one."""
    out = {}
    for k in set(a) | set(b):
        if k in a and k in b:
            va, vb = a[k], b[k]
            if isinstance(va, (int, float)) and not isinstance(va, bool) and isinstance(vb, (int, float)):
                out[k] = va + (vb - va) * t
            elif isinstance(va, tuple) and isinstance(vb, tuple) and len(va) == len(vb) \
                    and all(isinstance(q, (int, float)) for q in va + vb):
                out[k] = tuple(p + (q - p) * t for p, q in zip(va, vb))
            else:
                out[k] = va if t < 0.5 else vb
        else:
            src = a if k in a else b
            if (src is a) == (t < 0.5):
                out[k] = src[k]
    return out


def moved(pose, dx):
    """The same pose dx px further right (targets included)."""
    out = dict(pose)
    out["x"] = pose["x"] + dx
    for k in ("nf", "ff", "nh", "fh", "aim"):
        if k in pose:
            out[k] = (pose[k][0] + dx, pose[k][1])
    for k in ("hat", "dropped_gun"):
        if isinstance(pose.get(k), tuple):
            out[k] = (pose[k][0] + dx,) + tuple(pose[k][1:])
    return out


def with_(pose, **changes):
    out = dict(pose)
    out.update(changes)
    return out


GROUND_ANKLE = 147.0

# ----- stances ---------------------------------------------------------------
# Standing ready with the gun low, and kneeling in cover with the gun up by the
# face; each breathes in on its second picture. The crouches are blends.
STAND = dict(x=75, y=101, torso=-87, head=-1, nf=(88, 147), ff=(63, 147), nfoot=4, ffoot=-4,
             nh=(87, 105), gun=66, fh=(70, 101), fbend=-1)
STAND_IN = with_(STAND, breath=1.0, torso=-88, head=-3, nh=(87.3, 104.4), fh=(69.6, 100.2))

HIDE = dict(x=70, y=124, torso=-58, head=26, nf=(86, 147), ff=(50, 144), nfoot=0, ffoot=-32,
            nh=(92, 101), gun=-72, fh=(87, 106), tail=22)
HIDE_IN = with_(HIDE, breath=0.9, torso=-60, head=23)

CROUCH_HIGH = lerp(STAND, HIDE, 0.38)   # Crouch1: a third of the way down
CROUCH_LOW = lerp(STAND, HIDE, 0.72)    # Crouch0: nearly in cover

# ----- shot ------------------------------------------------------------------
# Fire with the flash, kick up in recoil with smoke, come back level, lower.
SHOT_FIRE = dict(x=75, y=100, torso=-86, head=0, nf=(85, 147), ff=(64, 147), nfoot=0, ffoot=0,
                 aim=(121, MUZZLE_Y["Shot"]), gun=-2, fh=(63, 103), fbend=-1, flash=1.0)
SHOT_KICK = with_(SHOT_FIRE, flash=0.0, torso=-93, head=-6, aim=(116, 55), gun=-32,
                  smoke=[((2, -2), 3.2, 0.45), ((-2, 1), 2.4, 0.35)])
SHOT_BACK = with_(SHOT_FIRE, flash=0.0, torso=-89, head=-2, aim=(119, 63), gun=-10,
                  smoke=[((-6, -8), 4.5, 0.3), ((-11, -5), 3.0, 0.22)])
SHOT_LOWER = with_(STAND, torso=-87, nh=(92, 96), gun=28, fh=(64, 104))

# ----- fake ------------------------------------------------------------------
# A jerk as if drawing, a half-thrust bluff while dropping, down into a crouch
# (held at the end, next to the cover poses) with one bob up in between.
FAKE_JERK = dict(x=74, y=104, torso=-76, head=4, nf=(84, 147), ff=(63, 147), nfoot=0, ffoot=0,
                 nh=(98, 86), gun=8, fh=(68, 98), fbend=-1)
FAKE_BLUFF = dict(x=72, y=111, torso=-80, head=18, nf=(85, 147), ff=(58, 146), nfoot=0, ffoot=-10,
                  nh=(104, 80), gun=-6, fh=(72, 96), fbend=-1)
FAKE_LOW = with_(CROUCH_LOW, head=20)
FAKE_BOB = lerp(CROUCH_LOW, CROUCH_HIGH, 0.45)

# ----- defensive shot ------------------------------------------------------------
# From cover: rise on one knee, bring the gun up, aim, fire, sink back.
DS_AIM = dict(x=72, y=114, torso=-82, head=2, nf=(90, 147), ff=(52, 145), nfoot=0, ffoot=-34,
              aim=(118, MUZZLE_Y["DefensiveShot"]), gun=0, fh=(78, 108), tail=22)
DS_RAISE = with_(lerp(HIDE, DS_AIM, 0.55), aim=(110, 92), gun=-20)
DS_START = with_(lerp(HIDE, DS_AIM, 0.2), head=14)
DS_FIRE = with_(DS_AIM, flash=1.0)
DS_LOWER = with_(lerp(DS_AIM, HIDE, 0.55), smoke=[((-4, -6), 3.6, 0.35), ((-9, -3), 2.6, 0.25)])

# ----- reload (in cover) -----------------------------------------------------------
# The revolver is worked in front of the chest, clear of the body, while the
# head bends over it: open, shells out, rounds in one at a time, snap shut.
RELOAD_BASE = dict(x=70, y=123, torso=-66, head=38, nf=(86, 147), ff=(50, 144), nfoot=0, ffoot=-32,
                   tail=22)
RELOAD = [
    with_(RELOAD_BASE, nh=(101, 108), gun=-40, fh=(96, 113)),                  # 0 gun up in front
    with_(RELOAD_BASE, nh=(101, 107), gun=-72, cyl=1.0, fh=(105, 106)),        # 1 cylinder swung out
    with_(RELOAD_BASE, nh=(102, 105), gun=-96, cyl=1.0, fh=(104, 94),          # 2 shells out
          shells=[((1, 9), 80), ((4, 15), 105), ((-1, 21), 60), ((3, 26), 95)]),
    with_(RELOAD_BASE, nh=(100, 108), gun=70, cyl=1.0, fh=(80, 118),           # 3 round from the belt
          cartridge_in_hand=True, head=30),
    with_(RELOAD_BASE, nh=(104, 104), gun=-28, cyl=0.0, fh=(92, 116), head=30),  # 4 flicked shut
    with_(RELOAD_BASE, nh=(99, 110), gun=76, cyl=1.0, fh=(104, 99),            # 5 thumbing a round in
          cartridge_in_hand=True, head=42),
]

# ----- step forward ---------------------------------------------------------------
# The far leg swings through first, then the near one, and the step sinks into
# cover one cell on: the last picture is the cover picture moved one cell.
STEP = [
    dict(x=79, y=101, torso=-82, head=0, nf=(82, 147), ff=(71, 141), nfoot=0, ffoot=35,
         nh=(90, 100), gun=30, fh=(68, 100), fbend=-1),
    dict(x=89, y=101, torso=-81, head=0, nf=(83, 146), ff=(99, 139), nfoot=15, ffoot=-5,
         nh=(100, 100), gun=20, fh=(72, 102), fbend=-1),
    dict(x=100, y=104, torso=-82, head=2, nf=(85, 146), ff=(113, 147), nfoot=30, ffoot=0,
         nh=(110, 100), gun=20, fh=(86, 103), fbend=-1),
    dict(x=113, y=105, torso=-78, head=6, nf=(128, 138), ff=(113, 147), nfoot=-5, ffoot=0,
         nh=(124, 99), gun=0, fh=(100, 103), fbend=-1),
    dict(x=124, y=114, torso=-66, head=18, nf=(145, 147), ff=(112, 146), nfoot=0, ffoot=-20,
         nh=(141, 98), gun=-50, fh=(136, 104), tail=22),
    moved(HIDE, CELL),
]

# ----- stepping shot ----------------------------------------------------------------
# A springing stride: the gun comes up, fires at the top of the spring, kicks,
# and the fighter lands standing one cell on.
STEPSHOT = [
    dict(x=78, y=101, torso=-84, head=0, nf=(82, 147), ff=(71, 141), nfoot=0, ffoot=35,
         nh=(96, 86), gun=-10, fh=(66, 100), fbend=-1),
    dict(x=88, y=99, torso=-86, head=0, nf=(84, 145), ff=(100, 138), nfoot=30, ffoot=-5,
         aim=(120, 66), gun=-8, fh=(70, 100), fbend=-1),
    dict(x=100, y=95, torso=-88, head=-2, nf=(88, 140), ff=(108, 143), nfoot=50, ffoot=35,
         aim=(137, MUZZLE_Y["StepShot"]), gun=-4, fh=(82, 96), fbend=-1, flash=1.0),
    dict(x=111, y=100, torso=-94, head=-6, nf=(126, 141), ff=(110, 147), nfoot=-5, ffoot=0,
         aim=(138, 48), gun=-35, fh=(92, 100), fbend=-1, smoke=[((2, -2), 3.2, 0.45), ((-2, 1), 2.4, 0.35)]),
    dict(x=123, y=102, torso=-88, head=-2, nf=(140, 147), ff=(112, 146), nfoot=0, ffoot=25,
         aim=(160, 63), gun=-10, fh=(106, 104), fbend=-1, smoke=[((-14, -8), 4.5, 0.28)]),
    dict(x=131, y=100, torso=-88, head=-2, nf=(142, 147), ff=(122, 143), nfoot=0, ffoot=20,
         nh=(150, 94), gun=30, fh=(122, 104), fbend=-1),
    moved(STAND, CELL),
]

# ----- forward roll ------------------------------------------------------------------------
# Crouch, dive onto the hands, three turns of a tucked ball (the same curl
# turned by rot, grounded and centred on cx), up into cover one cell on.
TUCK = dict(x=0, torso=-62, breath=-6, head=60, nt=-50, nk=160, ft=-40, fk=158,
            ns=20, ne=110, gun=-70, fs=40, fe=90, tail=8, hat_tilt=-15, ball=18, swoosh=150)
ROLLING = [
    dict(x=80, y=118, torso=-50, head=10, nf=(92, 147), ff=(62, 146), nfoot=0, ffoot=20,
         nh=(106, 112), gun=10, fh=(100, 118), tail=20),
    dict(x=93, y=113, torso=-10, head=20, nf=(86, 147), ff=(70, 140), nfoot=30, ffoot=40,
         nh=(128, 140), gun=30, fh=(124, 144), tail=18),
    with_(TUCK, rot=80, cx=104),
    with_(TUCK, rot=170, cx=113),
    with_(TUCK, rot=260, cx=121),
    dict(x=124, y=122, torso=-40, head=30, nf=(138, 147), ff=(112, 147), nfoot=0, ffoot=10,
         nh=(142, 110), gun=-20, fh=(140, 120), tail=20),
    dict(x=128, y=123, torso=-52, head=28, nf=(144, 147), ff=(111, 145), nfoot=0, ffoot=-25,
         nh=(149, 104), gun=-55, fh=(145, 110), tail=22),
    moved(HIDE, CELL),
]

# ----- falls ----------------------------------------------------------------------------
# Standing: thrown backward, the hat flying off, flat on the back.
STAND_DOWN = [
    dict(x=74, y=100, torso=-101, head=-26, nf=(88, 147), ff=(63, 147), nfoot=4, ffoot=-4,
         nh=(97, 62), gun=-70, fh=(50, 86), fbend=-1),
    dict(x=68, y=103, torso=-113, head=-30, nf=(95, 143), ff=(61, 147), nfoot=25, ffoot=0,
         nh=(88, 52), gun=-115, fh=(42, 88), fbend=-1, hat=(54, 32, -40)),
    dict(x=63, y=116, torso=-126, head=-22, nf=(96, 146), ff=(70, 147), nfoot=15, ffoot=-10,
         nh=(76, 62), gun=-150, fh=(36, 100), fbend=-1, hat=(42, 52, -100)),
    dict(x=66, torso=-152, head=-12, nt=-12, nk=24, ft=-2, fk=34, ns=-120, ne=-25, gun=-170,
         fs=175, fe=20, hat=(30, 104, -160)),
    dict(x=76, torso=-173, head=-8, nt=-22, nk=30, ft=-10, fk=14, ns=-150, ne=-30, gun=-160,
         fs=170, fe=10, hat=(19, 148.2, 0)),
    dict(x=79, torso=-178, head=-4, nt=-8, nk=26, ft=-2, fk=6, ns=-172, ne=-40, gun=170,
         fs=175, fe=5, hat=(19, 148.2, 0)),
    dict(x=80, torso=-180, head=-2, nt=-3, nk=8, ft=1, fk=3, ns=8, ne=-10, gun_in_hand=False,
         fs=178, fe=0, dropped_gun=(112, 141, 170), hat=(19, 148.2, 0)),
]

# Crouching: jolted upright, sits back, topples onto the back, knees up.
CROUCH_DOWN = [
    with_(HIDE, y=120, torso=-98, head=-30, nh=(96, 76), gun=-100, fh=(56, 96), fbend=-1),
    dict(x=70, torso=-122, head=-22, nt=-38, nk=118, ft=-28, fk=128, ns=-80, ne=30, gun=-120,
         fs=160, fe=10),
    dict(x=74, torso=-148, head=-14, nt=-52, nk=112, ft=-42, fk=120, ns=-110, ne=30, gun=-150,
         fs=175, fe=10, hat=(40, 112, -120)),
    dict(x=82, torso=-172, head=-8, nt=-66, nk=108, ft=-52, fk=112, ns=-140, ne=20, gun=-175,
         fs=178, fe=0, hat=(19, 148.2, 0)),
    dict(x=84, torso=-179, head=-3, nt=-58, nk=114, ft=-34, fk=104, ns=10, ne=-20,
         gun_in_hand=False, fs=178, fe=0, dropped_gun=(122, 141, 170), hat=(19, 148.2, 0)),
]

# Stepping: jerked back mid-stride, stumbles on, drops to the knees and
# falls on the face, the hat rolling ahead.
STEP_DOWN = [moved(pose, -6) for pose in [
    with_(STEP[2], torso=-101, head=-28, nh=(114, 64), gun=-80, fh=(70, 84)),
    dict(x=104, y=107, torso=-72, head=24, nf=(90, 146), ff=(116, 147), nfoot=30, ffoot=0,
         nh=(120, 114), gun=70, fh=(104, 116), hat=(130, 40, 50)),
    dict(x=108, y=118, torso=-62, head=30, nf=(92, 145), ff=(118, 146), nfoot=40, ffoot=0,
         nh=(122, 130), gun=95, fh=(118, 132), hat=(150, 90, 110)),
    dict(x=110, torso=-48, head=24, nt=95, nk=95, ft=82, fk=100, ns=70, ne=10, gun=80,
         fs=75, fe=10, hat=(164, 133, 170)),
    dict(x=112, torso=-24, head=18, nt=115, nk=80, ft=100, fk=90, ns=80, ne=-25, gun=60,
         fs=95, fe=0, hat=(172, 148.2, 0)),
    dict(x=112, torso=-8, head=10, nt=150, nk=45, ft=142, fk=55, ns=60, ne=-20, gun=20,
         fs=75, fe=0, hat=(178, 148.2, 0)),
    dict(x=110, torso=-2, head=4, nt=168, nk=30, ft=164, fk=20, ns=30, ne=-10,
         gun_in_hand=False, dropped_gun=(170, 142, 15), fs=40, fe=0, hat=(188, 148.2, 0)),
    dict(x=110, torso=0, head=3, nt=176, nk=8, ft=178, fk=4, ns=24, ne=-6,
         gun_in_hand=False, dropped_gun=(170, 142, 15), fs=30, fe=0, hat=(188, 148.2, 0)),
]]


def series():
    """(name, width, poses) in catalogue order."""
    return [
        ("Stand", W, [STAND, STAND_IN]),
        ("Hide", W, [HIDE, HIDE_IN]),
        ("Crouch", W, [CROUCH_LOW, CROUCH_HIGH]),
        ("Shot", W, [SHOT_FIRE, SHOT_KICK, SHOT_BACK, SHOT_LOWER]),
        ("Fake", W, [FAKE_JERK, FAKE_BLUFF, FAKE_LOW, FAKE_BOB]),
        ("DefensiveShot", W, [DS_START, DS_RAISE, DS_AIM, DS_FIRE, DS_LOWER]),
        ("Reload", W, RELOAD),
        ("Step", WIDE, STEP),
        ("Rolling", WIDE, ROLLING),
        ("StepShot", WIDE, STEPSHOT),
        ("StandDown", W, STAND_DOWN),
        ("CrouchDown", W, CROUCH_DOWN),
        ("StepDown", WIDE, STEP_DOWN),
    ]
