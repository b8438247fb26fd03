#!/usr/bin/env python3
"""The Debian package as a player receives it: judged, installed with apt, played, removed.

Runs lintian on the package; installs it with apt-get offline (its dependencies are in already);
checks the installed layout, the desktop entry and the metainfo (desktop-file-validate,
appstreamcli); plays `skaldo /shot` from PATH and through the desktop entry's command line in an
empty folder and compares the frames with the build's program; runs the installed skaldo-export
from PATH; reads both man pages with man; then removes the package and checks that it leaves no
file behind and takes none that was there before.

Usage: package_test.py DIST_DIR BUILD_DIR

Run as root: it installs and removes the package (and removes it again if a check fails midway).
"""
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

# The title picture, the first effect, a typed block over Dice and Flare, the closing texts.
TIMES = ['5', '21.3', '51.3', '106.0']
# The PATH of a player's session on Debian (/etc/profile): the games folders are on it.
PLAYER_PATH = '/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games'
# Where an installed package may leave a trace.
WATCHED = ['/usr', '/etc', '/opt', '/var/games']
# Indexes that the system's triggers rewrite for every package with icons or desktop entries, and
# make on the first one: theirs, not the package's.
SYSTEM_INDEXES = {'/usr/share/applications/mimeinfo.cache', '/usr/share/icons/hicolor/icon-theme.cache'}
ICON_SIZES = [16, 32, 48, 64, 128, 256]

failures = []


def check(condition, what):
    print(('ok     ' if condition else 'FAILED ') + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def run(args, cwd=None, env=None):
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=600)


def read(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except OSError:
        return None


def release_facts(build):
    facts = {}
    with open(os.path.join(build, 'install', 'deb', 'release.env')) as f:
        for line in f:
            m = re.match(r"^(\w+)='(.*)'$", line.strip())
            if m:
                facts[m.group(1)] = m.group(2)
    return facts


def installed_status(package):
    r = run(['dpkg-query', '-W', '-f=${Status}', package])
    return r.stdout.strip() if r.returncode == 0 else 'not-installed'


def packages_installed():
    return set(run(['dpkg-query', '-W', '-f=${Package}:${Architecture} ${Status}\n']).stdout.splitlines())


def file_tree():
    paths = set()
    for top in WATCHED:
        for dirpath, dirnames, filenames in os.walk(top):
            for name in dirnames + filenames:
                paths.add(os.path.join(dirpath, name))
    return paths


def player_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith(('SDL_', 'MAN'))}
    env.update(PATH=PLAYER_PATH, LC_ALL='C', MANWIDTH='100')
    return env


def shot(command, time, work, name, env):
    """The frame of `command /shot time`, run in a new empty folder; None if it failed."""
    d = os.path.join(work, name)
    os.makedirs(d)
    r = run(command + ['/shot', time], cwd=d, env=env)
    if r.returncode != 0:
        print(r.stdout + r.stderr)
        return None
    # The show writes its frame and nothing else into the folder it is started in.
    return read(os.path.join(d, 'SHOT.PPM')) if os.listdir(d) == ['SHOT.PPM'] else None


def png_size(path):
    data = read(path) or b''
    if data[:8] != b'\x89PNG\r\n\x1a\n' or data[12:16] != b'IHDR':
        return None
    return struct.unpack('>II', data[16:24])


def judge_package(deb):
    r = run(['lintian', '--fail-on', 'error,warning', deb])
    check(r.returncode == 0, 'lintian finds no error and no warning (' +
          (' '.join(l for l in r.stdout.splitlines() if l[:2] in ('E:', 'W:')) or 'none') + ')')


def check_installed(package, app_id, files):
    for path in ['/usr/games/skaldo', '/usr/bin/skaldo-export']:
        check(path in files and os.access(path, os.X_OK), f'{path} is installed and runs')
    check(not [p for p in files if p.startswith('/usr/bin/') and p != '/usr/bin/skaldo-export'] and
          not [p for p in files if p.startswith(('/usr/local', '/opt', '/etc'))],
          "the package keeps to Debian's layout for games (the show in /usr/games, the rest in /usr/share)")
    for size in ICON_SIZES:
        icon = f'/usr/share/icons/hicolor/{size}x{size}/apps/{app_id}.png'
        check(icon in files and png_size(icon) == (size, size), f'the {size}-pixel icon is {size}x{size}')
    svg = f'/usr/share/icons/hicolor/scalable/apps/{app_id}.svg'
    check(svg in files and (read(svg) or b'').lstrip().startswith(b'<svg'), 'the scalable icon is an SVG')
    for doc in ['copyright', 'changelog.gz']:
        check(f'/usr/share/doc/{package}/{doc}' in files, f'/usr/share/doc/{package}/{doc} is installed')

    desktop = f'/usr/share/applications/{app_id}.desktop'
    r = run(['desktop-file-validate', desktop])
    check(r.returncode == 0 and not r.stdout.strip(), 'desktop-file-validate passes ' + r.stdout.strip())
    metainfo = f'/usr/share/metainfo/{app_id}.metainfo.xml'
    r = run(['appstreamcli', 'validate', '--no-net', metainfo])
    check(r.returncode == 0, 'appstreamcli validate --no-net passes')
    if r.returncode != 0:
        print(r.stdout + r.stderr)
    entry = dict(line.split('=', 1) for line in (read(desktop) or b'').decode().splitlines() if '=' in line)
    check(entry.get('Icon') == app_id, 'the desktop entry shows the installed emblem')
    return shlex.split(entry.get('Exec', ''))


def check_play(native, exec_line, work):
    env = player_env()
    check(shutil.which('skaldo', path=PLAYER_PATH) == '/usr/games/skaldo', 'skaldo on PATH is /usr/games/skaldo')
    check(exec_line[:1] == ['/usr/games/skaldo'], "the desktop entry's command starts /usr/games/skaldo")
    for t in TIMES:
        want = shot([native], t, work, f'native-{t}', os.environ)
        check(want is not None and shot(['skaldo'], t, work, f'path-{t}', env) == want,
              f'skaldo /shot {t} from PATH in an empty folder draws the build\'s frame')
    t = TIMES[0]
    check(shot(exec_line, t, work, 'desktop', env) == shot([native], t, work, 'native-again', os.environ),
          f"the desktop entry's command line with /shot {t} draws the build's frame")

    # The exporter finds the installed show from wherever it is started.
    frames = ['--png', 'frames', '--from', '30', '--to', '30.05']
    os.makedirs(os.path.join(work, 'export'))
    r = run(['skaldo-export'] + frames, cwd=os.path.join(work, 'export'), env=env)
    os.makedirs(os.path.join(work, 'export-native'))
    build_export = os.path.join(os.path.dirname(native), 'skaldo-export')
    n = run([build_export, '--program', native] + frames, cwd=os.path.join(work, 'export-native'))
    got, want = (sorted(os.listdir(os.path.join(work, d, 'frames'))) if os.path.isdir(os.path.join(work, d, 'frames'))
                 else [] for d in ('export', 'export-native'))
    check(r.returncode == 0 and n.returncode == 0 and got and got == want and
          all(read(os.path.join(work, 'export', 'frames', f)) == read(os.path.join(work, 'export-native', 'frames', f))
              for f in got),
          'skaldo-export from PATH renders the frames of the build\'s exporter')


def check_man(native):
    env = player_env()
    help_text = run([native, '/?']).stdout
    # Each option and key of the program's help, as the page shows its term: the help keeps one
    # column for the explanations, which a long term may reach with a single space.
    items = [line for line in help_text.splitlines() if re.match(r'^  \S', line)]
    gaps = [m.end() - 1 for m in (re.search(r'\S  +\S', line) for line in items) if m]
    column = max(set(gaps), key=gaps.count) if gaps else 0
    terms = [line[2:column].strip() for line in items]
    r = run(['man', 'skaldo'], env=env)
    page = re.sub(r'.\x08', '', r.stdout)
    missing = [t for t in terms if t not in page]
    check(r.returncode == 0 and terms and not missing and 'OPTIONS' in page and 'KEYS' in page,
          f'man skaldo shows every option and key of skaldo /? ({len(terms)} terms)' +
          (f', not {missing}' if missing else ''))
    check(run(['man', '-w', 'skaldo'], env=env).stdout.strip() == '/usr/share/man/man6/skaldo.6.gz',
          'man skaldo is the page in section 6')
    r = run(['man', 'skaldo-export'], env=env)
    page = re.sub(r'.\x08', '', r.stdout)
    check(r.returncode == 0 and all(o in page for o in ['--lossless', '--png DIRECTORY', '--program PATH']),
          'man skaldo-export shows its options')


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    dist, build = sys.argv[1], os.path.abspath(sys.argv[2])
    if os.geteuid() != 0:
        print('package_test.py: run it as root (it installs the package)', file=sys.stderr)
        return 2
    facts = release_facts(build)
    package, version = facts['package'], facts['version']
    arch = run(['dpkg', '--print-architecture']).stdout.strip()
    deb = os.path.abspath(os.path.join(dist, f'{package}_{version}_{arch}.deb'))
    native = os.path.join(build, 'skaldo')
    app_id = run(['dpkg-deb', '-c', deb]).stdout
    m = re.search(r'/usr/share/applications/(.+)\.desktop\n', app_id)
    if not check(m is not None, f'{os.path.basename(deb)} holds a desktop entry'):
        return 1
    app_id = m.group(1)
    if installed_status(package) != 'not-installed':
        print(f'package_test.py: {package} is installed already; remove it first', file=sys.stderr)
        return 1

    judge_package(deb)
    tree_before, packages_before = file_tree(), packages_installed()
    env = dict(os.environ, DEBIAN_FRONTEND='noninteractive')
    installed = False
    try:
        # Its dependencies are in, so apt fetches nothing: a dry run first shows that it would
        # install this package alone (a local package cannot be combined with --no-download).
        r = run(['apt-get', 'install', '--simulate', deb], env=env)
        would = [line.split()[1] for line in r.stdout.splitlines() if line.startswith('Inst ')]
        if not check(r.returncode == 0 and would == [package], f'apt would install {package} and nothing else'):
            print(r.stdout + r.stderr)
            return 1
        r = run(['apt-get', 'install', '-y', deb], env=env)
        installed = installed_status(package) == 'install ok installed'
        if not check(r.returncode == 0 and installed, f'apt-get install {deb}'):
            print(r.stdout + r.stderr)
            return 1
        added = packages_installed() - packages_before
        check(added == {f'{package}:{arch} install ok installed'}, 'apt installs this package and no other')
        files = set(run(['dpkg', '-L', package]).stdout.splitlines())
        exec_line = check_installed(package, app_id, files)
        with tempfile.TemporaryDirectory(prefix='package-test-') as work:
            check_play(native, exec_line, work)
        check_man(native)
    finally:
        if installed:
            r = run(['apt-get', 'remove', '-y', package], env=env)
            check(r.returncode == 0 and installed_status(package) == 'not-installed',
                  f'apt-get remove {package} removes it wholly (no configuration left)')
    check(not [p for p in files if os.path.isfile(p) or os.path.islink(p)], 'none of its files is left')
    tree_after = file_tree()
    left, taken = sorted(tree_after - tree_before - SYSTEM_INDEXES), sorted(tree_before - tree_after)
    check(not left, 'nothing new is left under ' + ', '.join(WATCHED) + (f': {left[:10]}' if left else ''))
    check(not taken, 'nothing that was there before is gone' + (f': {taken[:10]}' if taken else ''))
    check(packages_installed() == packages_before, 'the installed packages are those of before')

    print(f'{len(failures)} failed' if failures else 'The package installs, plays and leaves no trace.')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
