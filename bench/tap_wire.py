#!/usr/bin/env python3
"""A bad wire between two network namespaces, for kernels without netem.

Makes two Ethernet (TAP) devices, HOME and SIDE, in the namespace it runs in,
says "ready" on stdout, and passes every frame from one to the other. What
HOME's namespace sends (frames read from HOME) is delayed by DELAY +- JITTER
ms (uniform, so frames may pass each other) and lost with probability LOSS,
as a netem qdisc on the home's own interface would do; what comes back
passes at once. Move the devices where they belong (ip link set ... netns)
after "ready": the wire goes on through them. Stops by itself after SECONDS.

  tap_wire.py HOME SIDE [--delay MS] [--jitter MS] [--loss P] [--seed S] [--seconds N]
"""
import argparse
import fcntl
import heapq
import os
import random
import select
import struct
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TAP = 0x0002
IFF_NO_PI = 0x1000
LARGEST_FRAME = 65536


def open_tap(name):
    fd = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", name.encode(), IFF_TAP | IFF_NO_PI))
    os.set_blocking(fd, False)
    return fd


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("home")
    parser.add_argument("side")
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--jitter", type=float, default=0.0)
    parser.add_argument("--loss", type=float, default=0.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=600.0)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    home, side = open_tap(args.home), open_tap(args.side)
    print("ready", flush=True)
    held = []  # (due, order, frame): the home's frames on their way
    order = 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        now = time.monotonic()
        while held and held[0][0] <= now:
            deliver(side, heapq.heappop(held)[2])
        wait = min(held[0][0] - now, 0.05) if held else 0.05
        ready, _, _ = select.select([home, side], [], [], max(wait, 0))
        if side in ready:
            for frame in drain(side):
                deliver(home, frame)
        if home in ready:
            for frame in drain(home):
                if rng.random() < args.loss:
                    continue
                ms = max(0.0, args.delay + (rng.random() * 2 - 1) * args.jitter)
                heapq.heappush(held, (time.monotonic() + ms / 1000, order, frame))
                order += 1


def drain(fd):
    frames = []
    while True:
        try:
            frames.append(os.read(fd, LARGEST_FRAME))
        except BlockingIOError:
            return frames


def deliver(fd, frame):
    try:
        os.write(fd, frame)
    except OSError:
        pass  # the device is down or being moved: the frame is lost, as on a wire


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
