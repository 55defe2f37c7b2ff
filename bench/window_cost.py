#!/usr/bin/env python3
"""What showing a run in a window costs, beside the peers named for it.

Each case runs a program on an X server of its own (Xvfb) at 50 steps a second and
measures, over a stretch in the middle of the run, the CPU time of the program (all
its threads) and of the X server, as shares of one core. Cases of one table are run
in interleaved rounds, so a busy moment of the machine slows all of them alike; the
table gives the median of the rounds.

  window WxH          linetrail-host --display window, the window W x H
  saver WxH           linetrail-saver --root on a W x H screen (Xlib)
  mpv --vo=x11 WxH    mpv playing a GIF of the same run, its window W x H

Usage: bench/window_cost.py BUILD_DIR [ROUNDS] [SECONDS]
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf('SC_CLK_TCK')
CLOCK = '7'


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


class XServer:
    def __init__(self, number, width, height):
        self.name = f':{number}'
        self.process = subprocess.Popen(
            ['Xvfb', self.name, '-screen', '0', f'{width}x{height}x24', '-nolisten', 'tcp'],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = f'/tmp/.X11-unix/X{number}'
        for _ in range(200):
            if os.path.exists(socket):
                return
            time.sleep(0.05)
        raise RuntimeError(f'Xvfb {self.name} did not start')

    def close(self):
        self.process.terminate()
        self.process.wait()


def measure(command, screen, seconds, settle=2.0):
    """CPU shares (program, X server) over `seconds` after `settle` seconds."""
    number = 90 + os.getpid() % 100
    while os.path.exists(f'/tmp/.X11-unix/X{number}'):
        number += 1
    server = XServer(number, *screen)
    try:
        env = dict(os.environ, DISPLAY=server.name, SDL_VIDEODRIVER='x11')
        env.pop('WAYLAND_DISPLAY', None)
        program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        try:
            time.sleep(settle)
            if program.poll() is not None:
                raise RuntimeError(f'{command[0]} ended early with status {program.returncode}')
            ours, theirs, start = cpu_seconds(program.pid), cpu_seconds(server.process.pid), time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - start
            return ((cpu_seconds(program.pid) - ours) / elapsed,
                    (cpu_seconds(server.process.pid) - theirs) / elapsed)
        finally:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(5)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
    finally:
        server.close()


def main():
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    apps = os.path.join(build, 'src', 'apps')
    host = [os.path.join(apps, 'linetrail-host'), '--clock', CLOCK, '--speed', '50',
            '--display', 'window']
    saver = [os.path.join(apps, 'linetrail-saver'), '--root', '--clock', CLOCK]
    work = tempfile.mkdtemp()
    try:
        gif = os.path.join(work, 'run.gif')
        subprocess.run([os.path.join(apps, 'linetrail-host'), '--clock', CLOCK, '--display', 'none',
                        '--record', gif, '--loop'], check=True)
        mpv = shutil.which('mpv')
        tables = [
            ('720 x 540', [
                ('window 720x540', host, (1280, 1024)),
                ('mpv --vo=x11 720x540', [mpv, '--vo=x11', '--no-audio', '--no-config', '--loop-file=inf',
                                          '--geometry=720x540', '--no-keepaspect', '--no-osc', gif] if mpv else None,
                 (1280, 1024)),
            ]),
            ('1366 x 768', [
                ('window 1366x768', host + ['--fullscreen'], (1366, 768)),
                ('saver 1366x768', saver, (1366, 768)),
            ]),
            ('1920 x 1080', [
                ('window 1920x1080', host + ['--fullscreen'], (1920, 1080)),
                ('saver 1920x1080', saver, (1920, 1080)),
            ]),
            ('3840 x 2160', [
                ('window 3840x2160', host + ['--fullscreen'], (3840, 2160)),
                ('saver 3840x2160', saver, (3840, 2160)),
            ]),
        ]
        print(f'a run at 50 steps a second, {seconds:g} s measured after 2 s, median of {rounds} '
              'interleaved rounds; shares of one core')
        print(f'{"case":<24} {"program":>9} {"X server":>9} {"both":>9}')
        for _, cases in tables:
            samples = {name: [] for name, _, _ in cases}
            for _ in range(rounds):
                for name, command, screen in cases:
                    if command is not None:
                        samples[name].append(measure(command, screen, seconds))
            for name, command, _ in cases:
                if command is None:
                    print(f'{name:<24} {"(not installed)":>29}')
                    continue
                program = statistics.median(s[0] for s in samples[name])
                server = statistics.median(s[1] for s in samples[name])
                both = statistics.median(s[0] + s[1] for s in samples[name])
                print(f'{name:<24} {program * 100:8.2f}% {server * 100:8.2f}% {both * 100:8.2f}%')
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
