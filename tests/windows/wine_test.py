#!/usr/bin/env python3
"""The Windows program under Wine, against the native program.

Checks that skaldo.exe draws the native program's frames byte for byte (/shot over the show, the
stateful Particles scene included), plays silently and with sound, says so on its console lines,
rejects damaged or missing data as the native program does, and prints its help; and that it is
one self-contained file whose transcendental maths are musl's.

Usage: wine_test.py BUILD_WINDOWS_DIR NATIVE_PROGRAM [SECONDS...]

It runs itself inside xvfb-run (the window needs an X display) with WINEDEBUG=-all and a Wine
prefix made afresh in BUILD_WINDOWS_DIR/wine-test (the first start of a prefix takes a while, so
one prefix and one wineserver serve every case of the run).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

# Times spread over the show: the title picture, the emblem dropping in, the first effects, the
# crossfade into Objects and Particles, Particles (stateful) and its crossfade out, a typed block
# over Dice and Flare, the sky, the last typed block, the crossfade Sphere > Twister, the closing
# texts, and the last text.
TIMES = ['1.5', '4.1', '21.3', '30.6', '36.25', '41.0', '51.3', '62.7', '88.0', '100.9', '106.0',
         '115.0', '121.5']
BANNER = 'SKALDORINE INVITATION\nDemo Editor export, DOS/VGA mode 13h port\n\n'
FAREWELL = 'SKALDORINE INVITATION - see you at Brakvall.\n'
REPORT = re.compile(r'^(\d+) frames, demo time ([0-9.]+) s, wall ([0-9.]+) s, sound (\d) '
                    r'\(in memory (\d)\), laps (\d+)\n$')
# The DLLs every Windows 10 has: the program may import from these only.
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'winmm.dll', 'dwmapi.dll', 'msvcrt.dll',
               'advapi32.dll', 'shell32.dll', 'ole32.dll'}
MAX_PROGRAM_BYTES = 1500000
# Wine's audio drivers: all of them off is a Windows without any audio device.
NO_AUDIO = 'winealsa.drv,winepulse.drv,wineoss.drv=d'
TIMEOUT = 300

failures = []


def check(condition, what):
    print(('ok     ' if condition else 'FAILED ') + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wine_program():
    for name in ('wine', 'wine64'):
        if shutil.which(name):
            return name
    return '/usr/lib/wine/wine64'


class Wine:
    """One prefix and a persistent wineserver for the whole run."""

    def __init__(self, prefix):
        self.env = {'WINEPREFIX': prefix, 'WINEDEBUG': '-all', 'WINEDLLOVERRIDES': 'mscoree,mshtml='}
        self.wine = wine_program()
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        env = dict(os.environ, **self.env)
        subprocess.run(['wineserver', '-p'], env=env, check=True)
        started = time.monotonic()
        subprocess.run([self.wine, 'wineboot', '-i'], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=TIMEOUT, check=True)
        print(f'       (prefix: {time.monotonic() - started:.1f} s)', flush=True)

    def run(self, program, args, cwd, extra_env=None):
        env = dict(os.environ)
        env.update(self.env)
        env.update(extra_env or {})
        # The streams go to files, not pipes: Wine's helper processes (the desktop, the services)
        # that a run starts inherit them and would keep a pipe open long after the program ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            started = time.monotonic()
            r = subprocess.run([self.wine, program] + args, cwd=cwd, env=env, stdout=out, stderr=err,
                               timeout=TIMEOUT)
            r.seconds = time.monotonic() - started
            out.seek(0)
            err.seek(0)
            # A console program's text mode ends lines with CR LF on Windows.
            r.out = out.read().decode('latin-1').replace('\r\n', '\n')
            r.err = err.read().decode('latin-1').replace('\r\n', '\n')
        print(f'       ({" ".join(args)}: {r.seconds:.1f} s)', flush=True)
        return r

    def start(self, program, args, cwd):
        """The program started as from Explorer: no console, its streams lead nowhere."""
        env = dict(os.environ)
        env.update(self.env)
        return subprocess.Popen([self.wine, program] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run(['wineserver', '-k'], env=dict(os.environ, **self.env))


def native_run(program, args, cwd):
    env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy')
    return subprocess.run([program] + args, cwd=cwd, env=env, capture_output=True, timeout=TIMEOUT)


def read(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except OSError:
        return None


def archive_chunks(archive):
    """The chunks of an archive as (name, data) pairs, in order."""
    payload = struct.unpack_from('<I', archive, len(archive) - 12)[0]
    assert archive[-8:-2] == b'Q9DATA'
    at, end, chunks = len(archive) - 12 - payload, len(archive) - 12, []
    while at + 20 <= end:
        name = archive[at:at + 16].rstrip(b'\0')
        length = struct.unpack_from('<I', archive, at + 16)[0]
        chunks.append((name, archive[at + 20:at + 20 + length]))
        at += 20 + length
    return chunks


def archive_bytes(chunks):
    payload = b''.join(name.ljust(16, b'\0') + struct.pack('<I', len(data)) + data for name, data in chunks)
    return payload + struct.pack('<I', len(payload)) + b'Q9DATA\0\0'


def pe_resources(exe):
    """The resources of a PE file as {(type, id): data}, the first language of each."""
    pe = struct.unpack_from('<I', exe, 0x3c)[0]
    sections, optional_size = struct.unpack_from('<H12xH', exe, pe + 6)
    optional = pe + 24
    if struct.unpack_from('<H', exe, optional)[0] != 0x20b:
        raise ValueError('not a 64-bit program')
    base = struct.unpack_from('<I', exe, optional + 112 + 2 * 8)[0]  # data directory 2: resources

    def offset(rva):
        for s in range(sections):
            size, address, _, raw = struct.unpack_from('<IIII', exe, optional + optional_size + 40 * s + 8)
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f'no section holds {rva:#x}')

    def entries(directory):
        named, ids = struct.unpack_from('<HH', exe, offset(base + directory) + 12)
        at = offset(base + directory) + 16
        return [struct.unpack_from('<II', exe, at + 8 * i) for i in range(named + ids)]

    found = {}
    for kind, types in entries(0):
        for name, languages in entries(types & 0x7fffffff):
            leaf = entries(languages & 0x7fffffff)[0][1]
            rva, size = struct.unpack_from('<II', exe, offset(base + leaf))
            found[(kind, name)] = exe[offset(rva):offset(rva) + size]
    return found


def version_strings(info):
    """The strings of a VS_VERSIONINFO resource, and its fixed file version as a tuple."""
    def node(at):
        length, value_length, text = struct.unpack_from('<HHH', info, at)
        end, key_end = at + length, at + 6
        while info[key_end:key_end + 2] != b'\0\0':
            key_end += 2
        key = info[at + 6:key_end].decode('utf-16-le')
        p = (key_end + 2 + 3) & ~3
        value = info[p:p + value_length * (2 if text else 1)]
        p = (p + len(value) + 3) & ~3
        children = []
        while p < end:
            child, p = node(p)
            children.append(child)
            p = (p + 3) & ~3
        return (key, value, children), end

    root, _ = node(0)
    ms, ls = struct.unpack_from('<II', root[1], 8)
    strings = {}
    for block in root[2]:
        if block[0] == 'StringFileInfo':
            for table in block[2]:
                for key, value, _ in table[2]:
                    strings[key] = value.decode('utf-16-le').rstrip('\0')
    return strings, (ms >> 16, ms & 0xffff, ls >> 16, ls & 0xffff)


def check_resources(exe, version):
    """The icon's sizes and the name and version Explorer shows, read back from the file."""
    resources = pe_resources(exe)
    group = next((data for (kind, _), data in resources.items() if kind == 14), b'')  # RT_GROUP_ICON
    sizes = [group[6 + 14 * i] or 256 for i in range(struct.unpack_from('<H', group, 4)[0] if group else 0)]
    large = [struct.unpack_from('<H', group, 6 + 14 * i + 12)[0] for i in range(len(sizes)) if sizes[i] == 256]
    bitmap = resources.get((3, large[0]), b'') if large else b''  # RT_ICON
    check(256 in sizes and struct.unpack_from('<Iii', bitmap[:12].ljust(12, b'\0')) == (40, 256, 512),
          f'its icon holds a 256-px image beside {", ".join(map(str, sizes))}')
    info = next((data for (kind, _), data in resources.items() if kind == 16), None)  # RT_VERSION
    strings, fixed = version_strings(info) if info else ({}, ())
    want = tuple(int(p) for p in version.split('.')) + (0,)
    check(strings.get('ProductName') == 'SKALDORINE INVITATION' and strings.get('ProductVersion') == version
          and strings.get('FileVersion') == version and fixed == want[:4],
          f'its version resource names it {strings.get("ProductName")!r}, version {strings.get("ProductVersion")!r} '
          f'{fixed}')


def project_version(build):
    with open(os.path.join(build, 'CMakeCache.txt')) as f:
        return re.search(r'^CMAKE_PROJECT_VERSION:STATIC=(\S+)$', f.read(), re.M)[1]


def check_file(build):
    program = read(os.path.join(build, 'skaldo_exe.exe'))
    check(program is not None and len(program) <= MAX_PROGRAM_BYTES,
          f'the program before its archive is at most {MAX_PROGRAM_BYTES} bytes ({len(program or b"")})')
    dump = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', os.path.join(build, 'skaldo_exe.exe')],
                          capture_output=True, text=True).stdout
    dlls = {d.lower() for d in re.findall(r'DLL Name: (\S+)', dump)}
    check(dlls and dlls <= SYSTEM_DLLS, f'it imports from system DLLs only ({", ".join(sorted(dlls))})')

    # Which library each maths function was linked from: the link map names the archive member
    # that first satisfied each symbol. The functions are musl's list in the build.
    with open(os.path.join(os.path.dirname(__file__), '../../devices/win32/musl_maths.cmake')) as f:
        listed = re.search(r'set\(MUSL_MATHS_SOURCES\s+([^)]*)\)', f.read()).group(1).split()
    functions = {n for n in listed if not n.startswith('__') and not n.endswith('_data')}
    with open(os.path.join(build, 'skaldo_exe.map')) as f:
        pulls = re.findall(r'^(\S+)\s+\S+ \(([^)]*)\)$', f.read().split('Discarded input sections')[0], re.M)
    linked = {symbol: member for member, symbol in pulls if symbol in functions}
    check('sin' in linked and all('libskaldo_musl_maths.a' in m for m in linked.values()),
          f'its {", ".join(sorted(linked))} are musl\'s: '
          + ', '.join(sorted({re.sub(r".*/", "", m) for m in linked.values()})))
    check_resources(read(os.path.join(build, 'skaldo.exe')), project_version(build))


def main_inside(build, native, times):
    exe = os.path.abspath(os.path.join(build, 'skaldo.exe'))
    native = os.path.abspath(native)
    work = os.path.abspath(os.path.join(build, 'wine-test'))
    wine = Wine(os.path.join(work, 'prefix'))
    try:
        check_file(build)
        run_cases(wine, exe, native, work, times)
    finally:
        wine.close()


def run_cases(wine, exe, native, work, times):
    def fresh(name):
        d = os.path.join(work, name)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        return d

    # Help: the native text, exit status 0, nothing else done.
    d = fresh('help')
    r = wine.run(exe, ['/?'], d)
    want = native_run(native, ['/?'], d).stdout.decode('latin-1')
    check(r.returncode == 0 and r.out == want and r.err == '' and os.listdir(d) == [],
          '/? prints the help and exits 0')

    # Frames: each shot replaces the file the one before wrote.
    wd, nd = fresh('shots'), fresh('shots-native')
    for t in times:
        r = wine.run(exe, ['/shot', t], wd)
        native_run(native, ['/shot', t], nd)
        got, want = read(os.path.join(wd, 'SHOT.PPM')), read(os.path.join(nd, 'SHOT.PPM'))
        check(r.returncode == 0 and got is not None and got == want, f'/shot {t} equals the native frame')
    # Two tools in one run: the second shot continues from the state the first left (Particles).
    r = wine.run(exe, ['/shot', '31.0', '/shot', '38.5'], wd)
    native_run(native, ['/shot', '31.0', '/shot', '38.5'], nd)
    check(r.returncode == 0 and read(os.path.join(wd, 'SHOT.PPM')) == read(os.path.join(nd, 'SHOT.PPM')),
          '/shot 31.0 /shot 38.5 equals the native frame')
    check(os.listdir(wd) == ['SHOT.PPM'], 'no temporary report file (.skaldo-...) is left behind')

    # A silent run: the console lines and a report of frames drawn on the timer clock.
    d = fresh('silent')
    r = wine.run(exe, ['/s', '/runfor', '2'], d)
    m = REPORT.match((read(os.path.join(d, 'PLAY.TXT')) or b'').decode('latin-1'))
    check(r.returncode == 0 and r.out == BANNER + 'Precalculating...\n' + FAREWELL and r.err == '',
          '/s /runfor 2 exits 0 with the console lines')
    check(m and int(m[1]) > 10 and 1.9 <= float(m[2]) < 2.5 and m[4] == '0', f'it played: {m and m[0].strip()}')

    # With sound: ALSA's null device takes the samples, waveOut counts them, and the show runs on
    # that count. (The null device takes samples as fast as they come rather than in real time,
    # so only the count, not its pace, is checked here.)
    d = fresh('sound')
    home = fresh('sound-home')
    with open(os.path.join(home, '.asoundrc'), 'w') as f:
        f.write('pcm.!default { type null }\nctl.!default { type hw card 0 }\n')
    r = wine.run(exe, ['/runfor', '2'], d, {'HOME': home, 'WINEDLLOVERRIDES': 'winepulse.drv,wineoss.drv=d'})
    m = REPORT.match((read(os.path.join(d, 'PLAY.TXT')) or b'').decode('latin-1'))
    check(r.returncode == 0 and 'Sound Blaster found (waveOut)\n' in r.out, '/runfor 2 opens waveOut')
    check(m and m[4] == '1' and m[5] == '1' and 2.0 <= float(m[3]) < 2.5 and abs(float(m[2]) - float(m[3])) < 0.25,
          f'the show ran on the samples played: {m and m[0].strip()}')

    # Without any audio device: the silent line, and the show still ends by itself.
    d = fresh('no-audio')
    r = wine.run(exe, ['/runfor', '2'], d, {'WINEDLLOVERRIDES': NO_AUDIO})
    m = REPORT.match((read(os.path.join(d, 'PLAY.TXT')) or b'').decode('latin-1'))
    check(r.returncode == 0 and 'No Sound Blaster 2.0+ found (BLASTER not set) - running silent\n' in r.out
          and m and m[4] == '0', f'without an audio device it runs silent: {m and m[0].strip()}')

    # Damaged data: the palettes cut short, and no archive at all.
    program = read(os.path.join(os.path.dirname(exe), 'skaldo_exe.exe'))
    chunks = archive_chunks(read(exe)[len(program):])
    d = fresh('bad-pal')
    cut = [(n, data[:len(data) - 100] if n == b'pal' else data) for n, data in chunks]
    with open(os.path.join(d, 'damaged.exe'), 'wb') as f:
        f.write(program + archive_bytes(cut))
    r = wine.run(os.path.join(d, 'damaged.exe'), ['/s', '/runfor', '1'], d)
    check(r.returncode == 1 and r.err == 'bad data: pal\n', f'a short "pal" gives "bad data: pal", status 1 ({r.err!r})')
    d = fresh('bare')
    with open(os.path.join(d, 'bare.exe'), 'wb') as f:
        f.write(program)
    r = wine.run(os.path.join(d, 'bare.exe'), ['/s'], d)
    check(r.returncode == 1 and re.fullmatch(r'Cannot read the data appended to .*bare\.exe\.\n', r.err) is not None,
          f'a program without its archive says so on stderr, status 1 ({r.err!r})')

    # Started from Explorer there is no console to print to: the data error shows in a message box,
    # and closing it ends the program with status 1.
    d = fresh('no-console')
    shutil.copy(os.path.join(work, 'bad-pal', 'damaged.exe'), d)
    p = wine.start(os.path.join(d, 'damaged.exe'), ['/s'], d)
    shown = False
    for _ in range(TIMEOUT * 2):
        tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True).stdout
        shown = '"SKALDORINE INVITATION"' in tree
        if shown or p.poll() is not None:
            break
        time.sleep(0.5)
    # taskkill without /f asks the program's windows to close, as their close button does.
    wine.run('taskkill', ['/im', 'damaged.exe'], d)
    try:
        status = p.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        p.kill()
        status = None
    check(shown and status == 1, f'without a console the error shows in a message box; closed, status {status}')


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, native, times = sys.argv[1], sys.argv[2], sys.argv[3:] or TIMES
    if os.environ.get('SKALDO_WINE_TEST_INSIDE') != '1':
        # A display of its own, so that the window opens the same way on any machine.
        env = dict(os.environ, SKALDO_WINE_TEST_INSIDE='1')
        return subprocess.run(['xvfb-run', '-a', '-s', '-screen 0 1920x1080x24', sys.executable] + sys.argv,
                              env=env).returncode
    main_inside(build, native, times)
    print(f'{len(failures)} failed' if failures else 'All Windows checks passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
