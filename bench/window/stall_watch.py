#!/usr/bin/env python3
"""Watches a program's UI thread from outside the process and logs its stalls.

    stall_watch.py PID LOG [--min-ms 20]

Every millisecond it reads /proc/PID/task/PID/syscall (the UI thread is the main thread, tid == pid), as the
benches' StallWatch does in-process: the thread waits when it is in poll with a time-out other than none or in
ppoll; anything else (running, a poll that only looks, a wait on a lock or a worker) is busy. Each busy stretch of
at least --min-ms is appended to LOG as "<start> <end>" in seconds on the monotonic clock (time.monotonic), one a
line, flushed at once, so that a reader can take the longest stall within any span. Ends when the process does.
"""
import argparse
import os
import time

SYS_POLL, SYS_PPOLL = 7, 271  # x86-64


def waiting(text):
    fields = text.split()
    if not fields or not fields[0].isdigit():
        return False  # "running" or unreadable
    number = int(fields[0])
    if number == SYS_PPOLL:
        return True
    # "7 <fds> <count> <timeout> …": a zero time-out only looks.
    return number == SYS_POLL and len(fields) > 3 and int(fields[3], 16) != 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('pid', type=int)
    parser.add_argument('log')
    parser.add_argument('--min-ms', type=float, default=20.0)
    args = parser.parse_args()
    shortest = args.min_ms / 1000.0
    fd = os.open(f'/proc/{args.pid}/task/{args.pid}/syscall', os.O_RDONLY)
    busy_since = None
    with open(args.log, 'a', buffering=1) as log:
        while True:
            try:
                text = os.pread(fd, 256, 0).decode('ascii', 'replace')
            except OSError:
                break  # the process ended
            if not text:
                break
            now = time.monotonic()
            if waiting(text):
                if busy_since is not None and now - busy_since >= shortest:
                    log.write(f'{busy_since:.4f} {now:.4f}\n')
                busy_since = None
            elif busy_since is None:
                busy_since = now
            time.sleep(0.001)
        if busy_since is not None and time.monotonic() - busy_since >= shortest:
            log.write(f'{busy_since:.4f} {time.monotonic():.4f}\n')
    os.close(fd)


if __name__ == '__main__':
    main()
