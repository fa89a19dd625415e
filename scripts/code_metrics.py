#!/usr/bin/env python3
"""Repeated code and the largest pieces of a checkout, as Markdown tables.

  scripts/code_metrics.py [TREE] [--top N] [--rows N]

TREE is a checkout (default: this one). Reports
  - the pairs of places that share six or more lines (identical, or of the same shape with other names), per
    folder (app/, tools/, tests/, each read on its own) and, from one read of the whole tree, how many of its
    pairs join two of those folders; counted by the machine's `duplicates` command (not a project dependency);
  - the largest C/C++ files (physical lines) of app/, tools/ and engine/;
  - the largest functions (definition's first line to its closing brace) of app/, tools/ and engine/, found by
    universal-ctags (Debian's universal-ctags; not a project dependency).
Only the files git tracks count (every file, outside a git checkout). Nothing here builds or runs the code.
"""
import argparse
import collections
import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

SOURCE = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".mm")
DUPLICATE_FOLDERS = ("app", "tools", "tests")
SIZE_FOLDERS = ("app", "tools", "engine")
HEAD = re.compile(r"^(no duplicates|(\d+) pairs? of places) \((\d+) files? read\)(?:.*?\((\d+) by shape alone"
                  r"(?:, (\d+) of those marked boilerplate)?\))?")
ROW = re.compile(r"^D\d+ (\S+?):\d+-\d+ ~ (\S+?):\d+-\d+")


def tracked(tree, folder):
    base = tree / folder
    if not base.is_dir():
        return []
    res = subprocess.run(["git", "-C", str(tree), "ls-files", "-z", "--", folder], capture_output=True)
    if res.returncode == 0:
        files = [tree / f for f in res.stdout.decode().split("\0") if f]
    else:
        files = [p for p in base.rglob("*") if p.is_file()]
    return sorted(p for p in files if p.suffix in SOURCE and p.is_file())


def duplicates(repo, seconds):
    res = subprocess.run(["duplicates", "--repo", str(repo), "--most", "200", "--seconds", str(seconds)],
                         capture_output=True, text=True)
    lines = res.stdout.splitlines()
    m = HEAD.match(lines[0]) if lines else None
    if not m:
        sys.exit(f"code_metrics: unexpected answer from duplicates in {repo}: {res.stdout[:300]} {res.stderr[:300]}")
    pairs = int(m.group(2) or 0)
    shape = int(m.group(4) or 0)
    boiler = int(m.group(5) or 0)
    rows = [(r.group(1), r.group(2), line) for line in lines[1:] if (r := ROW.match(line))]
    notes = [l for l in lines if l.startswith(("incomplete:", "left out:", "(+"))]
    return {"pairs": pairs, "identical": pairs - shape, "shape": shape, "boilerplate": boiler,
            "files": int(m.group(3)), "rows": rows, "notes": notes}


def functions(tree, files):
    """(lines, name, path:line) of every function definition in `files`, by universal-ctags."""
    if not files:
        return []
    res = subprocess.run(["ctags", "--languages=C,C++", "--map-C++=+.h", "--kinds-C=f", "--kinds-C++=f",
                          "--fields=+ne", "--output-format=json", "-f", "-",
                          *[str(f.relative_to(tree)) for f in files]],
                         cwd=str(tree), capture_output=True, text=True)
    if res.returncode != 0:
        sys.exit(f"code_metrics: ctags failed: {res.stderr[:300]}")
    found = []
    for line in res.stdout.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or "end" not in tag:
            continue
        name = tag["name"]
        if name in ("TEST", "TEST_F", "TEST_P", "TYPED_TEST"):  # a test macro: its suite and name
            m = re.search(r"\(([^)]*)\)", tag.get("pattern", ""))
            name = f"{name}({m.group(1)})" if m else name
        scope = [s for s in tag.get("scope", "").split("::") if s and not s.startswith("__anon")]
        if scope and scope[-1] != "talvex":
            name = f"{scope[-1]}::{name}"
        found.append((tag["end"] - tag["line"] + 1, name, f"{tag['path']}:{tag['line']}"))
    return sorted(found, key=lambda f: (-f[0], f[2]))


def table(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
    out += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("tree", nargs="?", default=str(Path(__file__).resolve().parent.parent))
    ap.add_argument("--top", type=int, default=15, help="largest files and functions to list (default 15)")
    ap.add_argument("--rows", type=int, default=0, help="also list that many pairs of each folder")
    ap.add_argument("--seconds", type=int, default=120, help="time each duplicates read may take")
    args = ap.parse_args()
    tree = Path(args.tree).resolve()
    for tool in ("duplicates", "ctags", "git"):
        if not shutil.which(tool):
            sys.exit(f"code_metrics: needs `{tool}` on PATH")
    rev = subprocess.run(["git", "-C", str(tree), "log", "-1", "--format=%h %s"], capture_output=True,
                         text=True).stdout.strip()
    dirty = subprocess.run(["git", "-C", str(tree), "status", "--porcelain", "--untracked-files=no"],
                           capture_output=True, text=True).stdout.strip()
    print(f"# Code metrics of {tree}\n\n{rev[:100]}{' (with uncommitted changes)' if dirty else ''}\n")

    print("## Repeated code: pairs of places sharing six or more lines (`duplicates`)\n")
    rows, per = [], {}
    for folder in DUPLICATE_FOLDERS:
        d = per[folder] = duplicates(tree / folder, args.seconds)
        rows.append((f"{folder}/", d["pairs"], d["identical"], d["shape"], d["boilerplate"], d["files"]))
    whole = duplicates(tree, args.seconds)
    across = collections.Counter()
    for a, b, _ in whole["rows"]:
        fa, fb = a.split("/", 1)[0], b.split("/", 1)[0]
        if fa != fb and fa in DUPLICATE_FOLDERS and fb in DUPLICATE_FOLDERS:
            across[" ~ ".join(sorted((fa, fb)))] += 1
    print(table(("folder", "pairs", "identical", "same shape only", "of those boilerplate", "files read"), rows))
    print(f"\nWhole tree read at once: {whole['pairs']} pairs ({whole['identical']} identical, {whole['shape']} by "
          f"shape, {whole['boilerplate']} of those boilerplate; {whole['files']} files); between the folders: "
          + (", ".join(f"{k} {v}" for k, v in sorted(across.items())) or "none")
          + (f" (of the {len(whole['rows'])} pairs listed)" if len(whole["rows"]) < whole["pairs"] else ""))
    for folder, d in per.items():
        for note in d["notes"]:
            if not note.startswith("(+"):
                print(f"\n{folder}/: {note}")
    if args.rows:
        for folder, d in per.items():
            print(f"\n{folder}/, the pairs sharing the most:\n")
            for *_, line in d["rows"][:args.rows]:
                print(f"    {line}")

    print("\n## Largest files (C/C++ sources, lines)\n")
    files, sizes = {}, []
    summary = []
    for folder in SIZE_FOLDERS:
        files[folder] = tracked(tree, folder)
        counted = [(sum(1 for _ in open(f, "rb")), str(f.relative_to(tree))) for f in files[folder]]
        sizes += counted
        total = sum(n for n, _ in counted)
        summary.append((f"{folder}/", len(counted), total, max((n for n, _ in counted), default=0),
                        sum(n > 300 for n, _ in counted), sum(n > 500 for n, _ in counted)))
    print(table(("folder", "files", "lines", "largest", "over 300", "over 500"), summary))
    print()
    print(table(("lines", "file"), sorted(sizes, key=lambda s: (-s[0], s[1]))[:args.top]))

    print("\n## Largest functions (lines from the definition to its closing brace; universal-ctags)\n")
    summary, found = [], []
    for folder in SIZE_FOLDERS:
        fs = functions(tree, files[folder])
        found += fs
        summary.append((f"{folder}/", len(fs), fs[0][0] if fs else 0, sum(f[0] > 50 for f in fs),
                        sum(f[0] > 100 for f in fs)))
    print(table(("folder", "functions", "largest", "over 50 lines", "over 100 lines"), summary))
    print()
    print(table(("lines", "function", "where"), sorted(found, key=lambda f: (-f[0], f[2]))[:args.top]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
