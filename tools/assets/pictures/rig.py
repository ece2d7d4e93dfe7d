"""The gunfighter's skeleton: joint angles (or hand and foot targets solved by
two-bone IK) become limb positions by forward kinematics, and the limbs are
dressed as shapes in painting order. Angles are degrees in screen space:
0 points right (forward), 90 down, -90 up.

A pose is a dict:
  x, y        hip position in the picture; without y the figure is dropped
              until its lowest point rests on the ground
              and, with cx, moved sideways to centre its body on cx
  rot         turns the whole body about the hip (rolls and falls)
  torso       direction hip -> neck (-90 upright); breath lengthens it
  head        head tilt relative to the torso (+ nods forward)
  nf, ff      near / far ankle targets (needs y), or nt/nk, ft/fk: thigh
              direction and knee bend; nfoot/ffoot force the foot direction
  nh, fh      near / far hand targets (needs y), or ns/ne, fs/fe: upper arm
              direction and elbow bend; nbend/fbend flip the elbow side
  gun         direction of the revolver in the near hand; aim puts its muzzle
              on a point instead of giving nh; cyl 0..1 swings the cylinder
              out; gun_in_hand False leaves the hand empty
  hat         "on", or (x, y, angle) where the hat lies or flies
  dropped_gun (x, y, angle) of a revolver lying loose
  tail        how far the coat's tail hangs below the waist
  hat_tilt    the hat's tilt on the head
  ball        curled into a tumbling ball of this radius; swoosh: the angle
              where its trail starts
  flash, smoke, shells, cartridge_in_hand: effects
"""

import math

from .raster import blob, circle_points, convex_hull

GROUND = 150.0       # bottom edge of every picture: the soles rest on it
TORSO = 34.0         # hip to base of neck
UPPER_ARM, FOREARM = 16.0, 15.0
THIGH, SHIN = 24.0, 24.0
ANKLE = 3.0          # ankle above the sole
MUZZLE = (13.8, -3.5)  # in the revolver's frame: along the barrel, beside it

# Grey levels of the ink (0..1). Parts nearer the viewer are brighter.
INK = dict(
    far_sleeve=0.50, far_hand=0.66, far_trouser=0.48, far_boot=0.60,
    coat_back=0.60, coat=0.88, coat_shade=0.70, lapel=0.55,
    near_trouser=0.76, near_boot=0.98, boot_top=0.84, sole=0.30,
    belt=0.50, loop=0.85, holster=0.66,
    face=0.74, face_shade=0.50, hair=0.92, bandana=0.40,
    hat=0.95, hat_band=0.32, hat_shade=0.74,
    near_sleeve=0.93, cuff=1.0, near_hand=1.0,
    gun=0.98, gun_dark=0.42, grip=0.56,
    flash=1.0, smoke=0.55, shell=0.92, cartridge=0.95,
)
SEAM = 0.6  # width in pixels of the dark seam that separates overlapping parts


def vec(angle):
    r = math.radians(angle)
    return math.cos(r), math.sin(r)


def along(p, angle, length):
    dx, dy = vec(angle)
    return p[0] + dx * length, p[1] + dy * length


def angle_of(a, b):
    return math.degrees(math.atan2(b[1] - a[1], b[0] - a[0]))


def dist(a, b):
    return math.hypot(b[0] - a[0], b[1] - a[1])


def local(origin, angle, u, v):
    """Point at u along `angle` and v to its right-hand side (clockwise)."""
    ux, uy = vec(angle)
    return origin[0] + ux * u - uy * v, origin[1] + uy * u + ux * v


def two_bone(root, target, l1, l2, bend):
    """Directions of two bones reaching from root to target; `bend` +1 or -1
    picks the side the middle joint goes to."""
    d = min(max(dist(root, target), 1e-6), l1 + l2 - 1e-3)
    base = angle_of(root, target)
    cos_off = (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d)
    off = math.degrees(math.acos(max(-1.0, min(1.0, cos_off))))
    first = base + bend * off
    mid = along(root, first, l1)
    return first, angle_of(mid, target)


class Figure:
    """Solves one pose and lists its shapes as ops in painting order."""

    def __init__(self, pose, dy=0.0):
        self.p = pose
        self.dy = dy           # the final downward shift, known on the 2nd pass
        self.ops = []          # (kind, points, ink, extra, tag)
        self.marks = {}        # named points (muzzle) for checks
        self.solve()
        self.dress()

    def get(self, key, default=None):
        return self.p.get(key, default)

    # ----- skeleton -------------------------------------------------------
    def solve(self):
        p = self.p
        rot = p.get("rot", 0.0)
        self.rot = rot
        self.explicit = "y" in p
        hip = (p["x"], p["y"] if self.explicit else 0.0)
        self.hip = hip
        self.torso = p.get("torso", -90.0) + rot
        tl = TORSO + p.get("breath", 0.0)
        self.tl = tl
        self.neck = along(hip, self.torso, tl)
        self.chest = local(hip, self.torso, tl * 0.62, 1.4)
        self.shoulder = local(hip, self.torso, tl - 5.0, 0.5)
        self.head_angle = self.torso + p.get("head", 0.0)
        self.head = along(self.neck, self.head_angle, 8.0)
        self.near_hip = local(hip, self.torso, 0.0, 1.5)
        self.far_hip = local(hip, self.torso, 0.5, -1.5)
        self.legs = {side: self.solve_leg(side) for side in ("n", "f")}
        self.arms = {side: self.solve_arm(side) for side in ("n", "f")}

    def solve_leg(self, side):
        p = self.p
        root = self.near_hip if side == "n" else self.far_hip
        if side + "f" in p:
            if not self.explicit:
                raise ValueError("foot targets need an explicit hip y")
            thigh, shin = two_bone(root, p[side + "f"], THIGH, SHIN, -1)
        else:
            thigh = p.get(side + "t", 90.0) + self.rot
            shin = thigh + p.get(side + "k", 0.0)
        knee = along(root, thigh, THIGH)
        ankle = along(knee, shin, SHIN)
        if side + "foot" in p:
            foot = p[side + "foot"] + self.rot
        elif self.explicit and abs(ankle[1] - (GROUND - ANKLE)) < 1.0:
            foot = 0.0
        else:
            foot = shin - 90.0 + 15.0
        return dict(root=root, knee=knee, ankle=ankle, thigh=thigh, shin=shin, foot=foot)

    def solve_arm(self, side):
        p = self.p
        root = self.shoulder if side == "n" else local(self.shoulder, self.torso, 0.0, -1.5)
        if side + "h" in p:
            if not self.explicit:
                raise ValueError("hand targets need an explicit hip y")
            upper, fore = two_bone(root, p[side + "h"], UPPER_ARM, FOREARM, p.get(side + "bend", 1))
        else:
            upper = p.get(side + "s", 90.0) + self.rot
            fore = upper - p.get(side + "e", 0.0)
        elbow = along(root, upper, UPPER_ARM)
        hand = along(elbow, fore, FOREARM)
        return dict(root=root, elbow=elbow, hand=hand, upper=upper, fore=fore)

    # ----- ops ------------------------------------------------------------
    def add(self, points, ink, seam=SEAM, kind="solid", opacity=1.0, tag=""):
        ink = INK[ink] if isinstance(ink, str) else ink
        self.ops.append((kind, points, ink, seam if kind == "solid" else opacity, tag))

    def limb(self, a, ra, b, rb, ink, seam=SEAM, tag=""):
        self.add(blob([(a, ra), (b, rb)]), ink, seam, tag=tag)

    def shade(self, points, ink):
        """Re-inks parts already painted, adding no coverage."""
        self.add(points, ink, kind="shade")

    # ----- clothes and body -----------------------------------------------
    def dress(self):
        self.draw_loose_props()
        self.draw_far_arm()
        if self.get("ball"):
            self.draw_ball(self.p["ball"])
        self.draw_leg("f")
        self.draw_skirt(back=True)
        self.draw_torso()
        self.draw_leg("n")
        self.draw_skirt(back=False)
        self.draw_belt()
        self.draw_head()
        self.draw_near_arm()
        self.draw_effects()

    def draw_ball(self, radius):
        """Tumbling: the coat wraps the curled body into one round mass, with
        a pale swoosh trailing behind it along the turn."""
        pts = [self.hip, self.neck, self.legs["n"]["knee"], self.legs["f"]["knee"]]
        c = (sum(q[0] for q in pts) / 4, sum(q[1] for q in pts) / 4)
        self.add(circle_points(c, radius, 40), "coat_back")
        start = self.get("swoosh", None)
        if start is not None:
            outer, inner = [], []
            for i in range(13):
                a = start + 130.0 * i / 12
                w = 3.2 * math.sin(math.pi * i / 12)
                outer.append(along(c, a, radius + 4.0 + w))
                inner.append(along(c, a, radius + 4.0 - w * 0.4))
            self.add(outer + inner[::-1], "smoke", kind="soft", opacity=0.5)

    def draw_far_arm(self):
        arm = self.arms["f"]
        self.limb(arm["root"], 3.7, arm["elbow"], 3.2, "far_sleeve")
        self.limb(arm["elbow"], 3.2, along(arm["elbow"], arm["fore"], FOREARM - 2.5), 3.4,
                  "far_sleeve", seam=0)
        self.add(circle_points(arm["hand"], 2.9), "far_hand")
        if self.get("cartridge_in_hand"):
            d = 90.0 + self.rot
            self.limb(along(arm["hand"], d, 1.5), 1.35, along(arm["hand"], d, 6.0), 1.1, "cartridge",
                      seam=0.35)

    def draw_leg(self, side):
        leg = self.legs[side]
        trouser = "near_trouser" if side == "n" else "far_trouser"
        boot = "near_boot" if side == "n" else "far_boot"
        self.limb(leg["root"], 5.4, leg["knee"], 4.4, trouser)
        self.limb(leg["knee"], 4.4, along(leg["knee"], leg["shin"], SHIN * 0.55), 3.8, trouser, seam=0)
        ankle, f = leg["ankle"], leg["foot"]
        top = along(leg["knee"], leg["shin"], SHIN * 0.42)
        self.limb(top, 4.3, ankle, 2.9, boot if side == "f" else "boot_top")
        foot = [local(ankle, f, -4.0, -2.6), local(ankle, f, -4.4, 3.0), local(ankle, f, 9.6, 3.0),
                local(ankle, f, 10.1, 1.5), local(ankle, f, 8.2, -0.4), local(ankle, f, 2.8, -2.6)]
        self.add(foot, boot)
        self.shade([local(ankle, f, -4.6, 1.9), local(ankle, f, 10.2, 1.9), local(ankle, f, 10.2, 3.2),
                    local(ankle, f, -4.6, 3.2)], "sole")

    def skirt_points(self, back):
        """The long coat below the waist. It hangs open: in front only a short
        panel over the top of the near thigh; behind, a long tail over the far
        thigh to the knee and further down toward the ground."""
        h, t = self.hip, self.torso
        if not back:
            leg = self.legs["n"]
            k = along(leg["root"], leg["thigh"], THIGH * 0.5)
            return convex_hull([local(h, t, 5.0, -6.0), local(h, t, 5.0, 7.2),
                                local(k, leg["thigh"], 0.0, 7.4), local(k, leg["thigh"], 0.0, -6.0)])
        leg = self.legs["f"]
        k = along(leg["knee"], leg["thigh"], 4.0)
        waist = local(h, t, 2.0, -6.8)
        tail = (waist[0] - 3.0, waist[1] + self.get("tail", 28.0))
        return convex_hull([local(h, t, 5.0, -7.4), local(h, t, 5.0, 6.0), local(k, leg["thigh"], 0.0, 8.6),
                            local(k, leg["thigh"], 0.0, -8.6), tail, (tail[0] + 8.0, tail[1])])

    def draw_skirt(self, back):
        self.add(self.skirt_points(back), "coat_back" if back else "coat", tag="coat")
        if back:
            h, t = self.hip, self.torso
            leg = self.legs["f"]
            self.limb(local(h, t, 1.0, -3.0), 0.45, local(along(leg["knee"], leg["thigh"], 2.0),
                      leg["thigh"], 0.0, -4.0), 0.45, "coat_shade", seam=0, tag="coat")

    def draw_torso(self):
        h, t = self.hip, self.torso
        body = blob([(local(h, t, 1.0, 0.0), 7.4), (self.chest, 8.6),
                     (local(self.shoulder, t, 1.0, -0.6), 7.2)])
        self.add(body, "coat")
        self.shade([local(h, t, -2, -9), local(h, t, self.tl + 2, -9),
                    local(h, t, self.tl + 2, -4.4), local(h, t, -2, -4.0)], "coat_shade")
        self.limb(local(self.neck, t, -1.5, 4.2), 0.55, local(h, t, 5.5, 7.0), 0.55, "lapel", seam=0)

    def draw_belt(self):
        h, t = self.hip, self.torso
        self.add([local(h, t, 5.4, -7.7), local(h, t, 5.4, 7.7), local(h, t, 3.2, 7.7),
                  local(h, t, 3.2, -7.7)], "belt", seam=0)
        for k in range(4):  # cartridge loops
            self.add(circle_points(local(h, t, 4.3, -6.2 + k * 2.6), 0.6, 8), "loop", seam=0)
        top = local(h, t, 3.0, -1.6)
        self.add(blob([(top, 2.5), (along(top, t + 188, 8.0), 2.0)]), "holster", seam=0.45)

    def draw_head(self):
        n, c, a = self.neck, self.head, self.head_angle
        self.limb(local(n, a, -2.0, 0.6), 3.3, local(n, a, 3.2, 0.9), 3.1, "face_shade")
        self.add([local(n, a, 1.8, -3.6), local(n, a, 2.2, 4.4), local(n, a, -3.8, 3.8),
                  local(n, a, -2.2, -1.0)], "bandana")
        self.add(blob([(local(c, a, 0.4, -3.4), 4.6), (local(c, a, -3.0, -2.2), 3.8)]), "hair")
        self.add(blob([(c, 6.1), (local(c, a, -3.4, 1.8), 4.5)]), "face")
        self.add([local(c, a, 1.8, 5.4), local(c, a, -1.2, 8.6), local(c, a, -2.4, 5.2)], "face", seam=0)
        if self.get("hat", "on") == "on":
            base = local(c, a, 3.2, -0.4)
            up = a + self.get("hat_tilt", -5.0)
            self.shade([local(base, up, 0.5, -9), local(base, up, 0.5, 10), local(base, up, -3.4, 10),
                        local(base, up, -3.4, -9)], "face_shade")
            self.hat(base, up)
        else:
            self.shade([local(c, a, 0.5, 1.5), local(c, a, 0.5, 10), local(c, a, -0.8, 10),
                        local(c, a, -0.8, 1.5)], "face_shade")

    def hat(self, base, up):
        """Wide brim curling up at both ends and a pinched crown; `base` is the
        middle of the brim and `up` the crown's direction."""
        top, bottom = [], []
        for i in range(17):
            s = -15.5 + 31.0 * i / 16
            curl = 2.6 * (abs(s) / 15.5) ** 2.2
            th = 1.3 * (1 - (abs(s) / 15.5) ** 2) + 0.45
            top.append(local(base, up, curl + th, s))
            bottom.append(local(base, up, curl - th, s))
        crown = [(0.5, -7.8), (8.4, -7.0), (11.2, -5.2), (12.0, -1.9), (11.0, 0.2),
                 (12.0, 2.3), (11.2, 5.2), (8.4, 6.8), (0.5, 7.6)]
        self.add([local(base, up, u, v) for u, v in crown], "hat")
        self.shade([local(base, up, u, v) for u, v in ((0, -9), (12.5, -9), (12.5, -4.8), (0, -5.4))],
                   "hat_shade")
        self.add([local(base, up, u, v) for u, v in ((1.2, -7.7), (3.8, -7.5), (3.8, 7.3), (1.2, 7.5))],
                 "hat_band", seam=0)
        self.add(bottom[::-1] + top, "hat")

    def draw_near_arm(self):
        arm = self.arms["n"]
        self.limb(arm["root"], 4.1, arm["elbow"], 3.5, "near_sleeve")
        cuff = along(arm["elbow"], arm["fore"], FOREARM - 2.6)
        self.limb(arm["elbow"], 3.5, cuff, 3.1, "near_sleeve", seam=0)
        self.limb(along(arm["elbow"], arm["fore"], FOREARM - 5.2), 3.5, cuff, 3.7, "cuff", seam=0.4)
        if "aim" in self.p:
            raise ValueError("aim is resolved by resolve_aim before solving")
        if self.get("gun_in_hand", True):
            g = self.p["gun"] + self.rot if "gun" in self.p else arm["fore"]
            self.marks["muzzle"], self.marks["gun_angle"] = self.revolver(arm["hand"], g, self.get("cyl", 0.0))
        else:
            self.add(circle_points(arm["hand"], 3.1), "near_hand")

    def revolver(self, hand, g, cyl=0.0, in_hand=True):
        """Revolver along direction g with the grip under `hand`; returns the
        muzzle point and direction."""
        def L(u, v):
            return local(hand, g, u, v)
        self.add([L(-2.8, -1.0), L(1.6, -1.0), L(0.8, 5.6), L(-1.8, 6.6), L(-3.6, 5.4)], "grip")
        if in_hand:
            self.add(circle_points(L(0.0, 0.7), 3.3), "near_hand")
        self.add([L(-3.6, -4.4), L(4.2, -4.4), L(4.2, -0.6), L(-1.0, -0.6), L(-2.6, -1.8)], "gun")
        cv = 4.0 * cyl
        drum = [L(-0.4, -5.2 + cv), L(4.4, -5.2 + cv), L(4.8, -4.3 + cv), L(4.8, -1.0 + cv),
                L(4.4, -0.2 + cv), L(-0.4, -0.2 + cv), L(-0.8, -1.0 + cv), L(-0.8, -4.3 + cv)]
        self.add(drum, "gun")
        for u in (0.9, 2.2, 3.5):
            self.limb(L(u, -4.3 + cv), 0.3, L(u, -1.1 + cv), 0.3, "gun_dark", seam=0)
        end = MUZZLE[0]
        self.add([L(4.0, -4.6), L(end, -4.6), L(end, -2.4), L(4.0, -2.2)], "gun")
        self.add([L(4.2, -2.3), L(10.5, -2.3), L(10.5, -1.3), L(4.2, -1.3)], "gun_dark", seam=0.3)
        self.add([L(end - 1.4, -4.6), L(end - 0.4, -5.7), L(end - 0.2, -4.6)], "gun", seam=0)
        self.add([L(-3.4, -4.2), L(-5.0, -6.4), L(-2.4, -5.0)], "gun")
        return L(*MUZZLE), g

    def draw_loose_props(self):
        """A hat or revolver lying or flying free, given in picture coords
        (so they do not move with the grounding of the body)."""
        first = len(self.ops)
        hat = self.get("hat", "on")
        if hat != "on":
            x, y, a = hat
            self.hat((x, y - self.dy), a - 90.0)
        if self.get("dropped_gun"):
            x, y, a = self.p["dropped_gun"]
            self.revolver((x, y - self.dy), a, in_hand=False)
        self.ops[first:] = [op[:4] + ("loose",) for op in self.ops[first:]]

    def draw_effects(self):
        flash = self.get("flash", 0.0)
        if flash and "muzzle" in self.marks:
            m, g = self.marks["muzzle"], self.marks["gun_angle"]
            for a, r in ((0, 15.0), (22, 9.0), (-22, 9.0), (50, 6.5), (-50, 6.5), (90, 4.0), (-90, 4.0)):
                self.add([local(m, g + a, r * flash, 0.0), local(m, g + a + 14, 2.6, 0.0),
                          local(m, g + a, -0.5, 0.0), local(m, g + a - 14, 2.6, 0.0)], "flash", kind="fx")
            self.add(circle_points(local(m, g, 2.2, 0), 3.4 * flash), "flash", kind="fx")
        for c, r, o in self.get("smoke", []):
            self.add(circle_points(self.rel(c), r, 20), "smoke", kind="soft", opacity=o)
        for c, a in self.get("shells", []):
            h = self.arms["n"]["hand"]
            c = (h[0] + c[0], h[1] + c[1])
            self.limb(along(c, a, -2.2), 1.25, along(c, a, 2.2), 1.25, "shell", seam=0.3)

    def rel(self, c):
        """Smoke is placed relative to the muzzle (or the hip without a gun)."""
        o = self.marks.get("muzzle", self.hip)
        return o[0] + c[0], o[1] + c[1]


def resolve_aim(pose):
    """A pose may give `aim` (where the muzzle must be) instead of the near
    hand: the hand is placed so that the revolver, at `gun`, ends there."""
    if "aim" not in pose:
        return pose
    pose = dict(pose)
    mx, my = pose.pop("aim")
    dx, dy = local((0.0, 0.0), pose["gun"], *MUZZLE)
    pose["nh"] = (mx - dx, my - dy)
    return pose


def bounds(ops, skip=()):
    xs, ys = [], []
    for kind, pts, _, _, tag in ops:
        if kind == "solid" and tag not in skip:
            xs += [q[0] for q in pts]
            ys += [q[1] for q in pts]
    return min(xs), min(ys), max(xs), max(ys)


def paint(canvas, pose):
    """Solves and paints a pose. A pose without y is moved down until its
    lowest solid point (the coat aside, which folds on the ground) rests on
    the ground. Returns marks (muzzle, hip, bounds) in picture coords."""
    pose = resolve_aim(pose)
    fig = Figure(pose)
    dy = 0.0
    if not fig.explicit:
        x0, _, x1, y1 = bounds(fig.ops, skip=("coat", "loose"))
        dy = GROUND - y1
        if "cx" in pose:  # place by the middle of the body instead of the hip
            pose = dict(pose, x=pose["x"] + pose["cx"] - (x0 + x1) / 2)
        fig = Figure(pose, dy)
    else:
        # a tilted sole may dip under the ground line: lift it back on
        dy = min(0.0, GROUND - bounds(fig.ops, skip=("coat", "loose"))[3])
        if dy < 0.0:
            fig = Figure(pose, dy)
    for kind, pts, ink, extra, tag in fig.ops:
        pts = [(x, y + dy) for x, y in pts]
        if tag == "coat":
            pts = [(x, min(y, GROUND - 1.0)) for x, y in pts]
        if kind == "shade":
            canvas.seam(pts, 0.0, ink)
        elif kind == "soft":
            canvas.fill(pts, ink, opacity=extra)
        elif kind == "fx":
            canvas.fill(pts, ink)
        else:
            canvas.shape(pts, ink, seam=extra)
    marks = {k: ((v[0], v[1] + dy) if isinstance(v, tuple) else v) for k, v in fig.marks.items()}
    x0, y0, x1, y1 = bounds(fig.ops)
    marks["bounds"] = (x0, y0 + dy, x1, min(y1 + dy, GROUND))
    marks["hip"] = (fig.hip[0], fig.hip[1] + dy)
    return marks
