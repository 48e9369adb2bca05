#!/usr/bin/env python3
"""The include graph between the folders of src/, and the house's figures.

Prints which folder includes which (with the number of include lines), the
cycles among them, the files that include app/tfrmdd.h, and how many places
define each fact the game should write once. Counts come from the source
text (include lines and a few patterns), so anyone can check them by grep.

  include_graph.py                      fail (exit 1) on any cycle
  include_graph.py --baseline FILE      fail only on a cyclic edge FILE does not
                                        allow (the state recorded when it was
                                        last cut back); say which allowed
                                        edges are no longer cyclic
  --root DIR                            the source tree (default: the repository's)
"""
import argparse
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_EXT = ('.h', '.cpp')
# The back ends sit in platform/ beside nothing else once the interface
# headers live in runtime/; they and app/ may include the window class.
WINDOW_HOME = ('app/', 'platform/headless/', 'platform/sdl/', 'platform/web/')

# Facts the game writes once: a name, the trees searched, and a pattern whose
# every match is one definition.
FACTS = [
    ('SplitMix64 (files with its step constant)', r'0x9E3779B97F4A7C15', True),
    ('FNV-1a 64 (files with its prime)', r'0x100000001b3|1099511628211', True),
    ('frame time (30 ms gate, 31 ms period)', r'\b(k\w*Frame\w*Ms|kDefaultStep|step)\s*=\s*3[01]\s*;', False),
    ('bullet range 630', r'constexpr[^=;]*=\s*630\s*;', False),
    ('rocket range 615', r'constexpr[^=;]*=\s*615\s*;', False),
    ('bomb floor 472', r'constexpr[^=;]*=\s*472\s*;', False),
    ('field top 40', r'constexpr[^=;]*kFieldTop\s*=\s*40\s*;', False),
    ('bullet speed 8', r'constexpr[^=;]*kBullet(Speed|Base)\s*=\s*8\s*;', False),
    ('rocket speed 16', r'constexpr[^=;]*kRocket(Speed|Base)\s*=\s*16\s*;', False),
    ('bomb fall 8', r'constexpr[^=;]*kBombFall\s*=\s*8\s*;', False),
    ('byte readers and writers (files with a little-endian byte loop)', r'[<>]{2}\s*\(8\s*\*\s*i\)', True),
]


def sources(root, top):
    base = os.path.join(root, top)
    for d, dirs, files in os.walk(base):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(SOURCE_EXT):
                yield os.path.relpath(os.path.join(d, f), base).replace(os.sep, '/')


def folder(path):
    return path.split('/', 1)[0] if '/' in path else '.'


def include_graph(root):
    src = os.path.join(root, 'src')
    files = set(sources(root, 'src'))
    edges = defaultdict(int)
    includers = defaultdict(list)  # included file -> files including it
    for f in sorted(files):
        with open(os.path.join(src, f), encoding='utf-8', errors='replace') as fh:
            for line in fh:
                m = INCLUDE.match(line)
                if not m or m.group(1) not in files:
                    continue
                inc = m.group(1)
                includers[inc].append(f)
                a, b = folder(f), folder(inc)
                if a != b:
                    edges[(a, b)] += 1
    return files, edges, includers


def strongly_connected(nodes, edges):
    """Tarjan's components, each a sorted list; only those with a cycle."""
    succ = defaultdict(list)
    for a, b in edges:
        succ[a].append(b)
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(succ[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out


def fact_counts(root):
    counts = []
    for name, pattern, per_file in FACTS:
        rx = re.compile(pattern, re.IGNORECASE)
        where = []
        for top in ('src', 'tools'):
            for f in sources(root, top):
                with open(os.path.join(root, top, f), encoding='utf-8', errors='replace') as fh:
                    hits = sum(1 for line in fh if rx.search(line))
                if hits:
                    where.append((f'{top}/{f}', 1 if per_file else hits))
        counts.append((name, sum(n for _, n in where), where))
    return counts


def read_baseline(path):
    allowed = set()
    with open(path, encoding='utf-8') as fh:
        for line in fh:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r'(\S+)\s*->\s*(\S+)', line)
            if not m:
                sys.exit(f'{path}: not an edge "a -> b": {line}')
            allowed.add((m.group(1), m.group(2)))
    return allowed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--root', default=os.path.normpath(os.path.join(here, '..', '..')))
    ap.add_argument('--baseline')
    args = ap.parse_args()

    files, edges, includers = include_graph(args.root)
    nodes = {folder(f) for f in files}
    print('Include graph between src/ folders (include lines):')
    for a in sorted(nodes):
        outs = sorted((b, n) for (x, b), n in edges.items() if x == a)
        print(f'  {a:9} -> ' + (', '.join(f'{b} ({n})' for b, n in outs) or '-'))

    comps = strongly_connected(nodes, edges)
    in_comp = {v: i for i, c in enumerate(comps) for v in c}
    cyclic = sorted(e for e in edges if e[0] in in_comp and in_comp.get(e[1]) == in_comp[e[0]])
    print(f'\nCycles: {len(comps)} group(s) of folders that include each other')
    for c in comps:
        print('  ' + ' '.join(c))
    print(f'Edges inside them ({len(cyclic)}):')
    for a, b in cyclic:
        print(f'  {a} -> {b}  ({edges[(a, b)]})')

    form = sorted(includers.get('app/tfrmdd.h', []))
    outside = [f for f in form if f.endswith('.h') and not f.startswith(WINDOW_HOME)]
    print(f'\nFiles including app/tfrmdd.h: {len(form)} of {len(files)} src/ files')
    for f in form:
        print(f'  {f}')
    print(f'Headers outside app/ and the back ends including it: {len(outside)}' +
          (' (' + ', '.join(outside) + ')' if outside else ''))
    names = defaultdict(list)
    for f in files:
        names[f.rsplit('/', 1)[-1]].append(f)
    twins = sorted((n, p) for n, p in names.items() if len(p) > 1)
    print(f'File names used twice in src/: {len(twins)}' + ''.join(f'\n  {n}: {", ".join(p)}' for n, p in twins))

    print('\nDefinitions of each shared fact (src/ and tools/; one is the goal):')
    for name, total, where in fact_counts(args.root):
        print(f'  {total:2}  {name}: ' + ', '.join(f for f, _ in where))

    if args.baseline:
        allowed = read_baseline(args.baseline)
        new = [e for e in cyclic if e not in allowed]
        gone = sorted(e for e in allowed if e not in cyclic)
        for a, b in gone:
            print(f'note: {a} -> {b} is allowed by {args.baseline} but no longer in a cycle: remove it there')
        for a, b in new:
            print(f'error: a new edge in a cycle: {a} -> {b} (not in {args.baseline})')
        return 1 if new else 0
    if cyclic:
        print('error: the folders include each other in a cycle')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
