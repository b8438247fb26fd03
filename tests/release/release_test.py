#!/usr/bin/env python3
"""The release as people receive it: the zip that make dist writes, unpacked into an empty folder.

Makes the zip twice with scripts/make-dist (the same bytes both times), unpacks it with unzip, and
from the unpacked folder only: reads readme.txt and file_id.diz as demo sites do and checks what
readme.txt says the Linux program needs against the program; runs the Linux program's /shot and,
under Wine, skaldo.exe /shot, and compares their frames with the build's; serves web/ with a plain
static server (python3 -m http.server) and plays it in headless Chromium (tests/web/web_test.js)
to the first frames and to ?shot frames equal to the build's.

Usage: release_test.py NATIVE_BUILD WEB_BUILD WINDOWS_BUILD

It runs itself inside xvfb-run (the Windows program's window needs an X display), with one Wine
prefix in WINDOWS_BUILD/release-test. tests/web needs its node_modules (npm ci).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'tests', 'windows'))
import wine_test  # noqa: E402  (the Windows test's Wine driver and checks)
from wine_test import check, failures  # noqa: E402

# The title picture, a Particles frame (its state stepped from the entry's start), the sky under a
# typed block, a crossfade and the closing texts.
TIMES = ['1.5', '35.0', '66', '100.9', '115.0']
WEB_TIMES = ['35.0', '7.5']
TIMEOUT = 600


def native_shot(program, seconds, cwd):
    r = wine_test.native_run(program, ['/shot', seconds], cwd)
    return r.returncode, wine_test.read(os.path.join(cwd, 'SHOT.PPM'))


def make_zip(native, web, windows, out):
    r = subprocess.run([os.path.join(ROOT, 'scripts', 'make-dist'), native, web, windows, out],
                       capture_output=True, text=True, timeout=TIMEOUT)
    if r.returncode != 0:
        print(r.stderr, end='', file=sys.stderr)
    return r.stdout.strip() if r.returncode == 0 else None


def png_rgb(data):
    """Width, height and 8-bit RGB rows of a PNG as make-dist writes it (one IDAT, no filters)."""
    assert data.startswith(b'\x89PNG\r\n\x1a\n')
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack_from('>I4s', data, at)
        chunks.setdefault(kind, b'')
        chunks[kind] += data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour = struct.unpack_from('>IIBB', chunks[b'IHDR'])
    raw = zlib.decompress(chunks[b'IDAT'])
    row = 1 + 3 * width
    assert depth == 8 and colour == 2 and all(raw[y * row] == 0 for y in range(height))
    return width, height, b''.join(raw[y * row + 1:(y + 1) * row] for y in range(height))


def check_texts(top, program, version):
    with open(os.path.join(top, 'readme.txt'), 'rb') as f:
        readme = f.read()
    text = readme.decode('ascii', 'replace')
    lines = text.split('\r\n')
    check(readme.isascii() and '\n' not in text.replace('\r\n', '') and max(map(len, lines)) <= 80,
          f'readme.txt is plain ASCII with CR LF, within 80 columns ({max(map(len, lines))})')
    check(f'version {version}, commit ' in text, f'readme.txt names version {version} and the commit')
    with open(os.path.join(os.path.dirname(top), 'file_id.diz'), 'rb') as f:
        diz = f.read()
    diz_lines = diz.decode('ascii', 'replace').rstrip('\r\n').split('\r\n')
    check(diz.isascii() and len(diz_lines) <= 10 and max(map(len, diz_lines)) <= 45 and
          'SKALDORINE INVITATION' in diz_lines[0] and '1996' in diz.decode('ascii', 'replace'),
          f'file_id.diz: {len(diz_lines)} lines of at most 45 columns, title and year')

    # Every option and key of the program's own help is in readme.txt.
    help_text = subprocess.run([program, '/?'], capture_output=True, text=True).stdout
    names = [line[2:18].strip() for line in help_text.splitlines() if line.startswith('  ')]
    missing = [n for n in names if f'  {n}' not in text]
    check(names and not missing, f'readme.txt lists the {len(names)} options and keys of the help'
          + (f' (missing: {", ".join(missing)})' if missing else ''))

    # What readme.txt says the Linux program needs, against the program.
    dump = subprocess.run(['objdump', '-T', program], capture_output=True, text=True).stdout
    glibc = max((tuple(map(int, v.split('.'))) for v in re.findall(r'\(GLIBC_([0-9.]+)\)', dump)), default=())
    said = re.search(r'glibc ([0-9.]+) or later', ' '.join(lines))
    others = sorted(set(re.findall(r'\((GLIBCXX_[0-9.]+|CXXABI_[0-9.]+|GCC_[0-9.]+)\)', dump)))
    check(said and tuple(map(int, said[1].split('.'))) == glibc and not others,
          f'readme.txt says glibc {said and said[1]}; the program needs '
          f'{".".join(map(str, glibc))} and no C++ runtime' + (f' ({" ".join(others)})' if others else ''))
    needed = set(re.findall(r'NEEDED\s+(\S+)', subprocess.run(['objdump', '-p', program],
                                                              capture_output=True, text=True).stdout))
    check(needed <= {'libSDL2-2.0.so.0', 'libc.so.6', 'libm.so.6', 'ld-linux-x86-64.so.2'},
          f'the Linux program loads only glibc and SDL2 ({", ".join(sorted(needed))})')


def check_linux(top, native, work):
    program = os.path.join(top, 'skaldo')
    for t in TIMES:
        d, nd = os.path.join(work, 'linux-' + t), os.path.join(work, 'build-' + t)
        os.makedirs(d)
        os.makedirs(nd)
        got, want = native_shot(program, t, d), native_shot(native, t, nd)
        check(got[0] == 0 and got[1] is not None and got[1] == want[1], f'skaldo /shot {t} equals the build\'s frame')
    # The screenshot: the build's frame of its time at 640x480, pixels 2 across and 2.4 down.
    width, height, rgb = png_rgb(wine_test.read(os.path.join(top, 'screenshot.png')))
    ppm = wine_test.read(os.path.join(work, 'build-66', 'SHOT.PPM'))[len(b'P6\n320 200\n63\n'):]
    same = width == 640 and height == 480 and all(
        rgb[(y * 640 + x) * 3 + c] == ppm[((y * 200 // 480) * 320 + x // 2) * 3 + c] * 255 // 63
        for y in range(0, 480, 7) for x in range(0, 640, 5) for c in range(3))
    check(same, f'screenshot.png is the frame of 66 s at {width}x{height}')


def check_windows(top, native, windows, work):
    exe = os.path.join(top, 'skaldo.exe')
    wine_test.check_resources(wine_test.read(exe), wine_test.project_version(windows))
    wine = wine_test.Wine(os.path.join(os.path.abspath(windows), 'release-test', 'prefix'))
    try:
        for t in TIMES[:3]:
            d = os.path.join(work, 'windows-' + t)
            os.makedirs(d)
            r = wine.run(exe, ['/shot', t], d)
            check(r.returncode == 0 and wine_test.read(os.path.join(d, 'SHOT.PPM')) ==
                  wine_test.read(os.path.join(work, 'build-' + t, 'SHOT.PPM')),
                  f'skaldo.exe /shot {t} under Wine equals the build\'s frame')
    finally:
        wine.close()


def check_web(top, native):
    # A plain static server on a port of its choosing, which it names on its first line.
    server = subprocess.Popen([sys.executable, '-u', '-m', 'http.server', '0', '--bind', '127.0.0.1'],
                              cwd=os.path.join(top, 'web'), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True)
    try:
        port = re.search(r' port (\d+)', server.stdout.readline())
        if not check(port is not None, 'python3 -m http.server serves web/'):
            return
        r = subprocess.run(['node', 'web_test.js', f'http://127.0.0.1:{port[1]}/', os.path.abspath(native)]
                           + WEB_TIMES, cwd=os.path.join(ROOT, 'tests', 'web'), timeout=TIMEOUT)
        check(r.returncode == 0, 'the web folder, served as it is, plays in headless Chromium')
    finally:
        server.terminate()
        server.wait()


def main_inside(native_build, web, windows):
    native = os.path.abspath(os.path.join(native_build, 'skaldo'))
    version = wine_test.project_version(native_build)
    with tempfile.TemporaryDirectory() as work:
        first = make_zip(native_build, web, windows, os.path.join(work, 'dist-1'))
        second = make_zip(native_build, web, windows, os.path.join(work, 'dist-2'))
        if not check(first is not None and second is not None, 'make-dist writes the zip'):
            return
        check(wine_test.read(first) == wine_test.read(second), 'a second zip of the same build has the same bytes')
        unpacked = os.path.join(work, 'unpacked')
        os.makedirs(unpacked)
        subprocess.run(['unzip', '-q', first], cwd=unpacked, check=True)
        top = os.path.join(unpacked, os.path.basename(first)[:-len('.zip')])
        with open(os.path.join(web, 'web-files.txt')) as f:
            web_files = sorted('web/' + line.strip() for line in f if line.strip())
        contents = sorted(os.path.relpath(os.path.join(d, n), top) for d, _, names in os.walk(top) for n in names)
        check(contents == sorted(['readme.txt', 'screenshot.png', 'skaldo', 'skaldo.exe'] + web_files) and
              sorted(os.listdir(unpacked)) == sorted(['file_id.diz', os.path.basename(top)]),
              f'the zip holds {os.path.basename(top)}/ with {", ".join(contents)}, and file_id.diz')
        check(os.access(os.path.join(top, 'skaldo'), os.X_OK), 'the Linux program is executable as unpacked')
        check_texts(top, os.path.join(top, 'skaldo'), version)
        check_linux(top, native, work)
        check_windows(top, native, windows, work)
        check_web(top, native)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get('SKALDO_RELEASE_TEST_INSIDE') != '1':
        env = dict(os.environ, SKALDO_RELEASE_TEST_INSIDE='1')
        return subprocess.run(['xvfb-run', '-a', '-s', '-screen 0 1280x1024x24', sys.executable] + sys.argv,
                              env=env).returncode
    main_inside(*sys.argv[1:])
    print(f'{len(failures)} failed' if failures else 'All release checks passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
