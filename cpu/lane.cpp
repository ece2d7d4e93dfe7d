/*
 * Works out where each bullet will be on coming frames and when it first hits. Lane::add must be
 * called in firing order, since a new Path waits on the frames when bullets already added leave.
 */
#include "cpu/lane.h"

#include <algorithm>

#include "fighter/bullets.h"

namespace cpu {

namespace {

bool onLane(int cell) { return cell >= lane::firstCell && cell <= lane::lastCell; }

}  // namespace

Path::Path(const Flight& flight, const Holds& ahead) : flight_(flight), ahead_(ahead) {
    const int dir = bulletDirection(sideAt(flight.side));
    int cell = flight.cell;
    for (int t = flight.from; t <= lastForeseen; ++t) {
        if (ahead_.has(t)) continue;
        cell += dir;
        if (!onLane(cell)) {
            leaves_ = t;
            return;
        }
    }
}

int Path::cellAfter(int t) const {
    const int dir = bulletDirection(sideAt(flight_.side));
    int cell = flight_.cell;
    for (int f = flight_.from; f <= std::min(t, leaves_); ++f) {
        if (!ahead_.has(f)) cell += dir;
    }
    return cell;
}

int Path::landing(const Target& target, int until) const {
    const int dir = bulletDirection(sideAt(flight_.side));
    int cell = flight_.cell;
    const int end = std::min({leaves_, until, lastForeseen + 1});
    for (int t = flight_.from; t < end; ++t) {
        if (ahead_.has(t)) continue;  // it waits: no move, no hit
        cell += dir;
        if (t < 0) continue;
        const int at = target.cellAt(t);
        // The second test catches a target that crossed the bullet: going from 4 to 5, it still
        // hits one now on 4.
        if ((cell == at || cell - dir == at) && target.exposedAt(t)) return t;
    }
    return never;
}

void Lane::add(const Flight& flight) {
    if (count_ == capacity) return;
    Path& p = paths_[static_cast<size_t>(count_++)];
    // The path copies the holds before its own leaving frame joins them, or it would wait on that
    // frame itself.
    p = Path(flight, leaving_);
    if (p.leaves() != never) leaving_.add(p.leaves());
}

}  // namespace cpu
