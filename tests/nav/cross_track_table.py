#!/usr/bin/env python3
"""Writes the cross-track table of geodesy_test.cpp, computed with
GeographicLib's own tools (Debian's geographiclib-tools), by another method
than the program's: the foot of the perpendicular is found in the
ellipsoidal gnomonic projection centred on the last guess (GeodesicProj -z),
where geodesics through the centre are straight and angles there are true,
and the distance off is GeodSolve's.

Run: python3 tests/nav/cross_track_table.py
"""
import subprocess

CASES = [  # leg start, leg end, position
    ((0.50, 0.50), (0.50, 0.51), (0.5003, 0.505)),      # a short leg east, off to the left
    ((0.50, 0.51), (0.51, 0.51), (0.505, 0.5102)),      # a short leg north, off to the right
    ((51.5, -0.1), (48.85, 2.35), (50.0, 2.0)),         # London to Paris, off to the left
    ((40.0, -75.0), (51.0, 0.0), (55.0, -40.0)),        # across an ocean, far off to the left
    ((10.0, 179.5), (10.5, -179.5), (10.0, -179.9)),    # across the antimeridian
    ((89.0, 0.0), (89.0, 90.0), (89.9, 45.0)),          # near the pole
    ((-33.9, 18.4), (-34.0, 18.5), (-33.8, 18.3)),      # behind the start
]


def run(args, line):
    out = subprocess.run(args, input=line + "\n", capture_output=True, text=True, check=True).stdout
    return [float(v) for v in out.split()]


def gnomonic(centre, point):
    x, y, *_ = run(["GeodesicProj", "-z", str(centre[0]), str(centre[1]), "-p", "12"],
                   f"{point[0]} {point[1]}")
    return x, y


def gnomonic_back(centre, xy):
    lat, lon, *_ = run(["GeodesicProj", "-z", str(centre[0]), str(centre[1]), "-r", "-p", "12"],
                       f"{xy[0]} {xy[1]}")
    return lat, lon


def cross_track(a, b, p):
    centre = a
    for _ in range(20):
        ax, ay = gnomonic(centre, a)
        bx, by = gnomonic(centre, b)
        px, py = gnomonic(centre, p)
        dx, dy = bx - ax, by - ay
        t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
        centre = gnomonic_back(centre, (ax + t * dx, ay + t * dy))
    ax, ay = gnomonic(centre, a)
    bx, by = gnomonic(centre, b)
    px, py = gnomonic(centre, p)
    left = (bx - ax) * (py - ay) - (by - ay) * (px - ax) > 0
    distance = run(["GeodSolve", "-i", "-p", "9"], f"{centre[0]} {centre[1]} {p[0]} {p[1]}")[2]
    along = run(["GeodSolve", "-i", "-p", "9"], f"{a[0]} {a[1]} {centre[0]} {centre[1]}")
    behind = abs(((along[1] - run(["GeodSolve", "-i"], f"{a[0]} {a[1]} {b[0]} {b[1]}")[0]) + 180) % 360 - 180) > 90
    return (-distance if left else distance), (-along[2] if behind else along[2])


for a, b, p in CASES:
    xte, along = cross_track(a, b, p)
    print(f"    {{{a[0]}, {a[1]}, {b[0]}, {b[1]}, {p[0]}, {p[1]}, {xte:.4f}, {along:.4f}}},")
