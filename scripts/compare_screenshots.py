#!/usr/bin/python3
"""Renders the widget tests' screenshots of two builds and compares them pixel by pixel.

  scripts/compare_screenshots.py BEFORE AFTER [--runs N] [--filter GTEST_FILTER] [--keep DIR] [--diff-dir DIR]

BEFORE and AFTER are build folders (build/dev, or a checkout holding build/dev) whose out/widget_tests renders the
screenshots when TALVEX_SCREENSHOT_DIR is set, or folders of PNGs rendered earlier (DIR/before/1 of --keep).
Some pixels change from one run of the same build to the next: the report's time stamp, the pills' pulse, a
temporary folder's name. So each build renders --runs times (default 3), the sides taking turns, and the pixels
that differ between the runs of one build, and their neighbours within --grow pixels (default 2), are left out
of the comparison and counted apart.
Prints a line an image: identical; the same but for the pixels that change from run to run; or how many pixels
differ beyond those, the largest difference in any channel and the box they lie in. Also the images only one side
has. Exits 0 when no image differs beyond what changes from run to run (and both sides' tests passed), else 1.
Needs Debian's python3-pil (scripts/setup.sh).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image, ImageChops, ImageFilter

# The suites that write PNGs when TALVEX_SCREENSHOT_DIR is set (docs/testing.md, "Page screenshots").
DEFAULT_FILTER = "*Screenshots*:FocusRing.*:LongTexts.*"


def widget_tests(path):
    p = Path(path).resolve()
    for candidate in (p / "widget_tests", p / "out" / "widget_tests", p / "build" / "dev" / "out" / "widget_tests"):
        if candidate.is_file():
            return candidate
    return None


def render(side, binary, into, gtest_filter):
    """Fills `into` with the screenshots of one run; returns a note on the test run ('' when it passed)."""
    # Short folder names: a page that shows a path must not have to elide it.
    scratch = Path(tempfile.mkdtemp(prefix="tvs", dir="/tmp"))
    env = dict(os.environ)
    for name in ("TMPDIR", "XDG_RUNTIME_DIR", "HOME"):
        folder = scratch / name[0].lower()
        folder.mkdir(mode=0o700)
        env[name] = str(folder)
    env.update({"QT_QPA_PLATFORM": "offscreen", "QT_LOGGING_RULES": "qt.qpa.*=false", "no_proxy": "*",
                "NO_PROXY": "*", "TALVEX_SCREENSHOT_DIR": str(into)})
    into.mkdir(parents=True, exist_ok=True)
    print(f"{side}: {binary} --gtest_filter='{gtest_filter}'", file=sys.stderr, flush=True)
    try:
        res = subprocess.run([str(binary), f"--gtest_filter={gtest_filter}", "--gtest_brief=1"], env=env,
                             cwd=str(binary.parent), capture_output=True, text=True, timeout=1800)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if res.returncode != 0:
        lines = [l for l in (res.stdout + res.stderr).splitlines() if "propagateSizeHints" not in l]
        failed = [i for i, l in enumerate(lines) if "Failure" in l or l.startswith("[  FAILED")]
        shown = [l for i in failed[:5] for l in lines[i:i + 6]] or lines[-15:]
        return f"{side}: widget_tests exited {res.returncode}\n" + "\n".join(shown)
    return ""


def largest_channel_difference(a, b):
    """Per pixel, the largest difference in any channel (an 'L' image)."""
    channels = ImageChops.difference(a, b).split()
    largest = channels[0]
    for c in channels[1:]:
        largest = ImageChops.lighter(largest, c)
    return largest


def nonzero(mask):
    return mask.size[0] * mask.size[1] - mask.histogram()[0]


def box_text(box, size):
    x0, y0, x1, y1 = box
    return f"box x {x0}-{x1 - 1}, y {y0}-{y1 - 1} ({x1 - x0}x{y1 - y0} of {size[0]}x{size[1]})"


def compare(name, runs, diff_dir, grow):
    """runs: {'before': [paths], 'after': [paths]}. Returns (no difference beyond the unstable pixels, text)."""
    images = {side: [Image.open(p).convert("RGBA") for p in paths] for side, paths in runs.items()}
    a, b = images["before"][0], images["after"][0]
    sizes = {im.size for side in images.values() for im in side}
    if len(sizes) > 1:
        unstable = " (and from run to run)" if len({im.size for im in images["before"]}) > 1 or \
            len({im.size for im in images["after"]}) > 1 else ""
        return False, f"size differs: {a.size[0]}x{a.size[1]} before, {b.size[0]}x{b.size[1]} after{unstable}"
    # Pixels that change between runs of one build.
    unstable = Image.new("L", a.size, 0)
    for side in images.values():
        for other in side[1:]:
            unstable = ImageChops.lighter(unstable, largest_channel_difference(side[0], other).point(
                lambda v: 255 if v else 0))
    if grow and unstable.getbbox():
        unstable = unstable.filter(ImageFilter.MaxFilter(2 * grow + 1))  # and their neighbours
    delta = largest_channel_difference(a, b)
    beyond = ImageChops.multiply(delta, ImageChops.invert(unstable))  # differences where the runs agree
    n_unstable = nonzero(unstable)
    note = ""
    if n_unstable:
        note = f"{n_unstable} pixels change from run to run or lie beside one, {box_text(unstable.getbbox(), a.size)}"
    box = beyond.getbbox()
    if box is None:
        if delta.getbbox() is None and not n_unstable:
            return True, "identical"
        return True, f"the same but for what changes from run to run ({note})"
    count = nonzero(beyond)
    if diff_dir:
        # The after image faded, the differing pixels in magenta, those that change from run to run in grey.
        shown = Image.blend(b.convert("RGB"), Image.new("RGB", b.size, "white"), 0.7)
        shown.paste(Image.new("RGB", b.size, (160, 160, 160)), mask=unstable)
        shown.paste(Image.new("RGB", b.size, (255, 0, 255)), mask=beyond.point(lambda v: 255 if v else 0))
        shown.save(Path(diff_dir) / name)
    return False, (f"{count} pixels differ ({100 * count / (a.size[0] * a.size[1]):.3f} %), at most "
                   f"{beyond.getextrema()[1]} of 255 in a channel, {box_text(box, a.size)}"
                   + (f"; besides, {note}" if note else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--runs", type=int, default=3, help="renders of each build (default 3)")
    ap.add_argument("--grow", type=int, default=2,
                    help="also leave out the pixels this close to one that changes from run to run (default 2)")
    ap.add_argument("--filter", default=DEFAULT_FILTER, help=f"the tests that render (default {DEFAULT_FILTER})")
    ap.add_argument("--keep", help="keep the rendered PNGs in DIR/before/1..N and DIR/after/1..N")
    ap.add_argument("--diff-dir", help="write each differing image there, its differing pixels in magenta")
    args = ap.parse_args()

    work = Path(tempfile.mkdtemp(prefix="talvex-shots-"))
    root = Path(args.keep).resolve() if args.keep else work
    if args.diff_dir:
        Path(args.diff_dir).mkdir(parents=True, exist_ok=True)
    try:
        notes, runs = [], {"before": [], "after": []}
        sources = {"before": args.before, "after": args.after}
        binaries = {side: widget_tests(src) for side, src in sources.items()}
        for side, src in sources.items():
            shutil.rmtree(root / side, ignore_errors=True)
            if binaries[side] is None:  # PNGs rendered earlier
                if not list(Path(src).glob("*.png")):
                    sys.exit(f"compare_screenshots: {src} holds neither a widget_tests build nor PNGs")
                runs[side].append(Path(src).resolve())
        for i in range(1, max(args.runs, 1) + 1):
            for side in (("before", "after") if i % 2 else ("after", "before")):  # taking turns
                if binaries[side] is None:
                    continue
                into = root / side / str(i)
                note = render(side, binaries[side], into, args.filter)
                if note and note not in notes:
                    notes.append(note)
                runs[side].append(into)
        names = sorted({p.name for paths in runs.values() for d in paths for p in d.glob("*.png")})
        same = identical = 0
        for name in names:
            have = {side: [d / name for d in paths if (d / name).exists()] for side, paths in runs.items()}
            if not have["before"] or not have["after"]:
                print(f"{name}: only {'after' if have['after'] else 'before'}")
                continue
            ok, text = compare(name, have, args.diff_dir, args.grow)
            same += ok
            identical += text == "identical"
            print(f"{name}: {text}")
        print(f"{len(names)} images: {identical} identical, {same - identical} the same but for what changes from "
              f"run to run, {len(names) - same} different or on one side only")
        for note in notes:
            print(note)
        return 0 if names and same == len(names) and not notes else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
